#include "pinpad/pin_pad_port.h"

#include "pinpad/nibble_codec.h"
#include "secret/secret_buffer.h"
#include "serial/reply_bound.h"

namespace torvadex {
namespace {

// Frame bytes and a terminating zero.
constexpr int kWorkingBufferBytes = 200;
constexpr int kLongestFrame = kWorkingBufferBytes - 1;
constexpr int kFramingBytes = 4;  // STX, the two length characters, ETX
constexpr int kPayloadOffset = 3;

constexpr DeviceResult kWrongReply = DeviceResult::Failure(Reason::kBadAnswer);

// One byte of a reply; the pad's abort byte ends the wait for good.
DeviceResult ReadReplyByte(SerialLink& link, uint8_t& byte, int tries) {
  const DeviceResult read = link.ReadByte(&byte, tries);
  if (read.Succeeded() && byte == pad_protocol::kAbort) return DeviceResult::Failure(Reason::kCancelled);
  return read;
}

}  // namespace

DeviceResult PinPadPort::ReadPadReply(uint8_t* reply, int replySize, int* length, int tries, Awaiting first) {
  // Bytes before STX are skipped, but not without end: a pad that never stops sending would
  // otherwise hold the caller for good. The frame itself is bounded by its buffer below. Once
  // a byte came, the rest is the pad's own.
  uint8_t byte = 0;
  size_t skipped = 0;
  do {
    if (skipped == kMostBytesPerReply) return kWrongReply;
    const DeviceResult read = ReadReplyByte(link_, byte, tries);
    if (!read.Succeeded()) return Awaited(read, skipped == 0 ? first : Awaiting::kDevice);
    ++skipped;
  } while (byte != pad_protocol::kStx);

  SecretBuffer<kWorkingBufferBytes> frame;
  uint8_t* collected = frame.data();
  int size = 0;
  collected[size++] = pad_protocol::kStx;
  do {
    if (const DeviceResult read = ReadReplyByte(link_, byte, tries); !read.Succeeded()) return read;
    // A pad that keeps sending without ETX is cut off at the buffer's end.
    if (size == kLongestFrame) return kWrongReply;
    collected[size++] = byte;
  } while (byte != pad_protocol::kEtx);

  if (size < kFramingBytes) return kWrongReply;
  const int payloadLength = ReplyLengthFromNibbleCharacters(collected[1], collected[2]);
  if (size != payloadLength + kFramingBytes) return kWrongReply;
  const int count = payloadLength / 2;
  if (count >= replySize) return kWrongReply;  // the bytes and their zero must fit the caller's buffer

  const uint8_t* payload = collected + kPayloadOffset;
  for (int i = 0; i < count; ++i) {
    reply[i] = ReplyByteFromNibbleCharacters(payload[2 * i], payload[2 * i + 1]);
  }
  reply[count] = 0;
  *length = count;
  return DeviceResult::Success();
}

}  // namespace torvadex
