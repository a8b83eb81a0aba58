// The card reader's reply collector on arbitrary bytes from the line, then the track parse of
// what it collected, or of arbitrary bytes directly.
#include <cstring>
#include <vector>

#include "cardreader/parse_track_reply.h"
#include "cardreader/read_reply.h"
#include "fuzz/fuzz_support.h"

using torvadex::fuzzing::Require;

namespace {

void ParseAndCheck(std::span<const uint8_t> reply, int trackSelection) {
  // Exactly sized heap areas, so a write past either is a sanitizer report.
  std::vector<char> track2(torvadex::kTrackAreaSize, 'x');
  std::vector<char> track3(torvadex::kTrackAreaSize, 'x');
  const int result = torvadex::ParseTrackReply(reply, trackSelection, torvadex::TrackArea(track2.data(), track2.size()),
                                               torvadex::TrackArea(track3.data(), track3.size()));
  Require(result == 0 || result == -1);
  if (result == -1) {
    Require(track2[0] == '\0' && track3[0] == '\0');
  } else {
    Require(torvadex::fuzzing::Terminated(track2.data(), track2.size()));
    Require(torvadex::fuzzing::Terminated(track3.data(), track3.size()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const bool collect = input.ConsumeBool();
  const int trackSelection = input.ConsumeIntegralInRange(1, 4);
  if (!collect) {
    std::vector<uint8_t> reply = input.ConsumeRemainingBytes<uint8_t>();
    reply.push_back(0);  // collected replies always end in their terminator
    ParseAndCheck(reply, trackSelection);
    return 0;
  }

  const size_t areaSize = input.ConsumeIntegralInRange<size_t>(1, 310);
  const int tries = input.ConsumeIntegralInRange(-1, 3);
  torvadex::testing::ScriptedSerialDevice port;
  torvadex::SerialLink link(port);
  link.Open("COM1", 9600);
  torvadex::fuzzing::RestOfInputArrives(input, port);

  std::vector<uint8_t> area(areaSize, 0xEE);
  const int collected =
      torvadex::ReadReply(link, area, torvadex::kTrackReplyOpening, torvadex::kTrackReplyStop, tries);
  Require(collected == -1 || (collected >= 1 && static_cast<size_t>(collected) < areaSize));
  if (collected > 0) {
    Require(area[collected] == 0);
    ParseAndCheck(std::span<const uint8_t>(area.data(), static_cast<size_t>(collected) + 1), trackSelection);
  }
  return 0;
}
