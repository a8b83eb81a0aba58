/*
 * Checks how text becomes a scheme, host and port, and how that triple is matched against a list
 * of rules. Pages go through ParseOrigin first and reach OriginAllowed already normalised, while
 * the rules are handed over as plain text and are read during the match. A rule that can't be read
 * therefore shows up as no match, not as an error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/origin_rule.h"

namespace torvadex::host {
namespace {

TEST(ParseOrigin, NormalisesSchemeHostAndPort) {
  const struct {
    const char* text;
    Origin origin;
  } cases[] = {
      {"https://bank.example", {"https", "bank.example", 443}},
      {"HTTPS://Bank.EXAMPLE:443", {"https", "bank.example", 443}},
      {"http://127.0.0.1:8765", {"http", "127.0.0.1", 8765}},
      {"http://counter.bank.example/", {"http", "counter.bank.example", 80}},
      {"http://[::1]:8080", {"http", "[::1]", 8080}},
      {"http://[::1]", {"http", "[::1]", 80}},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseOrigin(c.text);
    // Leaves the test on failure, because the next line dereferences the optional.
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(*parsed, c.origin) << c.text;
  }
}

// Ports 0 and 65536 lie just outside the valid range, and a colon without digits does not fall
// back to the default port. The wildcard form is legal in a rule but refused here, so a page can't
// present a pattern as its origin.
TEST(ParseOrigin, RefusesWhatIsNoHttpOrigin) {
  for (const char* text : {"", "null", "bank.example", "https://", "https://user@bank.example",
                           "https://user:pw@bank.example", "https://bank.example/path", "https://bank.example?q",
                           "https://bank.example#f", "https://bank.example:", "https://bank.example:0",
                           "https://bank.example:65536", "https://bank.example:8a", "https://bank..example",
                           "https://.bank.example", "https://bank%2Eexample", "https://bank.example\\evil",
                           "ftp://bank.example", "chrome-extension://abcdefghijklmnop", "file:///etc/passwd",
                           "https://*.bank.example", "https://bank.example//"}) {
    EXPECT_FALSE(ParseOrigin(text)) << text;
  }
}

TEST(OriginAllowed, MatchesTheRulesOfTheList) {
  // The wildcard stands for one or more labels before ".branch.example", dot included:
  // evilbranch.example ends in "branch.example" but lacks the dot. A rule without a port means its
  // scheme's default, which is why :444 fails.
  const std::vector<std::string> rules = {"https://bank.example", "http://127.0.0.1:8765",
                                          "https://*.branch.example", "https://teller.example:8443/"};
  const struct {
    const char* page;
    bool allowed;
  } cases[] = {
      {"https://bank.example", true},
      {"https://BANK.example:443", true},
      {"https://bank.example:8443", false},         // another port
      {"http://bank.example", false},               // http in place of https
      {"https://bank.example.evil.test", false},    // look-alike suffix
      {"https://evilbank.example", false},          // look-alike prefix
      {"https://sub.bank.example", false},          // an exact rule allows no subdomain
      {"http://127.0.0.1:8765", true},
      {"http://127.0.0.1:8766", false},
      {"http://localhost:8765", false},
      {"https://north.branch.example", true},
      {"https://a.north.branch.example", true},
      {"https://branch.example", false},            // the domain itself is no subdomain
      {"https://evilbranch.example", false},
      {"https://north.branch.example:444", false},
      {"http://north.branch.example", false},
      {"https://teller.example:8443", true},
      {"https://teller.example", false},
  };
  for (const auto& c : cases) {
    const auto origin = ParseOrigin(c.page);
    ASSERT_TRUE(origin) << c.page;
    EXPECT_EQ(OriginAllowed(*origin, rules), c.allowed) << c.page;
  }
}

TEST(OriginAllowed, MalformedRulesMatchNothing) {
  const auto origin = ParseOrigin("https://bank.example");
  ASSERT_TRUE(origin);
  for (const char* rule : {"bank.example", "https://bank.example/app", "https://user@bank.example", "https://*bank.example",
                           "https://*.", "*://bank.example", "https://bank.example:", "https://b*.example", ""}) {
    EXPECT_FALSE(OriginAllowed(*origin, std::vector<std::string>{rule})) << rule;
  }
  // No rules means no page is allowed, not that there is no restriction.
  EXPECT_FALSE(OriginAllowed(*origin, std::vector<std::string>{}));
}

}  // namespace
}  // namespace torvadex::host
