/*
 * Joins program, version and the build's suffix into one line; the notice gets its own line unless
 * it is empty.
 */
#include <string_view>

#include "keys/build_key_store.h"

namespace torvadex {

std::string VersionText(std::string_view program, std::string_view version) {
  constexpr std::string_view kNotice = TORVADEX_BUILD_NOTICE;
  std::string text = std::string(program) + " " + std::string(version) + TORVADEX_BUILD_SUFFIX + "\n";
  if (!kNotice.empty()) text += std::string(kNotice) + "\n";
  return text;
}

}  // namespace torvadex
