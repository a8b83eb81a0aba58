#include "base/ascii_case.h"

#include <gtest/gtest.h>

namespace torvadex {
namespace {

// Only A..Z fold: a fold by setting bit 5 would take '[' for '{' and '@' for '`', and a locale's
// fold would take 'É' for 'é'.
TEST(AsciiCase, FoldsTheLettersAToZAndNothingElse) {
  struct Case {
    const char* left;
    const char* right;
    bool equal;
  };
  const Case cases[] = {
      {"HKCR", "hkcr", true},       {"NoRemove", "noremove", true}, {"", "", true},
      {"[", "{", false},            {"@", "`", false},              {"\xc3\x89", "\xc3\xa9", false},
      {"ForceRemove", "ForceRemov", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualsIgnoringCase(c.left, c.right), c.equal) << c.left << " / " << c.right;
    const std::wstring left(c.left, c.left + std::char_traits<char>::length(c.left));
    const std::wstring right(c.right, c.right + std::char_traits<char>::length(c.right));
    EXPECT_EQ(EqualsIgnoringCase(left, right), c.equal) << c.left << " / " << c.right << " (wide)";
  }
  EXPECT_FALSE(EqualsIgnoringCase(std::wstring_view(L"\u00c9"), std::wstring_view(L"\u00e9")));
  EXPECT_EQ(AsciiLowered("HTTPS://Bank.EXAMPLE/\xc3\x89"), "https://bank.example/\xc3\x89");
}

}  // namespace
}  // namespace torvadex
