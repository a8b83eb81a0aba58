/*
 * Names the running program by following the /proc/self/exe link; when that fails, a fixed text
 * stands in and the bitness still follows.
 */
#include <filesystem>
#include <system_error>

#include "trace/process_identity.h"

namespace torvadex {

std::string ProcessIdentity() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::string name = error ? std::string("unknown program") : program.filename().string();
  // The pointer size gives this process's own bitness: 4 bytes make 32, 8 make 64.
  return name + " " + std::to_string(sizeof(void*) * 8) + "-bit";
}

}  // namespace torvadex
