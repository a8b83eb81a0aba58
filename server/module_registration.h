#pragma once

#include <windows.h>

#include <span>

#include "server/object_map_entry.h"

namespace torvadex {

// DllRegisterServer: each class's registration script with the module's path, then the type
// library. The first error ends it; the script's entries stay when only the type library fails.
HRESULT RegisterServer(HMODULE module, std::span<const ObjectMapEntry> objectMap);

// DllUnregisterServer: the scripts in removal mode, then the type library. Removes what it can
// and always succeeds.
HRESULT UnregisterServer(HMODULE module, std::span<const ObjectMapEntry> objectMap);

}  // namespace torvadex
