// The cardholder's keys as a scenario writes them for the simulated PIN pad.
#include "sim/key_sequence.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using torvadex::sim::KeyPress;
using torvadex::sim::ParseKeySequence;

// Passed to the parser as its limit: a pause of 5000 is taken below and 5001 is refused.
constexpr int kMaxPauseMs = 5000;

TEST(KeySequence, KeysAndPauses) {
  struct Case {
    std::string text;
    std::vector<KeyPress> keys;
  };
  // A number in brackets is a pause that goes into the key after it, so "[1500]4" is a single
  // press of 4 holding 1500. A key without a pause holds nullopt, which differs from the 0 that
  // "[0]" gives.
  const std::vector<Case> cases = {
      {"", {}},
      {"12", {{'1', std::nullopt}, {'2', std::nullopt}}},
      {"1,2O", {{'1', std::nullopt}, {',', std::nullopt}, {'2', std::nullopt}, {'O', std::nullopt}}},
      {"[CR]", {{0x0D, std::nullopt}}},
      {"9[ETX]", {{'9', std::nullopt}, {0x03, std::nullopt}}},
      {"[1500]4", {{'4', 1500}}},
      {"1[0]2[5000][CR]", {{'1', std::nullopt}, {'2', 0}, {0x0D, 5000}}},
      {"A*]", {{'A', std::nullopt}, {'*', std::nullopt}, {']', std::nullopt}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto keys = ParseKeySequence(c.text, kMaxPauseMs);
    ASSERT_TRUE(keys.has_value());
    EXPECT_EQ(*keys, c.keys);
  }
}

TEST(KeySequence, RefusesWhatIsNotAKeyOrAPause) {
  // A pause needs a key right after it: "1[100]" ends too soon, and in "[100][200]1" two pauses
  // meet. Names in brackets are case-sensitive, so "[cr]" fails where "[CR]" passes.
  for (const std::string text : {"[CR", "1[", "[]1", "[cr]", "[LF]", "[-1]2", "[5001]2", "[1 0]2", "1[100]",
                                 "[100][200]1", "[1500"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseKeySequence(text, kMaxPauseMs).has_value());
  }
}

}  // namespace
