#pragma once

#include <optional>
#include <string_view>

namespace torvadex {

// The n of a port name "COM<n>" written as "COM%d" writes it, n >= 1; nothing for any other
// name ("COM0", "COM-1", "COM01", "com1", "COMx", ""), since "COM01" or "COM+1" would name one
// port twice.
std::optional<int> ComPortNumber(std::string_view portName);

}  // namespace torvadex
