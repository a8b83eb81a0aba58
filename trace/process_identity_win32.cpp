/*
 * Names the running program by its module's file name and adds the bitness of the process.
 */
#include <windows.h>

#include <filesystem>

#include "trace/process_identity.h"

namespace torvadex {

std::string ProcessIdentity() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A length equal to MAX_PATH means the path was cut short, so its last part may not be the real
  // name.
  const std::string name =
      length == 0 || length == MAX_PATH ? std::string("unknown program") : std::filesystem::path(path).filename().string();
  return name + " " + std::to_string(sizeof(void*) * 8) + "-bit";
}

}  // namespace torvadex
