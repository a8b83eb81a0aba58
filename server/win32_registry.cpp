#include "server/win32_registry.h"

#include <windows.h>

#include "server/unique_resource.h"

namespace torvadex {
namespace {

bool IsGone(LSTATUS status) { return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND; }

// The value name as the registry functions take it: null names the default value.
const char* ValueName(const std::string& name) { return name.empty() ? nullptr : name.c_str(); }

}  // namespace

bool Win32Registry::KeyExists(const std::string& path) {
  UniqueHkey key;
  return RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

bool Win32Registry::CreateKey(const std::string& path) {
  UniqueHkey key;
  return RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                         key.put(), nullptr) == ERROR_SUCCESS;
}

bool Win32Registry::SetString(const std::string& path, const std::string& name, const std::string& data) {
  UniqueHkey key;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_SET_VALUE, key.put()) != ERROR_SUCCESS) return false;
  // The stored size counts the terminating zero byte.
  return RegSetValueExA(key.get(), ValueName(name), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                        static_cast<DWORD>(data.size() + 1)) == ERROR_SUCCESS;
}

bool Win32Registry::DeleteValue(const std::string& path, const std::string& name) {
  UniqueHkey key;
  const LSTATUS opened = RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_SET_VALUE, key.put());
  if (opened != ERROR_SUCCESS) return IsGone(opened);
  return IsGone(RegDeleteValueA(key.get(), ValueName(name)));
}

bool Win32Registry::DeleteTree(const std::string& path) {
  return IsGone(RegDeleteTreeA(HKEY_CLASSES_ROOT, path.c_str()));
}

}  // namespace torvadex
