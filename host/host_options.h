#pragma once

#include <span>
#include <string>
#include <string_view>

namespace torvadex::host {

inline constexpr char kDefaultPolicyFile[] = "/etc/torvadex/policy.json";

struct HostOptions {
  enum class Action { kServe, kHelp, kVersion };
  Action action = Action::kServe;
  std::string policyFile = kDefaultPolicyFile;
};

// Whether "--policy <file>" is taken: only by a build for the tests (TORVADEX_TEST_BUILD), never
// by one that ships, whose policy is always kDefaultPolicyFile (natively) or the registry.
inline constexpr bool kTakesPolicyOption = TORVADEX_POLICY_OPTION;

// The host's command line. The browser starts it with the caller's origin
// (chrome-extension://<id>/) or, for Firefox, the manifest's path and the extension's id, and on
// Windows --parent-window=<handle>; all of those are ignored. In a test build only the host's
// manifest can add "--policy <file>", through a wrapper it names as the host, so the policy's
// place is the business of whoever can write the manifest folders, never of a page or the
// extension. Natively the file must still be root's (see policy_source.h); on Windows the
// registry is the only source. --help and --version are for the administrator at a shell.
HostOptions ParseHostOptions(std::span<const std::string_view> args);

std::string HostHelpText();
std::string HostVersionText();

}  // namespace torvadex::host
