/*
 * Picks the bytes of one event kind out of a run's events and joins them in event order.
 */
#include "sim/transcript.h"

namespace torvadex::sim {

std::vector<uint8_t> Transcript::Bytes(LineEventKind kind) const {
  std::vector<uint8_t> bytes;
  for (const LineEvent& event : events) {
    if (event.kind == kind) bytes.insert(bytes.end(), event.bytes.begin(), event.bytes.end());
  }
  return bytes;
}

}  // namespace torvadex::sim
