#include <windows.h>

#include <string>
#include <vector>

#include "host/policy_source.h"

namespace torvadex::host {
namespace {

constexpr wchar_t kPolicyKey[] = L"SOFTWARE\\Policies\\Torvadex";
// One location for 32-bit and 64-bit hosts alike, whatever the process's registry view.
constexpr DWORD kSharedView = RRF_SUBKEY_WOW6464KEY;

// The value's strings: each string of a REG_MULTI_SZ, or the one of a REG_SZ. nullopt when the
// value is not there.
std::optional<std::vector<std::wstring>> ReadStrings(const wchar_t* name) {
  DWORD type = 0;
  DWORD bytes = 0;
  const DWORD accepted = RRF_RT_REG_MULTI_SZ | RRF_RT_REG_SZ | kSharedView;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kPolicyKey, name, accepted, &type, nullptr, &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::vector<wchar_t> data(bytes / sizeof(wchar_t) + 2, L'\0');
  bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kPolicyKey, name, accepted, &type, data.data(), &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::vector<std::wstring> strings;
  for (const wchar_t* entry = data.data(); *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    strings.emplace_back(entry);
    if (type == REG_SZ) break;
  }
  return strings;
}

// Origins and port lists are ASCII; anything else cannot match and becomes '?'.
std::string Narrow(const std::wstring& text) {
  std::string narrow;
  for (const wchar_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
  return narrow;
}

}  // namespace

std::optional<Policy> LoadPolicy(const std::string&) {
  const auto sites = ReadStrings(L"AllowedSites");
  const auto ports = ReadStrings(L"AllowedComPorts");
  if (!sites && !ports) return std::nullopt;
  Policy policy;
  for (const std::wstring& site : sites.value_or(std::vector<std::wstring>{})) policy.allowedSites.push_back(Narrow(site));
  if (ports) {
    policy.allowedComPorts.emplace();
    for (const std::wstring& list : *ports) {
      for (const int port : ParseComPortList(Narrow(list))) policy.allowedComPorts->push_back(port);
    }
  }
  return policy;
}

}  // namespace torvadex::host
