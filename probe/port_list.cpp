/*
 * Orders ports by COM number and prints them as two aligned columns.
 */
#include "probe/port_list.h"

#include <algorithm>
#include <limits>
#include <tuple>

#include "serial/com_port_name.h"

namespace torvadex::probe {
namespace {

constexpr size_t kNameColumn = 7;

int SortKey(const ListedPort& port) {
  // A name without a number gets the largest int, which puts it last.
  return ComPortNumber(port.name).value_or(std::numeric_limits<int>::max());
}

}  // namespace

void SortPorts(std::vector<ListedPort>& ports) {
  std::ranges::sort(ports, [](const ListedPort& a, const ListedPort& b) {
    return std::tuple(SortKey(a), a.where) < std::tuple(SortKey(b), b.where);
  });
}

std::string FormatPortList(const std::vector<ListedPort>& ports) {
  if (ports.empty()) return "no serial ports found\n";
  std::string text;
  for (const ListedPort& port : ports) {
    std::string name = port.name.empty() ? "-" : port.name;
    // COM2 is padded to seven characters; a name of seven or more still gets one space.
    name.resize(std::max(name.size() + 1, kNameColumn), ' ');
    text += name + port.where + "\n";
  }
  return text;
}

}  // namespace torvadex::probe
