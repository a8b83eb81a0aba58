#pragma once

#include <string>

#include "decoders/line_decoder.h"
#include "secret/wiping_allocator.h"

namespace torvadex::decoders {

// The card reader/writer's protocol: ESC commands (character mode, reads, write, status, reset,
// the auxiliary port switch) and the device's track and status replies.
class CardReaderDecoder : public LineDecoder {
 public:
  ~CardReaderDecoder() override;  // the bytes it held may be secrets
  void OnControlByte(uint8_t byte, int64_t atMs) override;
  void OnDeviceByte(uint8_t byte, int64_t atMs) override;
  void Flush() override;

 private:
  enum class Command { kNone, kEscape, kTrack3, kBoth, kPortSwitch, kWriteData };

  void EndCommand();
  void EndWrite();
  void EndReply(const std::string& what);

  Command command_ = Command::kNone;
  int64_t commandAtMs_ = 0;
  WipedString writeData_;

  WipedString reply_;
  int64_t replyAtMs_ = 0;
};

}  // namespace torvadex::decoders
