#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace torvadex::sim {

// One key the cardholder presses during plain entry: the byte the pad sends for it, and the
// pause before it when the scenario gives one (otherwise the pad's usual gap between keys).
struct KeyPress {
  uint8_t byte = 0;
  std::optional<int> pauseMs;
  bool operator==(const KeyPress&) const = default;
};

// The keys of one entry as a scenario writes them: every character is the byte of one key
// ('0'..'9' digits, ',' clear, 'O' abort, anything else a key the pad sends as it is), except
// the bracketed words [CR] and [ETX] for the two enter bytes and [<ms>] for a pause of that
// many milliseconds (0 to maxPauseMs) before the next key. Nothing for a bracket that is not
// closed or holds anything else, two pauses in a row, or a pause with no key after it.
std::optional<std::vector<KeyPress>> ParseKeySequence(std::string_view text, int maxPauseMs);

}  // namespace torvadex::sim
