/*
 * Tables of rules and page origins pin down which pages a site rule lets through and which texts
 * read as an origin at all. A rule names either one origin or, with a leading "*.", the subdomains
 * of a host, and a text of another shape matches nothing. Scheme, host and port must all agree,
 * where letter case is ignored and a missing port stands for the scheme's default. The list check
 * builds on single rules, and the parser is tested apart, since it takes the exact form but
 * refuses the star.
 */
#include "sitelock/origin_match.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace torvadex {
namespace {

// One row of the table, run as a test of its own.
struct MatchCase {
  // Becomes part of the test's name, so it has to be unique in the table and made of letters,
  // digits and underscores only.
  const char* name;
  const char* rule;
  PageOrigin page;
  bool matches;
};

// GoogleTest finds this through the argument's type, so it must stay in the same namespace as
// MatchCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const MatchCase& c, std::ostream* out) { *out << c.name; }

// Leaving out the port means the page names none, which is a different input from naming the
// default: Page("https", "bank.example") has an empty port, not 443.
PageOrigin Page(const char* scheme, const char* host, std::optional<unsigned> port = std::nullopt) {
  return PageOrigin{scheme, host, port};
}

// Ports compare by their effective value: a rule without one matches an https page on 443 but not
// on 8443. An equal port is not enough, as http on 443 fails an https rule. For "*.branch.example"
// the host must end in ".branch.example" with a label before it: teller.branch.example fits, while
// evilbranch.example lacks the dot and ".branch.example" has an empty label. Malformed rules are
// paired with pages that a lenient reading would match, so a row fails if the parser merely skips
// the odd part.
const MatchCase kMatchCases[] = {
    // One origin, exactly.
    {"same_origin", "https://bank.example", Page("https", "bank.example"), true},
    {"trailing_slash_in_rule", "https://bank.example/", Page("https", "bank.example"), true},
    {"scheme_and_host_without_case", "HTTPS://Bank.EXAMPLE", Page("hTTps", "BANK.example"), true},
    {"default_port_explicit_on_page", "https://bank.example", Page("https", "bank.example", 443), true},
    {"default_port_explicit_in_rule", "https://bank.example:443", Page("https", "bank.example"), true},
    {"http_default_port", "http://counter.local", Page("http", "counter.local", 80), true},
    {"chosen_port", "https://bank.example:8443", Page("https", "bank.example", 8443), true},
    {"other_port", "https://bank.example", Page("https", "bank.example", 8443), false},
    {"port_missing_on_page", "https://bank.example:8443", Page("https", "bank.example"), false},
    {"http_for_https", "https://bank.example", Page("http", "bank.example"), false},
    {"https_for_http", "http://bank.example", Page("https", "bank.example"), false},
    {"http_on_port_443", "https://bank.example", Page("http", "bank.example", 443), false},
    {"look_alike_suffix", "https://bank.example", Page("https", "bank.example.evil.test"), false},
    {"look_alike_prefix", "https://bank.example", Page("https", "evilbank.example"), false},
    {"subdomain_of_exact_rule", "https://bank.example", Page("https", "www.bank.example"), false},
    {"parent_of_exact_rule", "https://www.bank.example", Page("https", "bank.example"), false},
    {"no_host", "file://", Page("file", ""), false},
    {"ipv4", "http://10.1.2.3:8080", Page("http", "10.1.2.3", 8080), true},
    {"ipv6", "http://[FE80::1]:8080", Page("http", "fe80::1", 8080), true},
    {"ipv6_other", "http://[fe80::1]", Page("http", "fe80::2"), false},
    {"scheme_without_default_port", "ws-test://device.local", Page("ws-test", "device.local"), true},
    // Subdomains.
    {"subdomain", "https://*.branch.example", Page("https", "teller.branch.example"), true},
    {"deeper_subdomain", "https://*.branch.example", Page("https", "a.teller.branch.example"), true},
    {"subdomain_rule_not_domain_itself", "https://*.branch.example", Page("https", "branch.example"), false},
    {"subdomain_look_alike", "https://*.branch.example", Page("https", "evilbranch.example"), false},
    {"subdomain_suffix_look_alike", "https://*.branch.example", Page("https", "teller.branch.example.evil.test"),
     false},
    {"subdomain_empty_label", "https://*.branch.example", Page("https", ".branch.example"), false},
    {"subdomain_case", "https://*.Branch.Example", Page("https", "TELLER.branch.example"), true},
    {"subdomain_other_scheme", "https://*.branch.example", Page("http", "teller.branch.example"), false},
    {"subdomain_port", "https://*.branch.example:8443", Page("https", "teller.branch.example", 8443), true},
    {"subdomain_default_port_only", "https://*.branch.example", Page("https", "teller.branch.example", 8443),
     false},
    // Rules of any other shape match nothing.
    {"rule_with_path", "https://bank.example/counter", Page("https", "bank.example"), false},
    {"rule_with_user", "https://user@bank.example", Page("https", "bank.example"), false},
    {"rule_with_query", "https://bank.example?x", Page("https", "bank.example"), false},
    {"rule_without_scheme", "bank.example", Page("https", "bank.example"), false},
    {"rule_with_empty_scheme", "://bank.example", Page("", "bank.example"), false},
    {"rule_with_empty_port", "https://bank.example:", Page("https", "bank.example"), false},
    {"rule_with_port_zero", "https://bank.example:0", Page("https", "bank.example", 0), false},
    {"rule_with_port_too_high", "https://bank.example:65536", Page("https", "bank.example", 65536), false},
    {"rule_with_signed_port", "https://bank.example:+443", Page("https", "bank.example"), false},
    {"lone_star", "https://*", Page("https", "bank.example"), false},
    {"star_without_dot", "https://*bank.example", Page("https", "evilbank.example"), false},
    {"star_inside", "https://teller.*.example", Page("https", "teller.branch.example"), false},
    {"star_of_star", "https://*.*.example", Page("https", "a.b.example"), false},
    {"empty_host", "https://", Page("https", ""), false},
    {"rule_with_space", "https://bank.example ", Page("https", "bank.example"), false},
    {"unclosed_ipv6", "http://[fe80::1", Page("http", "fe80::1"), false},
    {"ipv6_with_empty_port", "http://[::1]:", Page("http", "::1"), false},
    {"ipv6_with_empty_port_and_slash", "http://[::1]:/", Page("http", "::1"), false},
    {"brackets_around_a_name", "http://[bad]", Page("http", "bad"), false},
    {"brackets_around_nothing", "http://[]", Page("http", ""), false},
    {"brackets_then_more", "http://[::1]x", Page("http", "::1"), false},
    {"empty_rule", "", Page("https", "bank.example"), false},
};

// Holds no state; it only ties the table's row type to the parameterized test.
class OriginMatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(OriginMatchTest, RuleDecides) {
  const MatchCase& c = GetParam();
  // The message spells out rule and page, since the compared values are only two booleans.
  EXPECT_EQ(OriginMatchesRule(c.page, c.rule), c.matches)
      << "rule '" << c.rule << "', page " << c.page.scheme << "://" << c.page.host << " port "
      << (c.page.port ? std::to_string(*c.page.port) : "none");
}

// Names each test after its row instead of its index, so one row can be picked with a filter and
// keeps its name when rows are added above it.
INSTANTIATE_TEST_SUITE_P(Rules, OriginMatchTest, ::testing::ValuesIn(kMatchCases),
                         [](const ::testing::TestParamInfo<MatchCase>& info) { return info.param.name; });

TEST(OriginMatchesAnyRule, AnyRuleOfTheListWillDo) {
  // The first entry is no valid rule and must not end the search, because the matches come from
  // the second and third.
  const std::vector<std::string> rules{"not a rule", "https://bank.example", "https://*.branch.example"};
  EXPECT_TRUE(OriginMatchesAnyRule(Page("https", "bank.example"), rules));
  EXPECT_TRUE(OriginMatchesAnyRule(Page("https", "teller.branch.example"), rules));
  EXPECT_FALSE(OriginMatchesAnyRule(Page("https", "evil.test"), rules));
  // An empty list lets no page through; it does not mean that there is no restriction.
  EXPECT_FALSE(OriginMatchesAnyRule(Page("https", "bank.example"), {}));
}

// A page's origin as a browser reports it reads as an exact rule does; nothing else is one.
TEST(ParseOrigin, ReadsTheOriginFormOnly) {
  // Scheme and host come out in lower case, and an IPv6 host loses its brackets. The port stays as
  // written: 443 is kept and not folded into "none", so the default is applied when matching, not
  // when parsing.
  const struct {
    const char* text;
    const char* scheme;
    const char* host;
    std::optional<unsigned> port;
  } origins[] = {
      {"https://bank.example", "https", "bank.example", std::nullopt},
      {"HTTPS://Bank.EXAMPLE:443", "https", "bank.example", 443},
      {"http://127.0.0.1:8765/", "http", "127.0.0.1", 8765},
      {"http://[::1]:8080", "http", "::1", 8080},
  };
  for (const auto& c : origins) {
    const std::optional<PageOrigin> origin = ParseOrigin(c.text);
    // Has to be an ASSERT, because the lines below dereference the result.
    ASSERT_TRUE(origin) << c.text;
    EXPECT_EQ(origin->scheme, c.scheme) << c.text;
    EXPECT_EQ(origin->host, c.host) << c.text;
    EXPECT_EQ(origin->port, c.port) << c.text;
  }
  // Several of these are one step away from a valid origin: a single trailing slash is accepted
  // above but two are not, and 65536 is one more than the highest port. "null" is what browsers
  // send for a page with an opaque origin. The star form is valid in a rule, yet no page can claim
  // it as its own origin.
  for (const char* text : {"", "null", "bank.example", "https://", "https://user@bank.example",
                           "https://user:pw@bank.example", "https://bank.example/path", "https://bank.example?q",
                           "https://bank.example#f", "https://bank.example:", "https://bank.example:0",
                           "https://bank.example:65536", "https://bank%2Eexample", "https://bank.example\\evil",
                           "file:///etc/passwd", "https://*.bank.example", "https://bank.example//", "http://[::1]:",
                           "http://[bad]", "http://[bad]:80"}) {
    EXPECT_FALSE(ParseOrigin(text)) << text;
  }
}

}  // namespace
}  // namespace torvadex
