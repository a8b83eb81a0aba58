#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include <nlohmann/json.hpp>

#include "secret/wiping_allocator.h"

namespace torvadex::host {

// The JSON of the host's messages. Messages carry keys, PINs and track data, so every block the
// values use (strings, objects, arrays) is wiped when it is released.
using HostJson = nlohmann::basic_json<std::map, std::vector, WipedString, bool, std::int64_t, std::uint64_t, double,
                                      WipingAllocator>;

}  // namespace torvadex::host
