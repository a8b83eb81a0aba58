#include <cstdlib>
#include <new>

#include "trace/trace_setting.h"

namespace torvadex {

std::filesystem::path TraceFileSetting() try {
  const char* path = std::getenv("TORVADEX_TRACE");
  return path == nullptr ? std::filesystem::path() : std::filesystem::path(path);
} catch (const std::bad_alloc&) {
  return {};  // no trace rather than no call
}

}  // namespace torvadex
