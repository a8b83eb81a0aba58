/*
 * Lists the serial ports Windows knows of, from the registry's serial device map or, when that
 * yields nothing, from the DOS device table. Either source gives a COM name and a description that
 * says where it came from.
 */
#include <windows.h>

#include <array>
#include <string>
#include <vector>

#include "probe/port_list.h"
#include "serial/com_port_name.h"
#include "win/unique_handles.h"

namespace torvadex::probe {
namespace {

constexpr char kSerialDeviceMap[] = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
constexpr DWORD kNameChars = 256;
constexpr DWORD kDosDeviceTableChars = 1 << 16;

// The serial device map: value name the device ("\Device\Serial0"), data its COM name.
std::vector<ListedPort> FromSerialDeviceMap() {
  std::vector<ListedPort> ports;
  HKEY opened = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSerialDeviceMap, 0, KEY_READ, &opened) != ERROR_SUCCESS) return ports;
  const UniqueHkey key(opened);
  for (DWORD index = 0;; ++index) {
    std::array<char, kNameChars> device{};
    std::array<char, kNameChars> name{};
    // Both sizes are in-out: the call replaces them with the lengths it stored, so they are set
    // afresh for each value.
    DWORD deviceChars = kNameChars;
    DWORD nameBytes = kNameChars - 1;  // room for a terminator the data may lack
    DWORD type = 0;
    const LONG result = RegEnumValueA(key.get(), index, device.data(), &deviceChars, nullptr, &type,
                                      reinterpret_cast<BYTE*>(name.data()), &nameBytes);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS || type != REG_SZ) continue;
    ports.push_back({name.data(), std::string(device.data()) + " (serial device map)"});
  }
  return ports;
}

// The DOS device table's COM names, with the device each stands for.
std::vector<ListedPort> FromDosDeviceTable() {
  std::vector<ListedPort> ports;
  std::vector<char> table(kDosDeviceTableChars);
  const DWORD length = QueryDosDeviceA(nullptr, table.data(), kDosDeviceTableChars);
  // The table is a run of zero-terminated names closed by an empty one: for "COM1", "NUL" the
  // offsets are 0, 5 and 9, where the empty name ends the loop. A failed query returns 0, so the
  // list stays empty.
  for (DWORD at = 0; at < length && table[at] != '\0'; at += static_cast<DWORD>(std::string(&table[at]).size()) + 1) {
    const std::string name(&table[at]);
    if (!ComPortNumber(name)) continue;
    std::array<char, kNameChars> target{};
    const bool known = QueryDosDeviceA(name.c_str(), target.data(), kNameChars) != 0;
    ports.push_back({name, (known ? std::string(target.data()) : std::string("?")) + " (DOS device table)"});
  }
  return ports;
}

}  // namespace

std::vector<ListedPort> ListSerialPorts() {
  std::vector<ListedPort> ports = FromSerialDeviceMap();
  // The table is a fallback, not an addition, so a port found in both is not listed twice.
  if (ports.empty()) ports = FromDosDeviceTable();
  SortPorts(ports);
  return ports;
}

}  // namespace torvadex::probe
