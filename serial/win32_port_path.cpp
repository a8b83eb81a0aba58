/*
 * Builds the device path from the parsed number rather than the caller's text, so port 12 gives
 * \\.\COM12.
 */
#include "serial/win32_port_path.h"

#include "serial/com_port_name.h"

namespace torvadex {
namespace {

constexpr std::string_view kDeviceNamespace = "\\\\.\\COM";

}  // namespace

std::optional<std::string> Win32PortPath(std::string_view portName) {
  const std::optional<int> number = ComPortNumber(portName);
  if (!number) return std::nullopt;
  return std::string(kDeviceNamespace) + std::to_string(*number);
}

}  // namespace torvadex
