#pragma once

#include <string>
#include <string_view>

#include "decoders/line_decoder.h"
#include "secret/wiping_allocator.h"

namespace torvadex::decoders {

// The PIN pad's protocol: framed commands ESC <letter> <arguments> CR LF with numbers in nibble
// characters, the bare plain-entry commands, and the pad's acknowledgements, key presses and
// STX ... ETX reply frames.
class PinPadDecoder : public LineDecoder {
 public:
  ~PinPadDecoder() override;  // the bytes it held may be secrets
  void OnControlByte(uint8_t byte, int64_t atMs) override;
  void OnDeviceByte(uint8_t byte, int64_t atMs) override;
  void Flush() override;

 private:
  void EndCommand();  // the frame ended without CR LF
  void DecodeFrame(std::string_view body);
  void EndReply();  // at ETX
  void CutReply();  // at an abort inside the frame, or when the other side speaks

  bool inCommand_ = false;
  WipedString command_;  // after ESC
  int64_t commandAtMs_ = 0;

  bool inReply_ = false;
  WipedString reply_;  // after STX
  int64_t replyAtMs_ = 0;
};

}  // namespace torvadex::decoders
