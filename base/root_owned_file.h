#pragma once

#include <cstddef>
#include <string>

#include "base/unique_fd.h"

namespace torvadex {

// A file that only root can have written, opened for reading: owned by root and writable by
// nobody else, in a folder that is so too, below folders that are root's and writable by nobody
// else or sticky (as /tmp, where nobody can move away or replace a root-owned folder below). No
// step may be a link: each is opened below the one before and checked on the open descriptor, so
// nothing can be swapped between the check and the read. The host's policy file and the PIN pad
// keys' file are held to it.
struct RootOwnedFile {
  UniqueFd fd;          // empty when refused
  size_t size = 0;
  bool missing = false;  // refused because there is no such file (its folders were fine)
  std::string refusal;   // why it was refused, for people; empty when it is open
};

// A regular file larger than largest bytes is refused too.
RootOwnedFile OpenRootOwnedFile(const std::string& path, size_t largest);

// Reads exactly size bytes; false on an error or an early end.
bool ReadExactly(int fd, char* into, size_t size);

}  // namespace torvadex
