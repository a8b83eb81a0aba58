/*
 * Collects decoded items in items_ and keeps, for each side of the line, a running count of bytes
 * not understood, which Emit writes out before that side's next item.
 */
#include "decoders/line_decoder.h"

namespace torvadex::decoders {

void LineDecoder::Emit(bool fromDevice, int64_t atMs, std::string text) {
  // Just this side's run is written; the other side's stays open.
  FlushUnknown(fromDevice);
  items_.push_back({atMs, fromDevice, std::move(text)});
}

void LineDecoder::CountUnknown(bool fromDevice, int64_t atMs, size_t count) {
  UnknownRun& run = unknown_[fromDevice ? 1 : 0];
  // A run bears the time of its first byte, so later calls leave it alone.
  if (run.count == 0) run.atMs = atMs;
  run.count += count;
}

void LineDecoder::FlushUnknown(bool fromDevice) {
  UnknownRun& run = unknown_[fromDevice ? 1 : 0];
  if (run.count == 0) return;
  items_.push_back({run.atMs, fromDevice,
                    "<" + std::to_string(run.count) + (run.count == 1 ? " other byte>" : " other bytes>")});
  run.count = 0;
}

void LineDecoder::FlushUnknown() {
  FlushUnknown(false);
  FlushUnknown(true);
}

std::string Masked(size_t count, const std::string& what) {
  std::string text = "<" + std::to_string(count) + " ";
  if (!what.empty()) text += what + " ";
  return text + (count == 1 ? "character>" : "characters>");
}

}  // namespace torvadex::decoders
