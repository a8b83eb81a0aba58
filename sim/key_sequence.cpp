/*
 * Reads the scenario's text for one entry into key presses, holding a pause back until the key it
 * belongs to arrives.
 */
#include "sim/key_sequence.h"

#include "pinpad/pad_protocol.h"
#include "sim/parse_number.h"

namespace torvadex::sim {
namespace {

using namespace pad_protocol;

constexpr char kOpen = '[';
constexpr char kClose = ']';

}  // namespace

std::optional<std::vector<KeyPress>> ParseKeySequence(std::string_view text, int maxPauseMs) {
  std::vector<KeyPress> keys;
  std::optional<int> pause;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != kOpen) {
      keys.push_back({static_cast<uint8_t>(text[i]), pause});
      pause.reset();
      continue;
    }
    const size_t close = text.find(kClose, i);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view word = text.substr(i + 1, close - i - 1);
    // The loop's own increment then steps past the closing bracket.
    i = close;
    if (word == "CR" || word == "ETX") {
      keys.push_back({word == "CR" ? kCr : kEtx, pause});
      pause.reset();
    } else if (const auto ms = ParseNumber(word, maxPauseMs); ms && !pause) {
      // In "1[500]2" the pause waits here and is stored with the '2'; the '1' has none and keeps
      // the usual gap.
      pause = ms;
    } else {
      return std::nullopt;
    }
  }
  if (pause) return std::nullopt;
  return keys;
}

}  // namespace torvadex::sim
