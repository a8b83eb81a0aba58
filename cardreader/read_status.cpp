#include "cardreader/read_status.h"

#include <array>

#include "cardreader/card_reader_commands.h"
#include "cardreader/read_reply.h"
#include "cardreader/reader_protocol.h"

namespace torvadex {
namespace {

using namespace reader_protocol;

constexpr ByteSet kStatusOpening{kEsc};
constexpr ByteSet kStatusStop{kStatusDone, kStatusFault};

// The status reply's last byte in letter, or the reply's failure.
DeviceResult ReadStatusReply(SerialLink& link, int tries, uint8_t& letter, Awaiting first) {
  std::array<uint8_t, kStatusAreaSize> area{};
  const DeviceResult length = ReadReply(link, area, kStatusOpening, kStatusStop, tries, first);
  if (length.Succeeded()) letter = area[static_cast<size_t>(length.Value()) - 1];
  return length;
}

}  // namespace

std::optional<uint8_t> ReadStatusLetter(SerialLink& link, int tries) {
  uint8_t letter = 0;
  if (!ReadStatusReply(link, tries, letter, Awaiting::kDevice).Succeeded()) return std::nullopt;
  return letter;
}

DeviceResult ReadStatus(SerialLink& link, int tries, Awaiting first) {
  uint8_t letter = 0;
  TORVADEX_RETURN_IF_DEVICE_FAILED(ReadStatusReply(link, tries, letter, first));
  return letter == kStatusDone ? DeviceResult::Success() : DeviceResult::Failure(Reason::kDeviceFailure);
}

}  // namespace torvadex
