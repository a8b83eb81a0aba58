#pragma once

#include <filesystem>

namespace torvadex {

// Where the support trace goes; empty while it is off, as it is unless a deployer switches it
// on. Windows: the REG_SZ value TraceFile under HKLM\SOFTWARE\Policies\Torvadex (the 64-bit
// view, like the site lock's policy, which only administrators can write). Elsewhere: the
// environment variable TORVADEX_TRACE. Read at every call, so switching it takes no restart.
// Empty too when the memory to read it is lacking.
std::filesystem::path TraceFileSetting();

}  // namespace torvadex
