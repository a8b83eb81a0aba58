/*
 * Checks how the site policy reads its COM port list and decides on callers and ports. The parser
 * tests compare text with the numbers that come out, the caller tests run one table through
 * PermitsCaller with a named test per row, and the last test asks PermitsComPort directly. An
 * absent list is expected to restrict nothing, while a present but empty one refuses the page or
 * port tried.
 */
#include "sitelock/site_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace torvadex {
namespace {

TEST(ParseComPortList, NumbersBetweenSeparators) {
  EXPECT_EQ(ParseComPortList("3"), (std::vector<int>{3}));
  EXPECT_EQ(ParseComPortList("3,5;7 9\t11\r\n12"), (std::vector<int>{3, 5, 7, 9, 11, 12}));
  EXPECT_EQ(ParseComPortList(" , 4 ,, "), (std::vector<int>{4}));
  EXPECT_EQ(ParseComPortList("1 32767"), (std::vector<int>{1, 32767}));
}

TEST(ParseComPortList, EntriesThatAreNoPortNumberAllowNothing) {
  EXPECT_EQ(ParseComPortList(""), std::vector<int>{});
  // Entries are judged whole: 5x does not count as 5, and a sign rules out +4 as well as -1. 32768
  // is one past the highest number taken. The 6 shows that bad entries are dropped without ending
  // the parse.
  EXPECT_EQ(ParseComPortList("COM3 0 -1 +4 32768 5x 99999999999 6"), (std::vector<int>{6}));
}

const PageOrigin kBank{"https", "bank.example", std::nullopt};
const PageOrigin kEvil{"https", "evil.test", std::nullopt};

struct CallerCase {
  const char* name;
  std::optional<std::vector<std::string>> sites;
  bool untrustedCaller;
  std::optional<PageOrigin> page;
  bool permitted;
};

void PrintTo(const CallerCase& c, std::ostream* out) { *out << c.name; }

const std::vector<std::string> kBankOnly{"https://bank.example"};

// With a list, an untrusted caller needs a known page that is on it; a caller that is not
// untrusted passes whatever the page.
const CallerCase kCallerCases[] = {
    {"no_site_list_browser_any_page", std::nullopt, true, kEvil, true},
    {"no_site_list_browser_no_page", std::nullopt, true, std::nullopt, true},
    {"listed_page", kBankOnly, true, kBank, true},
    {"unlisted_page", kBankOnly, true, kEvil, false},
    {"no_page_known", kBankOnly, true, std::nullopt, false},
    {"empty_list", std::vector<std::string>{}, true, kBank, false},
    {"local_host_no_page", kBankOnly, false, std::nullopt, true},
    {"local_host_unlisted_page", kBankOnly, false, kEvil, true},
};

class CallerTest : public ::testing::TestWithParam<CallerCase> {};

TEST_P(CallerTest, Decides) {
  const CallerCase& c = GetParam();
  const SitePolicy policy{c.sites, std::nullopt};
  EXPECT_EQ(policy.PermitsCaller(c.untrustedCaller, c.page), c.permitted);
}

INSTANTIATE_TEST_SUITE_P(Policy, CallerTest, ::testing::ValuesIn(kCallerCases),
                         [](const ::testing::TestParamInfo<CallerCase>& info) { return info.param.name; });

TEST(SitePolicy, ComPortsOnlyFromTheListWhenThereIsOne) {
  EXPECT_TRUE(SitePolicy{}.PermitsComPort(7));
  EXPECT_TRUE(SitePolicy{}.PermitsComPort(-1));
  const SitePolicy listed{std::nullopt, std::vector<int>{3, 5}};
  EXPECT_TRUE(listed.PermitsComPort(3));
  EXPECT_TRUE(listed.PermitsComPort(5));
  EXPECT_FALSE(listed.PermitsComPort(4));
  EXPECT_FALSE(listed.PermitsComPort(0));
  // The extra parentheses keep the commas inside the braces from splitting the macro's argument.
  EXPECT_FALSE((SitePolicy{std::nullopt, std::vector<int>{}}.PermitsComPort(3)));
}

}  // namespace
}  // namespace torvadex
