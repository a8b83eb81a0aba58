#pragma once

#include <string>
#include <string_view>

namespace torvadex {

// Where a module's type library is looked for when the module itself carries none: the module
// file with its extension replaced by ".tlb", or ".tlb" appended when the file name has no
// extension. Dots in directory names are not taken for an extension.
std::wstring TypeLibraryFileBeside(std::wstring_view moduleFile);

// The directory of a file with its trailing separator: everything up to and including the last
// '\', '/' or ':'. Empty when the name has none.
std::wstring DirectoryOf(std::wstring_view file);

}  // namespace torvadex
