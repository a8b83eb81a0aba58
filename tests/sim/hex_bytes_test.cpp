/*
 * Checks both directions between text and bytes: the reader takes pairs of hexadecimal digits, and
 * the formatter writes them so that the reader takes them back.
 */
#include "sim/hex_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torvadex::sim {
namespace {

struct HexCase {
  std::string text;
  bool accepted;
  std::vector<uint8_t> bytes;
};

TEST(HexBytesTest, ReadsPairsOfDigitsAndNothingElse) {
  const HexCase cases[] = {
      {"", true, {}},
      {"1B2541", true, {0x1B, 0x25, 0x41}},
      {"1b 25\t41", true, {0x1B, 0x25, 0x41}},
      {"00 ff Aa", true, {0x00, 0xFF, 0xAA}},
      {"1B2", false, {}},     // odd digit count
      {"1 B", false, {}},     // a byte split by a blank
      {"1G", false, {}},
      {"0x41", false, {}},
      {"41\n42", false, {}},  // lines are the scenario's business
  };
  for (const HexCase& c : cases) {
    // Shows two rules at once: new bytes go after the old ones, and refused text adds nothing,
    // even when a good pair came first, as 1B does in "1B2".
    std::vector<uint8_t> out = {0x99};  // what was there before stays
    EXPECT_EQ(AppendHexBytes(c.text, out), c.accepted) << c.text;
    std::vector<uint8_t> expected = {0x99};
    if (c.accepted) expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(out, expected) << c.text;
  }
}

TEST(HexBytesTest, FormatsUppercasePairsThatReadBack) {
  // 00 and 0A need their leading zero, or the text would no longer read back as pairs.
  const std::vector<uint8_t> bytes = {0x00, 0x0A, 0x1B, 0xAA, 0xFF};
  EXPECT_EQ(FormatHexBytes(bytes), "00 0A 1B AA FF");
  EXPECT_EQ(FormatHexBytes({}), "");
  std::vector<uint8_t> back;
  ASSERT_TRUE(AppendHexBytes(FormatHexBytes(bytes), back));
  EXPECT_EQ(back, bytes);
}

}  // namespace
}  // namespace torvadex::sim
