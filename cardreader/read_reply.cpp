#include "cardreader/read_reply.h"

#include "serial/reply_bound.h"

namespace torvadex {
namespace {

constexpr uint8_t kEndSentinel = '?';
constexpr DeviceResult kBeyondBounds = DeviceResult::Failure(Reason::kBadAnswer);

}  // namespace

DeviceResult ReadReply(SerialLink& link, std::span<uint8_t> area, const ByteSet& opening, const ByteSet& stop, int tries,
                       Awaiting first) {
  size_t length = 0;
  for (size_t taken = 0;; ++taken) {
    // Opening bytes start the reply afresh, so the area's bound alone would never end a stream
    // of them.
    if (taken == kMostBytesPerReply) return kBeyondBounds;
    uint8_t byte = 0;
    TORVADEX_RETURN_IF_DEVICE_FAILED(Awaited(link.ReadByte(&byte, tries), taken == 0 ? first : Awaiting::kDevice));
    const bool opens = byte == 0 || opening.Contains(byte);
    const bool restarts = opens && (length == 0 || area[length - 1] != kEndSentinel);
    const size_t at = restarts ? 0 : length;
    if (at + 1 >= area.size()) return kBeyondBounds;  // no room for this byte and the terminator
    area[at] = byte;
    length = at + 1;
    if (byte == 0 || stop.Contains(byte)) break;
  }
  area[length] = 0;
  return DeviceResult::Success(static_cast<int>(length));
}

}  // namespace torvadex
