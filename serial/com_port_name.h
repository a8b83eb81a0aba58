#pragma once

#include <optional>
#include <string_view>

namespace torvadex {

// The number n of a port name in the control's form "COM<n>": n >= 1, written in decimal
// without sign or leading zero, nothing before or after ("COM0", "COM-1", "COM01", "com1",
// "COM1 " name no port). Every driver maps only names that pass this, so no other text can
// reach the operating system's open call as a file name.
std::optional<int> ComPortNumber(std::string_view portName);

}  // namespace torvadex
