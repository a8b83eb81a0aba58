#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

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

// A folder above the policy's own: root's and writable by nobody else, or sticky like /tmp, where
// nobody can move away or replace the root-owned folder below.
bool SafeAncestor(const struct stat& status) {
  return S_ISDIR(status.st_mode) && status.st_uid == kRoot &&
         ((status.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (status.st_mode & S_ISVTX) != 0);
}

// Each step opened below the one before and never through a link, then checked on the open
// descriptor: nothing can change between the check and the use.
UniqueFd OpenBelow(int folder, const char* name, int flags) {
  return UniqueFd(::openat(folder, name, flags | O_NOFOLLOW | O_CLOEXEC));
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
  std::error_code error;
  const std::filesystem::path path = std::filesystem::absolute(policyFile, error);
  if (error || !path.has_filename()) return std::nullopt;
  UniqueFd folder(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat status {};
  if (!folder || ::fstat(folder.get(), &status) != 0 || !SafeAncestor(status)) return std::nullopt;
  const std::filesystem::path parent = path.parent_path().relative_path();
  for (const std::filesystem::path& step : parent) {
    UniqueFd below = OpenBelow(folder.get(), step.c_str(), O_RDONLY | O_DIRECTORY);
    if (!below || ::fstat(below.get(), &status) != 0 || !SafeAncestor(status)) return std::nullopt;
    folder = std::move(below);
  }
  // The folder itself too: whoever may write there could replace the file.
  if (!OnlyRootCanChange(status)) return std::nullopt;
  const UniqueFd file = OpenBelow(folder.get(), path.filename().c_str(), O_RDONLY | O_NONBLOCK);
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
