#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "host/host_options.h"
#include "keys/build_key_store.h"

// The host's command line: what browsers add is ignored; the administrator's options work.
namespace torvadex::host {
namespace {

// An extension's address or a manifest path still leads to kServe, and a --policy with no value
// after it keeps the default file.
TEST(HostOptions, BrowsersArgumentsAreIgnored) {
  const struct {
    std::vector<std::string_view> args;
    HostOptions::Action action;
    std::string policyFile;
  } cases[] = {
      {{"chrome-extension://pjongbobbldjdeoaelgobklfogjhikbh/"}, HostOptions::Action::kServe, kDefaultPolicyFile},
      {{"chrome-extension://pjongbobbldjdeoaelgobklfogjhikbh/", "--parent-window=0"}, HostOptions::Action::kServe,
       kDefaultPolicyFile},
      {{"/usr/lib/mozilla/native-messaging-hosts/com.torvadex.host.json", "torvadex@torvadex.example"},
       HostOptions::Action::kServe, kDefaultPolicyFile},
      // Only a test build takes another policy file; one that ships reads the default whatever.
      {{"--policy", "/tmp/p.json", "chrome-extension://x/"}, HostOptions::Action::kServe,
       kTakesPolicyOption ? "/tmp/p.json" : kDefaultPolicyFile},
      {{"--policy"}, HostOptions::Action::kServe, kDefaultPolicyFile},
      {{"--help"}, HostOptions::Action::kHelp, kDefaultPolicyFile},
      {{"--version"}, HostOptions::Action::kVersion, kDefaultPolicyFile},
  };
  for (const auto& c : cases) {
    const HostOptions options = ParseHostOptions(c.args);
    // The label is the first argument alone, so both rows that begin with --policy print the same
    // one.
    EXPECT_EQ(options.action, c.action) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(options.policyFile, c.policyFile) << (c.args.empty() ? "" : c.args[0]);
  }
  // Holds both ways: the help must leave the option out where the build ignores it.
  EXPECT_EQ(HostHelpText().find("--policy FILE") != std::string::npos, kTakesPolicyOption);
  EXPECT_NE(HostHelpText().find(kDefaultPolicyFile), std::string::npos);
  // A find at position 0 makes this a prefix check, leaving the version itself open.
  EXPECT_EQ(HostVersionText().rfind("torvadex-host ", 0), 0u);
}

// A build for tests says so after its version, and what that means on the next line.
TEST(HostOptions, VersionSaysWhetherTheBuildHoldsTheTestKeys) {
  const std::string text = HostVersionText();
  const std::string firstLine = text.substr(0, text.find('\n'));
  EXPECT_EQ(firstLine.ends_with("-testkeys"), kTestKeysBuild) << text;
  EXPECT_EQ(text.find("\ntest keys: holds the public PIN pad keys") != std::string::npos, kTestKeysBuild) << text;
}

}  // namespace
}  // namespace torvadex::host
