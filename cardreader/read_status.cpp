#include "cardreader/read_status.h"

#include <array>

#include "cardreader/card_reader_commands.h"
#include "cardreader/read_reply.h"

namespace torvadex {
namespace {

constexpr uint8_t kStatusDone = 'p';
constexpr uint8_t kStatusFault = 'q';
constexpr ByteSet kStatusOpening{kEsc};
constexpr ByteSet kStatusStop{kStatusDone, kStatusFault};

}  // namespace

int ReadStatus(SerialLink& link, int tries) {
  std::array<uint8_t, kStatusAreaSize> area{};
  const int length = ReadReply(link, area, kStatusOpening, kStatusStop, tries);
  return length > 0 && area[static_cast<size_t>(length) - 1] == kStatusDone ? 0 : -1;
}

}  // namespace torvadex
