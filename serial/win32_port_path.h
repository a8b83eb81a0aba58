#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace torvadex {

// Where a port name of the control ("COM%d") lives on Windows: "COM<n>" becomes the device path
// \\.\COM<n> for every n >= 1. The plain name would be a device only for COM1..COM9; from COM10
// on it is an ordinary file name in the current folder. Names outside the form (see
// ComPortNumber) name no device.
std::optional<std::string> Win32PortPath(std::string_view portName);

}  // namespace torvadex
