#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "sim/device_model.h"

namespace torvadex::sim {

struct DeviceModelEntry {
  std::string_view name;   // the word after `model` in a scenario
  std::string_view usage;  // one line for the simulator's help text: "name args..."
  DeviceModelFactory make;
};

// The simulator's devices. Tests may hand the parser and the runner a table of their own.
std::span<const DeviceModelEntry> DeviceModels();
// The model of the entry made from a scenario's arguments, with the faults they lay on its
// answers (TakeAnswerFaults). Throws std::invalid_argument as the factory does.
std::unique_ptr<DeviceModel> MakeDeviceModel(const DeviceModelEntry& entry, std::span<const std::string> args);
// nullptr when the table has no model of that name.
const DeviceModelEntry* FindDeviceModel(std::string_view name,
                                        std::span<const DeviceModelEntry> table = DeviceModels());

}  // namespace torvadex::sim
