/*
 * Finds the device path for a COM name, with the environment taking precedence over the default.
 */
#include "serial/posix_port_name.h"

#include <cstdlib>

#include "serial/com_port_name.h"

namespace torvadex {

std::optional<std::string> PosixPortPath(std::string_view portName) {
  const std::optional<int> number = ComPortNumber(portName);
  if (!number) return std::nullopt;
  const std::string variable = std::string(kPortPathVariablePrefix) + std::to_string(*number);
  if (const char* path = std::getenv(variable.c_str()); path != nullptr && *path != '\0') return std::string(path);
  // COM numbers start at 1 and ttyS at 0, so COM1 is /dev/ttyS0.
  return std::string(kDefaultDevicePrefix) + std::to_string(*number - 1);
}

}  // namespace torvadex
