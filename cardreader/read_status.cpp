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

}  // namespace

std::optional<uint8_t> ReadStatusLetter(SerialLink& link, int tries) {
  std::array<uint8_t, kStatusAreaSize> area{};
  const int length = ReadReply(link, area, kStatusOpening, kStatusStop, tries);
  if (length <= 0) return std::nullopt;
  return area[static_cast<size_t>(length) - 1];
}

int ReadStatus(SerialLink& link, int tries) { return ReadStatusLetter(link, tries) == kStatusDone ? 0 : -1; }

}  // namespace torvadex
