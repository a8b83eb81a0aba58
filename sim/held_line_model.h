#pragma once

#include <memory>
#include <span>
#include <string>

#include "sim/device_model.h"

namespace torvadex::sim {

// A device that holds the line for good, as one whose flow control never lets the port send:
// it takes no byte, so the port side's writes fill the pseudo-terminal and then wait. It sends
// nothing. It shows that the control's writes end at their time-out.
class HeldLineModel : public DeviceModel {
 public:
  void OnStart(Line& line) override { line.MarkFault("line held as scripted"); }
  void OnByte(uint8_t, Line&) override {}
  bool TakesBytes() const override { return false; }
};

// No arguments.
std::unique_ptr<DeviceModel> MakeHeldLineModel(std::span<const std::string> args);

}  // namespace torvadex::sim
