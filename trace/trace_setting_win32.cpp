/*
 * Reads the trace path from the registry through one process-wide cache, so most calls need no
 * registry access. A value that is missing, of another type or unreadable gives an empty path,
 * which means off.
 */
#include <windows.h>

#include <new>
#include <string>

#include "trace/refreshed_setting.h"
#include "trace/trace_setting.h"

namespace torvadex {

namespace {

constexpr wchar_t kPolicyKey[] = L"SOFTWARE\\Policies\\Torvadex";
constexpr wchar_t kTraceFile[] = L"TraceFile";

std::filesystem::path ReadTraceFileValue() {
  DWORD size = 0;
  constexpr DWORD kFlags = RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kPolicyKey, kTraceFile, kFlags, nullptr, nullptr, &size) != ERROR_SUCCESS) {
    return {};
  }
  // size counts bytes, terminator included: an 8-character path reports 18, giving 9 characters
  // plus one spare.
  std::wstring path(size / sizeof(wchar_t) + 1, L'\0');
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kPolicyKey, kTraceFile, kFlags, nullptr, path.data(), &size) != ERROR_SUCCESS) {
    return {};
  }
  // Cuts the terminator and the spare character, which would otherwise become part of the path.
  path.resize(wcsnlen(path.c_str(), path.size()));
  return path;
}

}  // namespace

std::filesystem::path TraceFileSetting() try {
  static RefreshedSetting setting(ReadTraceFileValue);
  return setting.Get();
} catch (const std::bad_alloc&) {
  return {};  // no trace rather than no call
}

}  // namespace torvadex
