/*
 * Turns the command line into a HostOptions value and supplies the texts that answer help and
 * version requests. Parsing starts from the struct's defaults, so arguments it does not recognise
 * leave the host serving with the default policy path.
 */
#include "host/host_options.h"

#include "host/host_version.h"
#include "keys/build_key_store.h"

namespace torvadex::host {

HostOptions ParseHostOptions(std::span<const std::string_view> args) {
  HostOptions options;
  // One pass in which a later match overwrites an earlier one: --help --version ends as kVersion.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help") options.action = HostOptions::Action::kHelp;
    if (args[i] == "--version") options.action = HostOptions::Action::kVersion;
    // The value is consumed here, so --policy --help makes "--help" the file name and the action
    // stays kServe. A --policy in last place has no value and is ignored; without the bound check
    // args[++i] would read past the span.
    if (kTakesPolicyOption && args[i] == "--policy" && i + 1 < args.size()) options.policyFile = args[++i];
  }
  return options;
}

std::string HostHelpText() {
  // Only a test build takes another policy file, so only its help names the option.
  const std::string policyOption =
      kTakesPolicyOption ? std::string("  --policy FILE  read the policy from FILE (root's, writable by nobody else) instead of\n"
                                       "                 ") +
                               kDefaultPolicyFile + " (a test build only)\n"
                         : std::string();
  return std::string("Usage: torvadex-host") + (kTakesPolicyOption ? " [--policy FILE]" : "") +
         "\n"
         "       torvadex-host --help | --version\n"
         "\n"
         "The native messaging host of the Torvadex browser extension: the browser starts it, one\n"
         "process per page object, and speaks to it on standard input and output. It serves only\n"
         "the page origins and COM ports its policy lists: " +
         kDefaultPolicyFile +
         ", or on Windows\n"
         "HKLM\\SOFTWARE\\Policies\\Torvadex.\n"
         "\n" +
         policyOption +
         "  --help         show this text\n"
         "  --version      show the version\n";
}

std::string HostVersionText() { return VersionText("torvadex-host", TORVADEX_HOST_VERSION); }

}  // namespace torvadex::host
