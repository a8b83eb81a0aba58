#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "probe/port_list.h"

namespace torvadex::probe {

// The ports that the environment's TORVADEX_COM<n>=<path> entries map, and the terminals
// ttyS* and ttyUSB* in the device folder, sorted (see ListSerialPorts).
std::vector<ListedPort> ListPosixPorts(const std::vector<std::string>& environment,
                                       const std::filesystem::path& deviceFolder);

}  // namespace torvadex::probe
