#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace torvadex::sim {

enum class LineEventKind { kReceived, kSent, kHangUp, kFault };

// What happened on the line at one moment: a chunk of bytes read from or written to the port
// side, the hang-up, or the mark of a fault the device injected.
struct LineEvent {
  int64_t atMs = 0;  // since the run began
  LineEventKind kind = LineEventKind::kReceived;
  std::vector<uint8_t> bytes;
  std::string fault{};  // kFault: what was injected
};

struct Transcript {
  std::vector<LineEvent> events;

  // Every byte of the given kind, in order.
  std::vector<uint8_t> Bytes(LineEventKind kind) const;
};

}  // namespace torvadex::sim
