/*
 * Writes the problem and a line break to standard error.
 */
#include <cstdio>

#include "trace/trace_problem.h"

namespace torvadex {

void ReportTraceProblem(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

}  // namespace torvadex
