/*
 * Builds the link under a temporary name carrying the process id and renames it over the fixed
 * path; the destructor unlinks that path only while it still leads to this target.
 */
#include "sim/port_link.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace torvadex::sim {

PortLink::PortLink(std::string link, std::string target) : link_(std::move(link)), target_(std::move(target)) {
  const std::string staging = link_ + ".new." + std::to_string(getpid());
  unlink(staging.c_str());
  if (symlink(target_.c_str(), staging.c_str()) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot create the link " + staging);
  }
  if (rename(staging.c_str(), link_.c_str()) != 0) {
    // Saved first, because the unlink below may overwrite errno.
    const int error = errno;
    unlink(staging.c_str());
    throw std::system_error(error, std::generic_category(), "cannot point " + link_ + " at " + target_);
  }
}

PortLink::~PortLink() {
  std::error_code error;
  if (std::filesystem::read_symlink(link_, error) == target_ && !error) unlink(link_.c_str());
}

}  // namespace torvadex::sim
