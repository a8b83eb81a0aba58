/*
 * Derives a type library's file name and a file's directory by cutting strings at the last dot or
 * separator, without touching the disk.
 */
#include "server/type_library_paths.h"

namespace torvadex {
namespace {

constexpr std::wstring_view kPathSeparators = L"\\/:";
constexpr wchar_t kExtensionMark = L'.';
constexpr std::wstring_view kTypeLibraryExtension = L".tlb";

// Where the file name proper begins.
size_t FileNameStart(std::wstring_view file) {
  const size_t separator = file.find_last_of(kPathSeparators);
  return separator == std::wstring_view::npos ? 0 : separator + 1;
}

}  // namespace

std::wstring TypeLibraryFileBeside(std::wstring_view moduleFile) {
  const size_t mark = moduleFile.rfind(kExtensionMark);
  // In C:\app.v2\pad the last dot is at 6 but the file name starts at 10, so .tlb is appended.
  const bool hasExtension = mark != std::wstring_view::npos && mark >= FileNameStart(moduleFile);
  std::wstring file(hasExtension ? moduleFile.substr(0, mark) : moduleFile);
  file += kTypeLibraryExtension;
  return file;
}

std::wstring DirectoryOf(std::wstring_view file) { return std::wstring(file.substr(0, FileNameStart(file))); }

}  // namespace torvadex
