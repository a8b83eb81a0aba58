#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/rounds.h"

namespace torvadex::bench {

inline double WallSeconds() {
  LARGE_INTEGER frequency;
  LARGE_INTEGER now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The CPU time that Linux has given a task, from the first field of its schedstat (nanoseconds).
// Under Wine a Windows program reaches the Unix /proc through drive Z:.
inline double TaskCpuSeconds(const std::string& schedstat) {
  std::FILE* file = std::fopen(schedstat.c_str(), "r");
  if (file == nullptr) return 0;
  unsigned long long ns = 0;
  if (std::fscanf(file, "%llu", &ns) != 1) ns = 0;
  std::fclose(file);
  return static_cast<double>(ns) / 1e9;
}

// CPU seconds of every thread of this process and, when its process id is known, of the Wine
// server that does the comm calls' work on their behalf. Windows' own process times have a
// 10 ms grain under Wine and leave the server out.
inline double ProcessCpuSeconds(unsigned long serverPid = 0) {
  double total = 0;
  WIN32_FIND_DATAA task;
  HANDLE tasks = FindFirstFileA("Z:\\proc\\self\\task\\*", &task);
  if (tasks != INVALID_HANDLE_VALUE) {
    do {
      if (task.cFileName[0] == '.') continue;
      total += TaskCpuSeconds(std::string("Z:\\proc\\self\\task\\") + task.cFileName + "\\schedstat");
    } while (FindNextFileA(tasks, &task));
    FindClose(tasks);
  }
  if (serverPid != 0) total += TaskCpuSeconds("Z:\\proc\\" + std::to_string(serverPid) + "\\schedstat");
  return total;
}

// Wall and CPU seconds of one run of a piece of work.
struct Cost {
  double wall;
  double cpu;
};

template <typename Work>
Cost Measure(Work&& work, unsigned long serverPid = 0) {
  const double wall = WallSeconds();
  const double cpu = ProcessCpuSeconds(serverPid);
  work();
  return {WallSeconds() - wall, ProcessCpuSeconds(serverPid) - cpu};
}

}  // namespace torvadex::bench
