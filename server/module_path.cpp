/*
 * Finds the module's file name in wide characters and, as a second step, turns it into the UTF-8
 * path for the registration scripts.
 */
#include "server/module_path.h"

#include "win/hresult.h"
#include "win/utf8.h"

namespace torvadex {
namespace {

// The longest path the system handles, in characters.
constexpr DWORD kLongestPath = 32768;

// The first call returns the size with the terminating null, the second the length without it. A
// length of room or more means the path changed in between, and the full name is used.
std::wstring ShortFormOf(const std::wstring& fileName) {
  const DWORD room = GetShortPathNameW(fileName.c_str(), nullptr, 0);
  if (room == 0) return fileName;
  std::wstring shortName(room, L'\0');
  const DWORD length = GetShortPathNameW(fileName.c_str(), shortName.data(), room);
  if (length == 0 || length >= room) return fileName;
  shortName.resize(length);
  return shortName;
}

}  // namespace

HRESULT ModuleFileName(HMODULE module, std::wstring& fileName) {
  for (DWORD room = MAX_PATH; room <= kLongestPath; room *= 2) {
    fileName.assign(room, L'\0');
    const DWORD length = GetModuleFileNameW(module, fileName.data(), room);
    if (length == 0) return LastErrorResult();
    // A length equal to room means the name was cut off, so the buffer doubles: 260, 520, 1040 and
    // on.
    if (length < room) {
      fileName.resize(length);
      return S_OK;
    }
  }
  return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
}

HRESULT RegistrationPath(const std::wstring& fileName, std::string& path) {
  return ExactUtf8FromWide(ShortFormOf(fileName), path);
}

}  // namespace torvadex
