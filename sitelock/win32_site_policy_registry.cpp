/*
 * Reads the policy from the machine's registry afresh at each call. ReadSitePolicy opens the key
 * and takes both values through ReadStrings, the port value then going entry by entry through
 * ParseComPortList. The difference between an absent optional and an empty list is kept all the
 * way, as it decides between no restriction and nothing allowed.
 */
#include "sitelock/win32_site_policy_registry.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "win/unique_handles.h"
#include "win/utf8.h"

namespace torvadex {
namespace {

constexpr wchar_t kPolicyKey[] = L"SOFTWARE\\Policies\\Torvadex";
constexpr wchar_t kAllowedSites[] = L"AllowedSites";
constexpr wchar_t kAllowedComPorts[] = L"AllowedComPorts";

// The strings of a REG_MULTI_SZ or REG_SZ value; empty when the value is not there, an empty
// list when it is there but not a readable string list.
std::optional<std::vector<std::string>> ReadStrings(HKEY key, const wchar_t* name) {
  DWORD type = 0;
  DWORD size = 0;
  const LSTATUS found = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
  if (found == ERROR_FILE_NOT_FOUND) return std::nullopt;
  std::vector<std::string> strings;
  if (found != ERROR_SUCCESS || (type != REG_MULTI_SZ && type != REG_SZ)) return strings;
  // Room for the terminators a value may lack.
  std::wstring data(size / sizeof(wchar_t) + 2, L'\0');
  // The second call may use only the size first reported, not the two spare characters. A value
  // that has grown since makes it fail, which gives an empty list.
  DWORD read = size;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &read) != ERROR_SUCCESS ||
      (type != REG_MULTI_SZ && type != REG_SZ)) {
    return strings;
  }
  data.resize(read / sizeof(wchar_t));
  std::wstring_view rest = data;
  while (!rest.empty()) {
    const size_t end = std::min(rest.find(L'\0'), rest.size());
    // Empty strings are skipped, the closing one of a REG_MULTI_SZ among them: "a\0b\0\0" gives a
    // and b.
    if (end > 0) strings.push_back(Utf8FromWide(rest.substr(0, end)));
    if (type == REG_SZ) break;
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return strings;
}

std::optional<std::vector<int>> ReadComPorts(HKEY key) {
  const std::optional<std::vector<std::string>> entries = ReadStrings(key, kAllowedComPorts);
  if (!entries) return std::nullopt;
  std::vector<int> ports;
  for (const std::string& entry : *entries) {
    const std::vector<int> numbers = ParseComPortList(entry);
    ports.insert(ports.end(), numbers.begin(), numbers.end());
  }
  // Entries without a valid number leave the list empty but present, so no port is allowed.
  return ports;
}

}  // namespace

SitePolicy ReadSitePolicy() {
  UniqueHkey key;
  const LSTATUS opened =
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPolicyKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.put());
  if (opened == ERROR_FILE_NOT_FOUND) return SitePolicy{};
  if (opened != ERROR_SUCCESS) return SitePolicy{std::vector<std::string>{}, std::vector<int>{}};
  return SitePolicy{ReadStrings(key.get(), kAllowedSites), ReadComPorts(key.get())};
}

}  // namespace torvadex
