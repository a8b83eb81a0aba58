/*
 * Walks an absolute path from the root folder down, one openat per step, and checks owner and mode
 * on the open descriptor instead of the name. Folders on the way may be sticky, but the file's own
 * folder must pass the stricter test, as must the file. A refusal carries its reason and no
 * descriptor; a success carries the descriptor and the size to pass to ReadExactly.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "base/root_owned_file.h"

namespace torvadex {
namespace {

constexpr uid_t kRoot = 0;

// Owned by root and writable by nobody else: only an administrator can have written it.
bool OnlyRootCanChange(const struct stat& status) {
  return status.st_uid == kRoot && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A folder above the file's own: root's and writable by nobody else, or sticky like /tmp, where
// nobody can move away or replace the root-owned folder below.
bool SafeAncestor(const struct stat& status) {
  // Mode 0755 passes by the first test and 1777 by its sticky bit; 0775 fails both.
  return S_ISDIR(status.st_mode) && status.st_uid == kRoot &&
         ((status.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (status.st_mode & S_ISVTX) != 0);
}

UniqueFd OpenBelow(int folder, const char* name, int flags) {
  // O_NOFOLLOW covers only the last component of a name, so callers pass a single step at a time.
  return UniqueFd(::openat(folder, name, flags | O_NOFOLLOW | O_CLOEXEC));
}

RootOwnedFile Refused(std::string why, bool missing = false) {
  RootOwnedFile refused;
  refused.missing = missing;
  refused.refusal = std::move(why);
  return refused;
}

std::string OthersCanChange(const std::filesystem::path& what) {
  return what.string() + " is not root's alone: others than root can change it, or it is a link";
}

}  // namespace

RootOwnedFile OpenRootOwnedFile(const std::string& name, size_t largest) {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::absolute(name, error);
  // A trailing slash leaves an empty filename, so "/etc/x/" is refused here.
  if (error || !path.has_filename()) return Refused(name + " names no file");
  std::filesystem::path reached = "/";
  UniqueFd folder(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat status {};
  if (!folder || ::fstat(folder.get(), &status) != 0 || !SafeAncestor(status)) return Refused(OthersCanChange(reached));
  for (const std::filesystem::path& step : path.parent_path().relative_path()) {
    reached /= step;
    UniqueFd below = OpenBelow(folder.get(), step.c_str(), O_RDONLY | O_DIRECTORY);
    if (!below && errno == ENOENT) return Refused(reached.string() + " does not exist", true);
    if (!below || ::fstat(below.get(), &status) != 0 || !SafeAncestor(status)) return Refused(OthersCanChange(reached));
    // status still describes the folder just entered, so after the loop it is that of the file's
    // own folder, or of "/" when no step was taken.
    folder = std::move(below);
  }
  // The folder itself too: whoever may write there could replace the file.
  if (!OnlyRootCanChange(status)) return Refused(OthersCanChange(reached));
  RootOwnedFile file;
  // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO, which S_ISREG
  // then refuses.
  file.fd = OpenBelow(folder.get(), path.filename().c_str(), O_RDONLY | O_NONBLOCK);
  if (!file.fd && errno == ENOENT) return Refused(path.string() + " does not exist", true);
  if (!file.fd || ::fstat(file.fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || !OnlyRootCanChange(status)) {
    return Refused(OthersCanChange(path));
  }
  if (static_cast<uintmax_t>(status.st_size) > largest) {
    return Refused(path.string() + " is larger than " + std::to_string(largest) + " bytes");
  }
  file.size = static_cast<size_t>(status.st_size);
  return file;
}

bool ReadExactly(int fd, char* into, size_t size) {
  size_t have = 0;
  while (have < size) {
    const ssize_t got = ::read(fd, into + have, size - have);
    // Zero is an early end; a short read goes round again for the rest.
    if (got <= 0) return false;
    have += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace torvadex
