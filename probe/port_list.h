#pragma once

#include <string>
#include <vector>

namespace torvadex::probe {

// A serial port the system knows of.
struct ListedPort {
  std::string name;   // "COM<n>" as a script gives it in iComPort; empty when it has none
  std::string where;  // what it is: the device behind it, and how the name comes to it

  bool operator==(const ListedPort&) const = default;
};

// The system's serial ports. Windows: the serial device map in the registry
// (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM), or when that is empty the COM names of the DOS device
// table. POSIX: the ports mapped by TORVADEX_COM<n>, then /dev/ttyS* (COM<n+1> unless mapped
// elsewhere) and /dev/ttyUSB* (no COM name until one is mapped to it).
std::vector<ListedPort> ListSerialPorts();

// COM names in number order, the nameless ones after them in order of where.
void SortPorts(std::vector<ListedPort>& ports);

// One port a line, "COM2   /dev/pts/4 (TORVADEX_COM2)"; a line saying so when there is none.
std::string FormatPortList(const std::vector<ListedPort>& ports);

}  // namespace torvadex::probe
