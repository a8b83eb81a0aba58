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

std::span<const DeviceModelEntry> DeviceModels();
const DeviceModelEntry* FindDeviceModel(std::string_view name);  // nullptr when unknown

}  // namespace torvadex::sim
