/*
 * Carries out the registry operations with the wide Win32 functions, on paths relative to
 * HKEY_CLASSES_ROOT. Each method converts its texts first and gives up before touching the
 * registry if one isn't valid. Keys are opened anew for each call, and no state is kept between
 * calls.
 */
#include "server/win32_registry.h"

#include <windows.h>

#include "win/unique_handles.h"
#include "win/utf8.h"

namespace torvadex {
namespace {

// A deletion counts as done when its target was missing already, which lets an unregistration be
// repeated.
bool IsGone(LSTATUS status) { return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND; }

// A path or a name as the wide registry functions take it.
class Wide {
 public:
  explicit Wide(const std::string& utf8) : valid_(SUCCEEDED(ExactWideFromUtf8(utf8, text_))) {}
  bool Valid() const { return valid_; }
  const wchar_t* Text() const { return text_.c_str(); }
  // The value name: null names the default value.
  const wchar_t* ValueName() const { return text_.empty() ? nullptr : text_.c_str(); }
  // For abc this is (3 + 1) * 2 = 8 bytes.
  DWORD BytesWithTerminator() const { return static_cast<DWORD>((text_.size() + 1) * sizeof(wchar_t)); }

 private:
  // text_ has to be declared before valid_: members are initialized in declaration order, and the
  // initializer of valid_ writes into text_.
  std::wstring text_;
  bool valid_;
};

}  // namespace

bool Win32Registry::KeyExists(const std::string& path) {
  const Wide keyPath(path);
  UniqueHkey key;
  return keyPath.Valid() &&
         RegOpenKeyExW(HKEY_CLASSES_ROOT, keyPath.Text(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

bool Win32Registry::CreateKey(const std::string& path) {
  const Wide keyPath(path);
  UniqueHkey key;
  return keyPath.Valid() && RegCreateKeyExW(HKEY_CLASSES_ROOT, keyPath.Text(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                             KEY_WRITE, nullptr, key.put(), nullptr) == ERROR_SUCCESS;
}

bool Win32Registry::SetString(const std::string& path, const std::string& name, const std::string& data) {
  const Wide keyPath(path), valueName(name), value(data);
  if (!keyPath.Valid() || !valueName.Valid() || !value.Valid()) return false;
  UniqueHkey key;
  // This opens and doesn't create, so CreateKey has to have made the key first.
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyPath.Text(), 0, KEY_SET_VALUE, key.put()) != ERROR_SUCCESS) return false;
  // The stored size counts the terminating zero.
  return RegSetValueExW(key.get(), valueName.ValueName(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.Text()),
                        value.BytesWithTerminator()) == ERROR_SUCCESS;
}

bool Win32Registry::DeleteValue(const std::string& path, const std::string& name) {
  const Wide keyPath(path), valueName(name);
  if (!keyPath.Valid() || !valueName.Valid()) return false;
  UniqueHkey key;
  const LSTATUS opened = RegOpenKeyExW(HKEY_CLASSES_ROOT, keyPath.Text(), 0, KEY_SET_VALUE, key.put());
  // A missing key has no value left to delete and counts as success; any other failure to open it
  // doesn't.
  if (opened != ERROR_SUCCESS) return IsGone(opened);
  return IsGone(RegDeleteValueW(key.get(), valueName.ValueName()));
}

bool Win32Registry::DeleteTree(const std::string& path) {
  const Wide keyPath(path);
  return keyPath.Valid() && IsGone(RegDeleteTreeW(HKEY_CLASSES_ROOT, keyPath.Text()));
}

}  // namespace torvadex
