#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace torvadex {

// The support trace's file grows to at most kTraceFileLimit bytes; the text that would take it
// past the limit first moves the file to "<name>.old" (replacing an older one), so the two hold
// the latest calls and never more than twice the limit.
inline constexpr uintmax_t kTraceFileLimit = 1024 * 1024;

// Appends text to the file, making its folder when it is missing. A trace that can't be written is
// dropped (the call it records goes on), and said once per process (trace_problem.h).
void AppendToTraceFile(const std::filesystem::path& file, std::string_view text, uintmax_t limit = kTraceFileLimit);

}  // namespace torvadex
