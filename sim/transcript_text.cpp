/*
 * Turns a finished run into text, one item a line. FormatTranscript writes the result, then each
 * direction as one whole byte stream, then the events in recorded order. Item builds the lines
 * that come after the result, and EventWord names an event's kind.
 */
#include "sim/transcript_text.h"

#include "sim/hex_bytes.h"

namespace torvadex::sim {

namespace {

std::string_view EventWord(LineEventKind kind) {
  switch (kind) {
    case LineEventKind::kReceived:
      return "rx";
    case LineEventKind::kSent:
      return "tx";
    case LineEventKind::kHangUp:
      return "hangup";
    case LineEventKind::kFault:
      return "fault";
  }
  return {};
}

// "word" or "word <hex bytes>".
std::string Item(std::string_view word, std::span<const uint8_t> bytes) {
  std::string line(word);
  if (!bytes.empty()) {
    line += ' ';
    line += FormatHexBytes(bytes);
  }
  line += '\n';
  return line;
}

}  // namespace

std::string FormatTranscript(const RunResult& result) {
  std::string text = result.succeeded ? "result ok\n" : "result failed\nreason " + result.reason + "\n";
  text += Item("received", result.transcript.Bytes(LineEventKind::kReceived));
  text += Item("sent", result.transcript.Bytes(LineEventKind::kSent));
  for (const LineEvent& event : result.transcript.events) {
    // A fault named drop at 120 ms becomes "fault 120 drop", followed by its bytes if it has any.
    std::string word = std::string(EventWord(event.kind)) + " " + std::to_string(event.atMs);
    if (event.kind == LineEventKind::kFault) word += " " + event.fault;
    text += Item(word, event.bytes);
  }
  return text;
}

}  // namespace torvadex::sim
