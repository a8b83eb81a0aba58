#pragma once

#include <windows.h>

#include <string>

#include "server/registrar.h"

namespace torvadex {

// Applies the registration script held in the module's resource of type "REGISTRY" with the
// given number, with %MODULE% standing for modulePath. The system's error when the resource
// can't be read; DISP_E_EXCEPTION when the script doesn't parse or the registry refuses a
// change, after registration has taken back what it wrote.
HRESULT ApplyRegistryResource(HMODULE module, WORD resource, const std::string& modulePath, RegistrarMode mode);

}  // namespace torvadex
