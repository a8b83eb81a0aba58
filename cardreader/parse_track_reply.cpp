#include "cardreader/parse_track_reply.h"

#include <algorithm>
#include <string_view>

#include "cardreader/reader_protocol.h"

namespace torvadex {
namespace {

constexpr ByteSet kTrackSeparators{'A', '?', '+'};
constexpr uint8_t kFirstKept = 0x21;
constexpr uint8_t kLastKept = 0x40;
// The stop byte and the end sentinel before it carry no track data.
constexpr size_t kTrailerLength = 2;
constexpr std::string_view kUnreadTrack = "00000";

// Appends to a track area, always leaving room for the terminator.
class TrackText {
 public:
  explicit TrackText(TrackArea area) : area_(area) {}
  bool Append(uint8_t byte) {
    if (length_ + 1 >= area_.size()) return false;
    area_[length_++] = static_cast<char>(byte);
    area_[length_] = '\0';
    return true;
  }

 private:
  TrackArea area_;
  size_t length_ = 0;
};

bool Kept(uint8_t byte) {
  return !kTrackReplyOpening.Contains(byte) && byte >= kFirstKept && byte <= kLastKept;
}

std::string_view Text(TrackArea area) { return std::string_view(area.data()); }

// ESC 'E' leading the reply: the reader found no track on the card, a bad swipe rather than noise.
bool IsReadError(std::span<const uint8_t> text) {
  return text.size() >= 2 && text[0] == reader_protocol::kEsc && text[1] == reader_protocol::kReadError;
}

DeviceResult Fail(TrackArea track2, TrackArea track3, Reason why = Reason::kBadAnswer) {
  track2[0] = '\0';
  track3[0] = '\0';
  return DeviceResult::Failure(why);
}

}  // namespace

DeviceResult ParseTrackReply(std::span<const uint8_t> reply, int trackSelection, TrackArea track2, TrackArea track3) {
  track2[0] = '\0';
  track3[0] = '\0';
  const auto text = reply.first(static_cast<size_t>(std::ranges::find(reply, 0) - reply.begin()));
  const auto stop = std::ranges::find_if(text, [](uint8_t byte) { return kTrackReplyStop.Contains(byte); });
  if (stop == text.end()) return Fail(track2, track3);
  const size_t length = static_cast<size_t>(stop - text.begin()) + 1;

  TrackText text2(track2);
  TrackText text3(track3);
  bool onTrack3 = false;
  for (size_t at = 0; at + kTrailerLength < length; ++at) {
    const uint8_t byte = text[at];
    if (kTrackSeparators.Contains(byte)) {
      onTrack3 = true;
    } else if (!Kept(byte)) {
      continue;
    } else if (!onTrack3 && trackSelection != kTrack3Only) {
      if (!text2.Append(byte)) return Fail(track2, track3);
    } else if (onTrack3 && trackSelection != kTrack2Only) {
      if (!text3.Append(byte)) return Fail(track2, track3);
    }
  }

  bool unread = false;
  if (!IsSingleTrack(trackSelection)) {
    for (const TrackArea area : {track2, track3}) {
      if (Text(area) != kUnreadTrack) continue;
      area[0] = '\0';
      unread = true;
    }
  }
  // Checked after the unread tracks are gone: "00000" and nothing else is no card data either.
  if (Text(track2).empty() && Text(track3).empty()) {
    return Fail(track2, track3, unread || IsReadError(text) ? Reason::kDeviceFailure : Reason::kBadAnswer);
  }
  return DeviceResult::Success();
}

}  // namespace torvadex
