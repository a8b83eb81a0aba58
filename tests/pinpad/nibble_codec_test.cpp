// The three text forms of bytes, both ways, including what the hexadecimal form makes of
// characters that are not uppercase hexadecimal digits.
#include "pinpad/nibble_codec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using torvadex::BytesToText;
using torvadex::TextToBytes;

constexpr uint8_t kUntouched = 0xEE;

TEST(BytesToText, WritesTwoCharactersPerByteInEachForm) {
  struct Case {
    int form;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {0, "1AF0"},
      {7, "1AF0"},   // any form other than 1 and 2 is hexadecimal
      {-1, "1AF0"},
      {2, "1:?0"},
      {1, std::string{'\x01', '\x0A', '\x0F', '\x00'}},
  };
  const uint8_t in[] = {0x1A, 0xF0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    std::array<char, 6> out;
    out.fill(static_cast<char>(kUntouched));
    BytesToText(out.data(), in, 2, c.form);
    EXPECT_EQ(std::string(out.data(), 4), c.expected);
    // No terminating zero, nothing past the characters.
    EXPECT_EQ(static_cast<uint8_t>(out[4]), kUntouched);
    EXPECT_EQ(static_cast<uint8_t>(out[5]), kUntouched);
  }
}

TEST(BytesToText, CountOfZeroOrLessWritesNothing) {
  const uint8_t in[] = {0x12};
  for (int count : {0, -1, -1000}) {
    char out = static_cast<char>(kUntouched);
    BytesToText(&out, in, count, 0);
    EXPECT_EQ(static_cast<uint8_t>(out), kUntouched) << count;
  }
}

TEST(TextToBytes, DecodesPairsAndReportsInvalidHexadecimal) {
  struct Case {
    const char* name;
    std::string text;
    int count;
    int form;
    std::vector<uint8_t> expected;
    int result;
  };
  const std::vector<Case> cases = {
      {"uppercase hex", "1A2B", 4, 0, {0x1A, 0x2B}, 1},
      {"all digits", "09AF", 4, 0, {0x09, 0xAF}, 1},
      {"odd count ignores the last character", "1A2", 3, 0, {0x1A}, 1},
      {"odd last character is not checked", "1Az", 3, 0, {0x1A}, 1},
      {"count 0", "1A", 0, 0, {}, 1},
      {"count 1", "1A", 1, 0, {}, 1},
      {"negative count", "1A", -5, 0, {}, 1},
      {"lowercase second character", "1a", 2, 0, {0x10}, 0},
      {"invalid first character keeps its low half", "G1", 2, 0, {0x71}, 0},
      // An invalid second character: the low half of the first character, not its hex value.
      {"valid letter then invalid", "AG", 2, 0, {0x10}, 0},
      {"both invalid", "gg", 2, 0, {0x70}, 0},
      {"invalid pair among valid ones", "12zz34", 6, 0, {0x12, 0xA0, 0x34}, 0},
      {"non-ASCII bytes", "\xC3\xA9", 2, 0, {0x30}, 0},
      {"any other form is hexadecimal", "1a", 2, 9, {0x10}, 0},
      {"nibble characters", "1:?0", 4, 2, {0x1A, 0xF0}, 1},
      {"raw nibble values", std::string{'\x01', '\x0A', '\x0F', '\x00'}, 4, 1, {0x1A, 0xF0}, 1},
      // The nibble forms take c1 << 4 and the low half of c2, whatever the characters.
      {"hex text in a nibble form", "1A", 2, 2, {0x11}, 1},
      {"lowercase in a nibble form", "ab", 2, 1, {0x12}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<uint8_t, 8> out;
    out.fill(kUntouched);
    EXPECT_EQ(TextToBytes(out.data(), c.text.data(), c.count, c.form), c.result);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + c.expected.size()), c.expected);
    for (size_t i = c.expected.size(); i < out.size(); ++i) EXPECT_EQ(out[i], kUntouched) << i;
  }
}

// Every byte value survives the hexadecimal and the nibble-character form, and the text of the
// hexadecimal form is what the pad's key texts expect (uppercase).
TEST(TextToBytes, ReversesBytesToTextForEveryByteValue) {
  std::array<uint8_t, 256> all;
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  for (int form : {0, 1, 2}) {
    SCOPED_TRACE(form);
    std::array<char, 512> text;
    BytesToText(text.data(), all.data(), 256, form);
    if (form == 0) {
      EXPECT_EQ(std::string(text.data() + 2 * 0xAB, 2), "AB");
    }
    std::array<uint8_t, 256> back{};
    EXPECT_EQ(TextToBytes(back.data(), text.data(), 512, form), 1);
    EXPECT_EQ(back, all);
  }
}

}  // namespace
