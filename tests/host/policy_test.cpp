#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/policy.h"

namespace torvadex::host {
namespace {

TEST(ParsePolicy, ReadsSitesAndPorts) {
  const auto policy = ParsePolicy(R"({"AllowedSites": ["https://bank.example", "https://*.branch.example"],
                                      "AllowedComPorts": [1, 3, 0, 40000]})");
  ASSERT_TRUE(policy);
  EXPECT_EQ(policy->allowedSites, (std::vector<std::string>{"https://bank.example", "https://*.branch.example"}));
  ASSERT_TRUE(policy->allowedComPorts);
  EXPECT_EQ(*policy->allowedComPorts, (std::vector<int>{1, 3}));  // numbers no COM port has allow nothing
  EXPECT_TRUE(policy->PermitsComPort(3));
  EXPECT_FALSE(policy->PermitsComPort(2));
}

TEST(ParsePolicy, WithoutAPortListEveryPortIsAllowed) {
  const auto policy = ParsePolicy(R"({"AllowedSites": ["https://bank.example"]})");
  ASSERT_TRUE(policy);
  EXPECT_FALSE(policy->allowedComPorts);
  EXPECT_TRUE(policy->PermitsComPort(7));
  const auto none = ParsePolicy(R"({"AllowedComPorts": []})");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->PermitsComPort(1));
  EXPECT_TRUE(none->allowedSites.empty());
}

TEST(ParsePolicy, RefusesWhatIsNotSuchAnObject) {
  for (const char* text : {"", "[]", "\"x\"", "{", R"({"AllowedSites": "https://bank.example"})",
                           R"({"AllowedSites": [1]})", R"({"AllowedComPorts": "1,2"})", R"({"AllowedComPorts": [1.5]})",
                           R"({"AllowedComPorts": ["1"]})"}) {
    EXPECT_FALSE(ParsePolicy(text)) << text;
  }
}

TEST(ParseComPortList, TakesNumbersBetweenSeparators) {
  EXPECT_EQ(ParseComPortList("3, 5;7 9"), (std::vector<int>{3, 5, 7, 9}));
  EXPECT_EQ(ParseComPortList("1,,x,0,-2,32768,32767,4a"), (std::vector<int>{1, 32767}));
  EXPECT_TRUE(ParseComPortList("").empty());
}

}  // namespace
}  // namespace torvadex::host
