#include <cstdlib>

#include "trace/trace_setting.h"

namespace torvadex {

std::filesystem::path TraceFileSetting() {
  const char* path = std::getenv("TORVADEX_TRACE");
  return path == nullptr ? std::filesystem::path() : std::filesystem::path(path);
}

}  // namespace torvadex
