#pragma once

#include <cstddef>

namespace torvadex {

// The most bytes one reply of a device may take, lead-in and noise included. A real reply is a
// few hundred bytes at most, so this is far above any of them; at 9600 baud it is about four
// seconds of line time. Replies have no overall time limit while bytes keep coming (a slow
// device must not be cut off), so without this bound a device that never stops sending would
// hold the caller's thread for good. A reply that reaches it fails.
inline constexpr size_t kMostBytesPerReply = 4096;

}  // namespace torvadex
