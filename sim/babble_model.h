#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/device_model.h"

namespace torvadex::sim {

// A broken device that never stops sending: from the first byte it hears it sends its pattern
// over and over, a chunk every few milliseconds (faster than a 9600 baud line), answering
// nothing, for forMs, which is meant to be longer than the control's wait. Then it drops off the
// line at once (a hang-up that does not wait for the port side to read), so that the run ends
// although the port side no longer reads. It shows that the control ends a reply that does not
// end.
class BabbleModel : public DeviceModel {
 public:
  static constexpr std::string_view kBabbleFault = "babble";  // its mark in the transcript
  static constexpr int kChunkEveryMs = 10;
  static constexpr size_t kChunkBytes = 64;

  BabbleModel(std::vector<uint8_t> pattern, int forMs);
  void OnByte(uint8_t byte, Line& line) override;
  std::optional<int64_t> WakeAtMs() const override;
  void OnWake(Line& line) override;

 private:
  std::vector<uint8_t> chunk_;  // the pattern repeated to about kChunkBytes
  int forMs_;
  std::optional<int64_t> stopAtMs_;  // set by the first byte heard
  int64_t nextMs_ = 0;
  bool done_ = false;
};

// Arguments: the pattern as hexadecimal bytes ("3B", "55 AA"), then optionally for=<ms>
// (default and most 60000).
std::unique_ptr<DeviceModel> MakeBabbleModel(std::span<const std::string> args);

}  // namespace torvadex::sim
