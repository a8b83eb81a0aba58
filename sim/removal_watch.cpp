/*
 * Sets up a non-blocking inotify descriptor with a single watch on the path, and throws if either
 * step fails.
 */
#include "sim/removal_watch.h"

#include <sys/inotify.h>

#include <cerrno>
#include <system_error>

namespace torvadex::sim {

RemovalWatch::RemovalWatch(const std::string& path) : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
  if (!fd_ || inotify_add_watch(fd_.get(), path.c_str(), IN_DELETE_SELF | IN_MOVE_SELF) < 0) {
    throw std::system_error(errno, std::generic_category(), "cannot watch " + path);
  }
}

}  // namespace torvadex::sim
