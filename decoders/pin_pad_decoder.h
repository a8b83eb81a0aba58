#pragma once

#include <string>
#include <string_view>

#include "decoders/line_decoder.h"
#include "secret/wiping_allocator.h"

namespace torvadex::decoders {

// The PIN pad's protocol: framed commands ESC <letter> <arguments> CR LF with numbers in nibble
// characters, the bare plain-entry commands, and the pad's acknowledgements, key presses and
// STX ... ETX reply frames. A plain entry, from its open command to the control's next byte, is
// one item that says only how it ended: a line per key would give away the PIN's length and the
// cardholder's rhythm.
class PinPadDecoder : public LineDecoder {
 public:
  ~PinPadDecoder() override;  // the bytes it held may be secrets
  void OnControlByte(uint8_t byte, int64_t atMs) override;
  void OnDeviceByte(uint8_t byte, int64_t atMs) override;
  void Flush() override;  // a plain entry stays open: the pad's keys follow the control's command
  void End() override;

 private:
  void EndCommand();  // the frame ended without CR LF
  void DecodeFrame(std::string_view body);
  void EndReply();  // at ETX
  void CutReply();  // at an abort inside the frame, or when the other side speaks
  void StartEntry(int64_t atMs);
  void EndEntry();  // writes the entry's one item

  enum class EntryEnd { kNone, kEnter, kAbort };
  bool inEntry_ = false;
  int64_t entryAtMs_ = 0;
  EntryEnd entryEnd_ = EntryEnd::kNone;

  bool inCommand_ = false;
  WipedString command_;  // after ESC
  int64_t commandAtMs_ = 0;

  bool inReply_ = false;
  WipedString reply_;  // after STX
  int64_t replyAtMs_ = 0;
};

}  // namespace torvadex::decoders
