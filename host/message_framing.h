#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <string_view>

#include "secret/wiping_allocator.h"

namespace torvadex::host {

// The browser's native messaging frame: a 4-byte length in the machine's byte order, then that
// many bytes of UTF-8 JSON. Messages to the host carry property puts and method calls, far below
// this cap; anything larger is refused unread.
inline constexpr size_t kLargestMessage = 64 * 1024;

enum class FrameStatus {
  kMessage,    // body holds one message
  kEnd,        // the input ended between two messages: the browser closed the connection
  kTruncated,  // the input ended inside a length or a body
  kOversized,  // the length is above kLargestMessage; the body was not read
};

struct Frame {
  FrameStatus status;
  WipedString body;
};

Frame ReadFrame(std::istream& in);

// Writes one framed message and flushes it.
void WriteFrame(std::ostream& out, std::string_view body);

}  // namespace torvadex::host
