#pragma once

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace torvadex::bench {

// Ends the benchmark at a failed call, naming it: a figure made of failures would flatter.
inline void Check(HRESULT result, const char* what) {
  if (SUCCEEDED(result)) return;
  std::fprintf(stderr, "%s failed: 0x%08lX\n", what, static_cast<unsigned long>(result));
  std::exit(1);
}

}  // namespace torvadex::bench
