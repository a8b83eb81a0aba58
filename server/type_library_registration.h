#pragma once

#include <windows.h>

#include <string>

namespace torvadex {

// Registers the module's type library: the module's own TYPELIB resource 1, or where the module
// carries none the .tlb file beside it, with the directory of the file it came from as help
// directory. The loader's error when neither loads, else the result of the registration.
HRESULT RegisterTypeLibrary(const std::wstring& moduleFile);

// Takes back the registration of the library found as above. Nothing to take back is no error.
void UnregisterTypeLibrary(const std::wstring& moduleFile);

}  // namespace torvadex
