#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "sim/line.h"

namespace torvadex::sim {

// A simulated device that owns the line for the rest of a run (the scenario step
// `model <name> [args]`). It is driven from the runner's thread only, one call at a time.
class DeviceModel {
 public:
  virtual ~DeviceModel() = default;

  // Called once when the model takes the line, before any byte is handed to it.
  virtual void OnStart(Line& line) { (void)line; }
  // Called for every byte the port side sends, in arrival order.
  virtual void OnByte(uint8_t byte, Line& line) = 0;
  // A model that also sends on its own, not only in answer to bytes, names the run time at which
  // it next wants OnWake; nothing when it does not.
  virtual std::optional<int64_t> WakeAtMs() const { return std::nullopt; }
  virtual void OnWake(Line& line) { (void)line; }
  // False for a device that holds the line: the runner then takes no byte from it, so what the
  // port side writes backs up in the pseudo-terminal and its writes wait.
  virtual bool TakesBytes() const { return true; }
};

// Makes a model from the arguments of its scenario step. Throws std::invalid_argument, with a
// message for the scenario's author, when the arguments are not understood.
using DeviceModelFactory = std::unique_ptr<DeviceModel> (*)(std::span<const std::string> args);

}  // namespace torvadex::sim
