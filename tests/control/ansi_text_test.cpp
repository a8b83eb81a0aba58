#include "control/ansi_text.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/control/control_test_support.h"

namespace torvadex::testing {
namespace {

class AnsiTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (GetACP() != 1252) GTEST_SKIP() << "expectations are for ANSI code page 1252, not " << GetACP();
  }
};

TEST_F(AnsiTextTest, AutomationTextBecomesAnsi) {
  const struct {
    const char* what;
    std::wstring text;
    std::string bytes;
  } cases[] = {
      {"digits", L"0123456789", "0123456789"},
      {"empty", L"", ""},
      {"Latin-1 letter", L"\u00e9t\u00e9", "\xe9t\xe9"},
      {"code page 1252 euro sign", L"\u20ac", "\x80"},
      {"characters the code page lacks", L"\u4e2d\u6587", "??"},
  };
  for (const auto& c : cases) {
    AnsiText copy;
    ASSERT_EQ(copy.Assign(c.text), S_OK) << c.what;
    EXPECT_EQ(std::string(copy.Get()), c.bytes) << c.what;
  }
}

TEST_F(AnsiTextTest, EmptyTextGivesAnEmptyCopy) {
  AnsiText copy;
  ASSERT_EQ(copy.Assign(L"left over"), S_OK);
  ASSERT_EQ(copy.Assign({}), S_OK);
  ASSERT_NE(copy.Get(), nullptr);
  EXPECT_STREQ(copy.Get(), "");
}

// The zero-terminated copy would end at the NUL: the text is refused, not cut, and nothing of it
// or of the copy before it is left.
TEST_F(AnsiTextTest, TextHoldingANulIsRefused) {
  for (const std::wstring& text : {std::wstring(L"12\0" L"34", 5), std::wstring(L"\0", 1), std::wstring(L"\u00e9\0", 2)}) {
    AnsiText copy;
    ASSERT_EQ(copy.Assign(L"left over"), S_OK);
    EXPECT_EQ(copy.Assign(text), E_INVALIDARG);
    EXPECT_STREQ(copy.Get(), "");
  }
  SecretText device;
  EXPECT_FALSE(AnsiCodec().toDevice(std::string_view("AB\0CD", 5), device)) << "the codec refuses it as well";
}

TEST_F(AnsiTextTest, LongTextIsCopiedWhole) {
  std::wstring text(200000, L'\u00e9');
  text.back() = L'Z';
  AnsiText copy;
  ASSERT_EQ(copy.Assign(text), S_OK);
  const std::string bytes(copy.Get());
  ASSERT_EQ(bytes.size(), text.size());
  EXPECT_EQ(bytes.front(), '\xe9');
  EXPECT_EQ(bytes.back(), 'Z');
}

TEST_F(AnsiTextTest, AnsiBecomesAutomationText) {
  const struct {
    const char* bytes;
    std::wstring text;
  } cases[] = {
      {"", L""},
      {"0123456789ABCDEF", L"0123456789ABCDEF"},
      {"\xe9=\x80", L"\u00e9=\u20ac"},
  };
  for (const auto& c : cases) {
    UniqueBstr text = AnsiToBstr(c.bytes);
    ASSERT_TRUE(text) << "an empty text is an empty string, not a missing one";
    EXPECT_EQ(Characters(text.get()), c.text);
  }
}

// The object keeps UTF-8; the devices get and give the code page's bytes, and what the code
// page lacks becomes its default character on the way to a device.
TEST_F(AnsiTextTest, CodecTurnsTheObjectsTextsIntoDeviceTextsAndBack) {
  const core::TextCodec codec = AnsiCodec();
  const struct {
    const char* stored;
    const char* device;
    const char* readBack;
  } cases[] = {
      {"", "", ""},
      {"6222=2512", "6222=2512", "6222=2512"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xe9 \x80", "caf\xc3\xa9 \xe2\x82\xac"},
      {"A\xe4\xb8\xad" "B", "A?B", "A?B"},
  };
  for (const auto& c : cases) {
    SecretText device;
    ASSERT_TRUE(codec.toDevice(c.stored, device)) << c.stored;
    EXPECT_EQ(device.View(), c.device) << c.stored;
    SecretText text;
    ASSERT_TRUE(codec.fromDevice(device.View(), text)) << c.stored;
    EXPECT_EQ(text.View(), c.readBack) << c.stored;
  }
}

}  // namespace
}  // namespace torvadex::testing
