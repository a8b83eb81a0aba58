#pragma once

#include <string>
#include <string_view>

namespace torvadex {

// The letters A to Z as a to z; every other byte, UTF-8 ones included, stays as it is. Script
// keywords, registry key names, schemes and host names fold case this way, whatever the locale.
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiLowered(std::string_view text);

// Compares two texts with the letters A to Z and a to z taken as equal. Other bytes must match
// exactly.
bool EqualsIgnoringCase(std::string_view left, std::string_view right);

}  // namespace torvadex
