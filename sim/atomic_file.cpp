/*
 * Publishes text through a staging file in the target's own directory, since rename can't cross
 * file systems; the process id in its name keeps processes from sharing one.
 */
#include "sim/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/unique_fd.h"

namespace torvadex::sim {

namespace {
constexpr mode_t kFileMode = 0644;

[[noreturn]] void Throw(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}
}  // namespace

void WriteFileAtomically(const std::string& path, std::string_view text) {
  const std::string staging = path + ".part." + std::to_string(getpid());
  {
    const UniqueFd file(open(staging.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode));
    if (!file) Throw(errno, "cannot write " + staging);
    while (!text.empty()) {
      const ssize_t written = write(file.get(), text.data(), text.size());
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) {
        // Saved before unlink, which may overwrite errno.
        const int error = errno;
        unlink(staging.c_str());
        Throw(error, "cannot write " + staging);
      }
      // write may take only part of the text, so the loop goes on with the rest.
      text.remove_prefix(static_cast<size_t>(written));
    }
  }
  // The inner block has closed the file by now.
  if (rename(staging.c_str(), path.c_str()) != 0) {
    const int error = errno;
    unlink(staging.c_str());
    Throw(error, "cannot write " + path);
  }
}

}  // namespace torvadex::sim
