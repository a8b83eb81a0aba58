#pragma once

#include <windows.h>

#include <string>

namespace torvadex {

// The module's full file name.
HRESULT ModuleFileName(HMODULE module, std::wstring& fileName);

// The path that registration writes for the module: the short (8.3) form of its full file name
// as the file system reports it, or the full name where there is no short form, in UTF-8, the
// registry layer's form, so that every character reaches the registry as it is.
HRESULT RegistrationPath(const std::wstring& fileName, std::string& path);

}  // namespace torvadex
