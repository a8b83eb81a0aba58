#pragma once

#include <optional>
#include <string_view>

namespace torvadex::sim {

// A decimal number from 0 to max written with digits only (no sign, no spaces); nothing when
// the text is anything else or the value is above max.
std::optional<int> ParseNumber(std::string_view text, int max);

}  // namespace torvadex::sim
