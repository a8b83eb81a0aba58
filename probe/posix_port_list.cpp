/*
 * Builds the port list from two sources: environment variables that map a COM number to a path,
 * and the entries of the device folder. The variables are read first, because the numbers they
 * claim decide which ttyS devices may still appear under their default name. ListSerialPorts
 * supplies the real environment and /dev to ListPosixPorts, which takes both as parameters.
 */
#include "probe/posix_port_list.h"

#include <charconv>
#include <set>
#include <string_view>
#include <system_error>

#include "serial/com_port_name.h"
#include "serial/posix_port_name.h"

extern char** environ;

namespace torvadex::probe {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSerialPrefix = "ttyS";
constexpr std::string_view kUsbPrefix = "ttyUSB";
constexpr std::string_view kComPrefix = "COM";

// The k of ttyS<k>, written plainly (ttyS07 is no terminal the driver would name).
std::optional<int> TerminalIndex(std::string_view digits) {
  int index = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  // from_chars alone would read 07 as 7 and stop at the x of 4x; the comparison with the number
  // printed back refuses the first, the end check the second.
  if (error != std::errc() || end != digits.data() + digits.size() || digits != std::to_string(index)) {
    return std::nullopt;
  }
  return index;
}

}  // namespace

std::vector<ListedPort> ListPosixPorts(const std::vector<std::string>& environment, const fs::path& deviceFolder) {
  std::vector<ListedPort> ports;
  std::set<int> mapped;
  for (const std::string& entry : environment) {
    const size_t equals = entry.find('=');
    if (equals == std::string::npos || !entry.starts_with(kPortPathVariablePrefix)) continue;
    const std::string_view variable = std::string_view(entry).substr(0, equals);
    const std::string path = entry.substr(equals + 1);
    const std::string name = std::string(kComPrefix) + std::string(variable.substr(kPortPathVariablePrefix.size()));
    const std::optional<int> number = ComPortNumber(name);
    if (!number || path.empty()) continue;  // the driver ignores these too
    mapped.insert(*number);
    std::error_code error;
    // The error_code overload doesn't throw; a path that can't be examined is listed as not
    // existing.
    const bool exists = fs::exists(path, error);
    ports.push_back({name, path + " (" + std::string(variable) + (exists ? ")" : ", which does not exist)")});
  }

  std::error_code error;
  // A folder that can't be opened yields the end iterator, so the loop is skipped and the mapped
  // ports are still returned.
  for (const fs::directory_entry& device : fs::directory_iterator(deviceFolder, error)) {
    const std::string file = device.path().filename().string();
    const std::string path = (deviceFolder / file).string();
    if (file.starts_with(kUsbPrefix)) {
      ports.push_back({"", path + " (no COM name: set TORVADEX_COM<n> to it)"});
      continue;
    }
    if (!file.starts_with(kSerialPrefix)) continue;
    const std::optional<int> index = TerminalIndex(std::string_view(file).substr(kSerialPrefix.size()));
    // ttyS2 would be COM3; once a variable maps COM3, ttyS2 is left out.
    if (!index || mapped.contains(*index + 1)) continue;  // a mapped COM<n> no longer reaches it
    ports.push_back({std::string(kComPrefix) + std::to_string(*index + 1), path});
  }
  SortPorts(ports);
  return ports;
}

std::vector<ListedPort> ListSerialPorts() {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  return ListPosixPorts(environment, "/dev");
}

}  // namespace torvadex::probe
