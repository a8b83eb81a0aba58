#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace torvadex::faults {

// Whether the bytes are those the pattern describes. The pattern is blank-separated words:
// hexadecimal bytes ("1B", "1B4D"), ".." for one byte that is not compared (a fresh session key,
// a configured key) and "..n" for n of them, and a last "*" for any bytes after. A word that is
// none of these throws std::invalid_argument: a mistyped pattern must not pass for one.
bool MatchesPattern(std::span<const uint8_t> bytes, std::string_view pattern);

}  // namespace torvadex::faults
