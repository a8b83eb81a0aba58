#include "serial/posix_port_name.h"

#include <charconv>
#include <cstdlib>

namespace torvadex {
namespace {

constexpr std::string_view kPortPrefix = "COM";
constexpr std::string_view kPathVariablePrefix = "TORVADEX_COM";
constexpr std::string_view kDefaultDevicePrefix = "/dev/ttyS";

}  // namespace

std::optional<std::string> PosixPortPath(std::string_view portName) {
  if (!portName.starts_with(kPortPrefix)) return std::nullopt;
  const std::string_view digits = portName.substr(kPortPrefix.size());
  int number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size() || number < 1) return std::nullopt;
  // Only the canonical spelling counts: "COM01" or "COM+1" would name the same number twice.
  if (digits != std::to_string(number)) return std::nullopt;

  const std::string variable = std::string(kPathVariablePrefix) + std::to_string(number);
  if (const char* path = std::getenv(variable.c_str()); path != nullptr && *path != '\0') return std::string(path);
  return std::string(kDefaultDevicePrefix) + std::to_string(number - 1);
}

}  // namespace torvadex
