#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torvadex::sim {

// Appends the bytes written in text as pairs of hexadecimal digits (either case), with or without
// blanks between the bytes: "1B 25 41", "1b2541". False, with out unchanged, for an odd digit
// count or any other character.
bool AppendHexBytes(std::string_view text, std::vector<uint8_t>& out);

// "1B 25 41": uppercase pairs separated by one blank, empty for no bytes.
std::string FormatHexBytes(std::span<const uint8_t> bytes);

}  // namespace torvadex::sim
