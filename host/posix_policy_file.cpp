#include <cstdlib>
#include <string>

#include "base/root_owned_file.h"
#include "host/policy_source.h"
#include "serial/posix_port_name.h"

namespace torvadex::host {
namespace {

constexpr size_t kLargestPolicy = 64 * 1024;

// The serial driver finds a COM number's device through the environment; the file's mapping
// replaces whatever the browser passed on.
void MapComPorts(const ComPortDevices& devices) {
  for (const auto& [number, path] : devices) {
    const std::string variable = std::string(kPortPathVariablePrefix) + std::to_string(number);
    ::setenv(variable.c_str(), path.c_str(), /*overwrite=*/1);
  }
}

}  // namespace

std::optional<Policy> LoadPolicy(const std::string& policyFile) {
  const RootOwnedFile file = OpenRootOwnedFile(policyFile, kLargestPolicy);
  if (!file.fd) return std::nullopt;
  std::string text(file.size, '\0');
  if (!ReadExactly(file.fd.get(), text.data(), text.size())) return std::nullopt;
  const std::optional<ComPortDevices> devices = ParseComPortDevices(text);
  if (!devices) return std::nullopt;
  MapComPorts(*devices);
  return ParsePolicy(text);
}

}  // namespace torvadex::host
