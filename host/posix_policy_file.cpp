#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/unique_fd.h"
#include "host/policy_source.h"
#include "serial/posix_port_name.h"

namespace torvadex::host {
namespace {

constexpr off_t kLargestPolicy = 64 * 1024;
constexpr uid_t kRoot = 0;

// Owned by root and writable by nobody else: only an administrator can have written it.
bool OnlyRootCanChange(const struct stat& status) {
  return status.st_uid == kRoot && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The serial driver finds a COM number's device through the environment; the file's mapping
// replaces whatever the browser passed on.
void MapComPorts(const ComPortDevices& devices) {
  for (const auto& [number, path] : devices) {
    const std::string variable = std::string(kPortPathVariablePrefix) + std::to_string(number);
    ::setenv(variable.c_str(), path.c_str(), /*overwrite=*/1);
  }
}

}  // namespace

std::optional<Policy> LoadPolicy(const std::string& policyFile) {
  // The folder too: whoever may write there could replace the file.
  struct stat folder {};
  if (::stat(FolderOf(policyFile).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) || !OnlyRootCanChange(folder)) {
    return std::nullopt;
  }
  const UniqueFd file(::open(policyFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat status {};
  if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || !OnlyRootCanChange(status) ||
      status.st_size > kLargestPolicy) {
    return std::nullopt;
  }
  std::string text(static_cast<size_t>(status.st_size), '\0');
  size_t have = 0;
  while (have < text.size()) {
    const ssize_t got = ::read(file.get(), text.data() + have, text.size() - have);
    if (got <= 0) return std::nullopt;
    have += static_cast<size_t>(got);
  }
  const std::optional<ComPortDevices> devices = ParseComPortDevices(text);
  if (!devices) return std::nullopt;
  MapComPorts(*devices);
  return ParsePolicy(text);
}

}  // namespace torvadex::host
