#pragma once

#include <string>

namespace torvadex {

// Tells whoever looks after the terminal that the trace they switched on is not being written:
// natively on standard error (the browser keeps its host's), on Windows to the debugger's output
// (the control runs inside the browser or a script host, which has no console to write to).
void ReportTraceProblem(const std::string& text);

}  // namespace torvadex
