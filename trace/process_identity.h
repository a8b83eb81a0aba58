#pragma once

#include <string>

namespace torvadex {

// The program the component runs in and its bitness ("cscript.exe 32-bit"), so that support can
// tell which registration and which policy view a refused call met.
std::string ProcessIdentity();

}  // namespace torvadex
