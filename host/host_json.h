#pragma once

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "secret/wiping_allocator.h"

namespace torvadex::host {

// The JSON of the host's messages. Messages carry keys, PINs and track data, so every block the
// values use (strings, objects, arrays) is wiped when it is released.
using HostJson = nlohmann::basic_json<std::map, std::vector, WipedString, bool, std::int64_t, std::uint64_t, double,
                                      WipingAllocator>;

// The value the whole text is; a discarded one when the text is not JSON. A zero byte anywhere
// makes it no JSON: the parser would take the zero for the end of the text and read only what
// comes before it.
inline HostJson ParseJson(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return HostJson(HostJson::value_t::discarded);
  return HostJson::parse(text.begin(), text.end(), nullptr, false);
}

}  // namespace torvadex::host
