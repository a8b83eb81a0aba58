/*
 * Hands the problem, ended by a line break, to the debugger's output.
 */
#include <windows.h>

#include "trace/trace_problem.h"

namespace torvadex {

void ReportTraceProblem(const std::string& text) { OutputDebugStringA((text + "\n").c_str()); }

}  // namespace torvadex
