#include "host/host_options.h"

namespace torvadex::host {

HostOptions ParseHostOptions(std::span<const std::string_view> args) {
  HostOptions options;
  if (!kTakesPolicyOption) return options;
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--policy") options.policyFile = args[++i];
  }
  return options;
}

}  // namespace torvadex::host
