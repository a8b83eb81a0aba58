// The matrix's byte patterns: a pattern that matched too much would let every cell pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "tests/faults/byte_pattern.h"

namespace torvadex::faults {
namespace {

TEST(BytePattern, MatchesExactlyWhatItDescribes) {
  const std::vector<uint8_t> bytes = {0x1B, 0x52, 0x0D, 0x0A, 0x41, 0x42};
  // The input has six bytes, so "..5" and "..7" each miss by one, and the row ending in ".. *"
  // fails because it needs at least seven. The row with "*" after all six bytes matches with
  // nothing left over.
  const struct {
    const char* pattern;
    bool matches;
  } cases[] = {
      {"1B 52 0D 0A 41 42", true},  {"1B520D0A4142", true},    {"1B .. 0D 0A ..2", true},
      {"1B 52 *", true},            {"1B 52 0D 0A 41 42 *", true},
      {"1B 52 0D 0A 41", false},    {"1B 52 0D 0A 41 42 43", false}, {"1B 53 0D 0A 41 42", false},
      {"..5", false},               {"..7", false},              {"1B 52 0D 0A 41 42 .. *", false},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchesPattern(bytes, c.pattern), c.matches) << c.pattern;
  // An empty pattern describes zero bytes, not any bytes.
  EXPECT_TRUE(MatchesPattern({}, ""));
  EXPECT_FALSE(MatchesPattern(bytes, ""));
}

TEST(BytePattern, RefusesAMistypedPattern) {
  const std::vector<uint8_t> bytes = {0x1B};
  // "* 1B" is refused for its order alone: either word would be accepted by itself.
  for (const char* pattern : {"1G", "1B2", "..x", "* 1B", "ESC"}) {
    EXPECT_THROW(MatchesPattern(bytes, pattern), std::invalid_argument) << pattern;
  }
}

}  // namespace
}  // namespace torvadex::faults
