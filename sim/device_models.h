#pragma once

#include <span>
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
// nullptr when the table has no model of that name.
const DeviceModelEntry* FindDeviceModel(std::string_view name,
                                        std::span<const DeviceModelEntry> table = DeviceModels());

}  // namespace torvadex::sim
