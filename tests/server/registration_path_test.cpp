// The module path on its way into the registry, with characters that no ANSI code page holds
// together: the path registration forms, the registry layer, and the registration script applied
// with such a path, each against a private HKEY_CLASSES_ROOT of this process.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "module/resource_ids.h"
#include "server/module_path.h"
#include "server/registrar.h"
#include "server/registry_resource.h"
#include "server/win32_registry.h"
#include "tests/module/module_under_test.h"
#include "win/unique_handles.h"

namespace torvadex::testing {
namespace {

// Greek, Chinese and a Latin letter with an accent.
const std::wstring kFolder = L"C:\\no-such-folder-\u03a9\u4e2d\u00e9";
const std::string kFolderUtf8 = "C:\\no-such-folder-\xce\xa9\xe4\xb8\xad\xc3\xa9";
constexpr wchar_t kClassServerKey[] = L"CLSID\\{6B3E91D4-27A0-4C58-9E13-5D7A20C4F816}\\InprocServer32";

// HKEY_CLASSES_ROOT redirected to a fresh key of this process while the object lives.
class PrivateClassesRoot {
 public:
  PrivateClassesRoot()
      : name_(L"Software\\torvadex-registration-path-tests-" + std::to_wstring(GetCurrentProcessId())) {
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, name_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, classes_.put(), nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, classes_.get()), ERROR_SUCCESS);
  }
  ~PrivateClassesRoot() {
    RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    classes_.reset();
    RegDeleteTreeW(HKEY_CURRENT_USER, name_.c_str());
  }
  PrivateClassesRoot(const PrivateClassesRoot&) = delete;
  PrivateClassesRoot& operator=(const PrivateClassesRoot&) = delete;

 private:
  std::wstring name_;
  UniqueHkey classes_;
};

// The string value, or "<missing>".
std::wstring ReadString(const std::wstring& path, const wchar_t* name) {
  wchar_t data[1024] = {};
  DWORD size = sizeof(data) - sizeof(wchar_t);
  if (RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), name, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS) {
    return L"<missing>";
  }
  return data;
}

// A file that doesn't exist has no short form: the full name is kept, character for character.
TEST(RegistrationPathTest, KeepsEveryCharacterOfAPathWithoutShortForm) {
  std::string path;
  ASSERT_EQ(RegistrationPath(kFolder + L"\\torvadex.dll", path), S_OK);
  EXPECT_EQ(path, kFolderUtf8 + "\\torvadex.dll");
}

TEST(Win32RegistryTest, WritesKeysNamesAndValuesExactly) {
  PrivateClassesRoot root;
  Win32Registry registry;
  const std::string key = "Torvadex.\xce\xa9\\\xe4\xb8\xad";
  ASSERT_TRUE(registry.CreateKey(key));
  ASSERT_TRUE(registry.SetString(key, "", kFolderUtf8));
  ASSERT_TRUE(registry.SetString(key, "n\xc3\xa9v", "\xe4\xb8\xad"));
  EXPECT_TRUE(registry.KeyExists(key));
  EXPECT_EQ(ReadString(L"Torvadex.\u03a9\\\u4e2d", nullptr), kFolder);
  EXPECT_EQ(ReadString(L"Torvadex.\u03a9\\\u4e2d", L"n\u00e9v"), L"\u4e2d");

  EXPECT_TRUE(registry.DeleteValue(key, "n\xc3\xa9v"));
  EXPECT_EQ(ReadString(L"Torvadex.\u03a9\\\u4e2d", L"n\u00e9v"), L"<missing>");
  EXPECT_TRUE(registry.DeleteTree("Torvadex.\xce\xa9"));
  EXPECT_FALSE(registry.KeyExists(key));
}

// A text that is not UTF-8 is refused, not written in some other form.
TEST(Win32RegistryTest, RefusesTextThatIsNotUtf8) {
  PrivateClassesRoot root;
  Win32Registry registry;
  EXPECT_FALSE(registry.CreateKey("Torvadex.\xff"));
  ASSERT_TRUE(registry.CreateKey("Torvadex.test"));
  EXPECT_FALSE(registry.SetString("Torvadex.test", "", "C:\\\xc3"));
  EXPECT_EQ(ReadString(L"Torvadex.test", nullptr), L"<missing>");
}

// The module's own registration script with such a path: the server entry holds it exactly.
TEST(RegistryResourceTest, WritesTheModulePathExactly) {
  const UniqueModule module(LoadLibraryExW(ModuleUnderTest::File().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  ASSERT_TRUE(module);
  PrivateClassesRoot root;
  const std::string path = kFolderUtf8 + "\\torvadex.dll";
  ASSERT_EQ(ApplyRegistryResource(module.get(), TORVADEX_REGISTRY_RESOURCE, path, RegistrarMode::kRegister), S_OK);
  EXPECT_EQ(ReadString(kClassServerKey, nullptr), kFolder + L"\\torvadex.dll");
  EXPECT_EQ(ReadString(kClassServerKey, L"ThreadingModel"), L"both");
  ASSERT_EQ(ApplyRegistryResource(module.get(), TORVADEX_REGISTRY_RESOURCE, path, RegistrarMode::kUnregister), S_OK);
  EXPECT_EQ(ReadString(kClassServerKey, nullptr), L"<missing>");
}

}  // namespace
}  // namespace torvadex::testing
