#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace torvadex {

// Where a port name of the control ("COM%d") lives on a POSIX system.
//
//   "COM<n>", n >= 1, written as "COM%d" writes it  ->  $TORVADEX_COM<n> when set and not empty,
//                                                      else /dev/ttyS<n-1>
//   anything else ("COM0", "COM-1", "COM01", "com1", "COMx", "")  ->  no device
//
// The variable lets a deployment or a test put any terminal (a USB adapter, a pseudo-terminal)
// behind a COM number without touching /dev.
std::optional<std::string> PosixPortPath(std::string_view portName);

inline constexpr std::string_view kPortPathVariablePrefix = "TORVADEX_COM";
inline constexpr std::string_view kDefaultDevicePrefix = "/dev/ttyS";

}  // namespace torvadex
