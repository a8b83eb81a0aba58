#pragma once

#include <string_view>

namespace torvadex {

// Compares two texts with the letters A to Z and a to z taken as equal, as script keywords and
// registry key names are compared. Other bytes must match exactly.
bool EqualsIgnoringCase(std::string_view left, std::string_view right);

}  // namespace torvadex
