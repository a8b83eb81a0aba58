#pragma once

#include <memory>
#include <span>
#include <string>

#include "sim/device_model.h"

namespace torvadex::sim {

// A loopback device: every byte comes back, at once or after a fixed delay. It lets a page
// developer or a test watch bytes go round a port without any device protocol.
class EchoModel : public DeviceModel {
 public:
  explicit EchoModel(int delayMs) : delayMs_(delayMs) {}
  void OnByte(uint8_t byte, Line& line) override;

 private:
  int delayMs_;
};

// Arguments: an optional delay in milliseconds.
std::unique_ptr<DeviceModel> MakeEchoModel(std::span<const std::string> args);

}  // namespace torvadex::sim
