#pragma once

#include <unistd.h>

#include "base/unique_handle.h"

namespace torvadex {

struct MinusOneIsEmpty {
  using Handle = int;
  static constexpr Handle Empty() { return -1; }
  static void Close(Handle fd) { ::close(fd); }
};

// Owns one POSIX file descriptor; -1, which open() returns on failure, is empty.
using UniqueFd = UniqueHandle<MinusOneIsEmpty>;

}  // namespace torvadex
