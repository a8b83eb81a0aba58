/*
 * Feeds literal JSON texts to the two readers of one policy file, ParsePolicy for sites and port
 * numbers and ParseComPortDevices for device paths, and checks what each accepts. Either result
 * tests false when the text is refused, which keeps a missing key (valid) apart from a key of the
 * wrong shape (refused). The last test hands parsed results to PermitsOrigin as they are, so a
 * refused file needs no separate handling by its caller.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/policy.h"

namespace torvadex::host {
namespace {

TEST(ParsePolicy, ReadsSitesAndPorts) {
  // 0, 40000 and 18446744073709551615 are dropped one by one and the policy stays valid, whereas
  // 1.5 or "1" in the same list refuses the whole text.
  const auto policy = ParsePolicy(R"({"AllowedSites": ["https://bank.example", "https://*.branch.example"],
                                      "AllowedComPorts": [1, 3, 0, 40000, 18446744073709551615]})");
  ASSERT_TRUE(policy);
  EXPECT_EQ(policy->allowedSites, (std::vector<std::string>{"https://bank.example", "https://*.branch.example"}));
  ASSERT_TRUE(policy->allowedComPorts);
  // Numbers no COM port has allow nothing, past 64 bits too (never wrapped to one that is).
  EXPECT_EQ(*policy->allowedComPorts, (std::vector<int>{1, 3}));
  EXPECT_TRUE(policy->PermitsComPort(3));
  EXPECT_FALSE(policy->PermitsComPort(2));
}

TEST(ParsePolicy, WithoutAPortListEveryPortIsAllowed) {
  const auto policy = ParsePolicy(R"({"AllowedSites": ["https://bank.example"]})");
  ASSERT_TRUE(policy);
  EXPECT_FALSE(policy->allowedComPorts);
  EXPECT_TRUE(policy->PermitsComPort(7));
  // An empty list is present and names no port, so even port 1 is refused; code that treated it
  // like the absent list above would turn a ban into permission.
  const auto none = ParsePolicy(R"({"AllowedComPorts": []})");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->PermitsComPort(1));
  EXPECT_EQ(none->allowedSites, std::vector<std::string>{});
}

TEST(ParsePolicy, RefusesWhatIsNotSuchAnObject) {
  for (const char* text : {"", "[]", "\"x\"", "{", R"({"AllowedSites": "https://bank.example"})",
                           R"({"AllowedSites": [1]})", R"({"AllowedComPorts": "1,2"})", R"({"AllowedComPorts": [1.5]})",
                           R"({"AllowedComPorts": ["1"]})"}) {
    EXPECT_FALSE(ParsePolicy(text)) << text;
  }
}

TEST(ParseComPortDevices, ReadsTheDeployersMapping) {
  // All the digits after COM count: COM12 maps as 12, not as 1.
  EXPECT_EQ(ParseComPortDevices(R"({"ComPortDevices": {"COM3": "/dev/ttyUSB0", "COM12": "/dev/serial/by-id/pad"}})"),
            (ComPortDevices{{12, "/dev/serial/by-id/pad"}, {3, "/dev/ttyUSB0"}}));
  // A file without the mapping gives an empty one rather than a refusal, so a policy of sites
  // alone stays usable.
  EXPECT_EQ(ParseComPortDevices(R"({"AllowedSites": []})"), ComPortDevices{});
  for (const char* text : {"[]", R"({"ComPortDevices": ["/dev/ttyUSB0"]})", R"({"ComPortDevices": {"3": "/dev/ttyUSB0"}})",
                           R"({"ComPortDevices": {"COM0": "/dev/ttyUSB0"}})", R"({"ComPortDevices": {"com3": "/dev/ttyUSB0"}})",
                           R"({"ComPortDevices": {"COM3": "ttyUSB0"}})", R"({"ComPortDevices": {"COM3": ""}})",
                           R"({"ComPortDevices": {"COM3": 1}})",
                           // The driver would read the path up to the zero: another device.
                           R"({"ComPortDevices": {"COM3": "/dev/ttyUSB0\u0000junk"}})",
                           R"({"ComPortDevices": {"COM3": "/dev/ttyUSB0\u0000"}})"}) {
    EXPECT_FALSE(ParseComPortDevices(text)) << text;
  }
}

// The parser would read up to a zero byte and take what comes before it for the whole file.
TEST(PolicyText, AZeroByteAnywhereMakesItNoPolicy) {
  using namespace std::string_literals;
  // The s suffix keeps the text a std::string of full length, so the zero byte and what follows
  // reach the parsers. ParseComPortDevices must refuse the first text too, although without its
  // tail that would give an empty mapping.
  for (const std::string& text : {R"({"AllowedSites": ["https://bank.example"]})"s + '\0' + "junk",
                                  R"({"ComPortDevices": {"COM3": "/dev/ttyUSB0"}})"s + '\0',
                                  R"({"AllowedSites": ["https://bank.ex)"s + '\0' + R"(ample"]})"}) {
    EXPECT_FALSE(ParsePolicy(text)) << text.size();
    EXPECT_FALSE(ParseComPortDevices(text)) << text.size();
  }
}

// The browser reports the origin; the site lock's rules decide, and without a site list no page
// is allowed.
TEST(PermitsOrigin, OnlyPagesOnTheSiteList) {
  const auto policy = ParsePolicy(R"({"AllowedSites": ["https://bank.example", "https://*.branch.example"]})");
  EXPECT_TRUE(PermitsOrigin(policy, "https://bank.example"));
  EXPECT_TRUE(PermitsOrigin(policy, "https://north.branch.example"));
  // Each is a near miss: evilbank.example ends in a listed host, and the wildcard entry itself
  // would pass a plain string comparison with the list.
  for (const char* origin : {"https://bank.example.evil.test", "https://evilbank.example", "http://bank.example",
                             "https://bank.example:8443", "https://user@bank.example", "https://*.branch.example",
                             "null", ""}) {
    EXPECT_FALSE(PermitsOrigin(policy, origin)) << origin;
  }
  // Absence works the other way round from ports: no port list allows every port, no site list
  // allows no page.
  EXPECT_FALSE(PermitsOrigin(ParsePolicy(R"({"AllowedComPorts": [1]})"), "https://bank.example"));
  EXPECT_FALSE(PermitsOrigin(std::nullopt, "https://bank.example"));
}

}  // namespace
}  // namespace torvadex::host
