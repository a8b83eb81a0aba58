#pragma once

#include <unistd.h>

#include "base/unique_handle.h"

namespace torvadex {

struct FdTraits {
  using Handle = int;
  static constexpr int Empty() { return -1; }
  static void Release(int fd) { ::close(fd); }
};

// Owns one POSIX file descriptor; -1 is empty.
using UniqueFd = UniqueOsHandle<FdTraits>;

}  // namespace torvadex
