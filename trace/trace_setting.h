#pragma once

#include <filesystem>

namespace torvadex {

// Where the support trace goes; empty while it is off, as it is unless a deployer switches it
// on. Windows: the REG_SZ value TraceFile under HKLM\SOFTWARE\Policies\Torvadex (the 64-bit
// view, like the site lock's policy, which only administrators can write). Elsewhere: the
// environment variable TORVADEX_TRACE. Switching it takes no restart: the registry value is read
// again when a second has passed since the last read (reading it at every call would cost each
// method a server round trip under Wine), so a change is seen by the calls a second later; the
// environment is read at every call. Empty too when the memory to read it is lacking.
std::filesystem::path TraceFileSetting();

}  // namespace torvadex
