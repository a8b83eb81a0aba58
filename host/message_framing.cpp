/*
 * Moves length-prefixed messages over byte streams. A read reports through its status whether a
 * message came, the input ended or the length was refused.
 */
#include "host/message_framing.h"

#include <cstdint>
#include <cstring>

namespace torvadex::host {

Frame ReadFrame(std::istream& in) {
  char prefix[sizeof(uint32_t)];
  in.read(prefix, sizeof(prefix));
  // The count tells a clean end from a cut one: 0 bytes is kEnd, 1 to 3 are kTruncated.
  const auto got = in.gcount();
  if (got == 0) return {FrameStatus::kEnd, {}};
  if (got != static_cast<std::streamsize>(sizeof(prefix))) return {FrameStatus::kTruncated, {}};
  uint32_t length = 0;
  std::memcpy(&length, prefix, sizeof(length));
  // Tested before the allocation, so a claimed 4 GB reserves nothing; exactly 65536 still passes.
  if (length > kLargestMessage) return {FrameStatus::kOversized, {}};
  WipedString body(length, '\0');
  in.read(body.data(), static_cast<std::streamsize>(length));
  if (in.gcount() != static_cast<std::streamsize>(length)) return {FrameStatus::kTruncated, {}};
  return {FrameStatus::kMessage, std::move(body)};
}

void WriteFrame(std::ostream& out, std::string_view body) {
  const auto length = static_cast<uint32_t>(body.size());
  char prefix[sizeof(length)];
  std::memcpy(prefix, &length, sizeof(length));
  out.write(prefix, sizeof(prefix));
  out.write(body.data(), static_cast<std::streamsize>(body.size()));
  out.flush();
}

}  // namespace torvadex::host
