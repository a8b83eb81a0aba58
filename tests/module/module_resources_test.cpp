// The resources that torvadex.dll carries besides its type library.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "keys/build_kind.h"
#include "module/resource_ids.h"
#include "tests/module/module_under_test.h"

namespace torvadex::testing {
namespace {

// The registration script exactly: CR LF line ends and one tab per level. A checkout that
// converted the line ends, or an editor that turned tabs into spaces, shows here.
constexpr std::string_view kRegistrationScript =
    "HKCR\r\n"
    "{\r\n"
    "\tTorvadex.vadex.1 = s 'vadex Class'\r\n"
    "\t{\r\n"
    "\t\tCLSID = s '{6B3E91D4-27A0-4C58-9E13-5D7A20C4F816}'\r\n"
    "\t}\r\n"
    "\tTorvadex.vadex = s 'vadex Class'\r\n"
    "\t{\r\n"
    "\t\tCLSID = s '{6B3E91D4-27A0-4C58-9E13-5D7A20C4F816}'\r\n"
    "\t}\r\n"
    "\tNoRemove CLSID\r\n"
    "\t{\r\n"
    "\t\tForceRemove {6B3E91D4-27A0-4C58-9E13-5D7A20C4F816} = s 'vadex Class'\r\n"
    "\t\t{\r\n"
    "\t\t\tProgID = s 'Torvadex.vadex.1'\r\n"
    "\t\t\tVersionIndependentProgID = s 'Torvadex.vadex'\r\n"
    "\t\t\tInprocServer32 = s '%MODULE%'\r\n"
    "\t\t\t{\r\n"
    "\t\t\t\tval ThreadingModel = s 'both'\r\n"
    "\t\t\t}\r\n"
    "\t\t}\r\n"
    "\t}\r\n"
    "}\r\n";

class ModuleResources : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(module_.Loaded()); }

  ModuleUnderTest module_;
};

TEST_F(ModuleResources, RegistrationScriptIsTheTextByteForByte) {
  HRSRC found = FindResourceW(module_.Handle(), MAKEINTRESOURCEW(TORVADEX_REGISTRY_RESOURCE), L"REGISTRY");
  ASSERT_NE(found, nullptr);
  // The pointer leads into the loaded module's image, so it is valid while module_ is loaded and
  // needs no freeing.
  const void* bytes = LockResource(LoadResource(module_.Handle(), found));
  ASSERT_NE(bytes, nullptr);
  // The resource carries its size instead of a terminator. Taking the length from there makes a
  // stray byte at the end, even a zero, fail the comparison.
  const std::string_view script(static_cast<const char*>(bytes), SizeofResource(module_.Handle(), found));
  EXPECT_EQ(script, kRegistrationScript);
}

TEST_F(ModuleResources, TypeLibraryIsResourceOne) {
  // Checks that a resource of this type and number is present; its contents are not read here.
  EXPECT_NE(FindResourceW(module_.Handle(), MAKEINTRESOURCEW(TORVADEX_TYPELIB_RESOURCE), L"TYPELIB"), nullptr);
}

TEST_F(ModuleResources, StringTableNamesProjectAndObject) {
  const std::pair<UINT, std::wstring_view> strings[] = {{TORVADEX_PROJECT_NAME_STRING, L"torvadex"},
                                                        {TORVADEX_DESCRIPTION_STRING, L"vadex Class"}};
  for (const auto& [id, text] : strings) {
    wchar_t buffer[64] = {};
    // LoadStringW returns the length without the terminator, or 0 for a missing string, so a
    // missing entry compares as empty text and fails.
    const int length = LoadStringW(module_.Handle(), id, buffer, static_cast<int>(std::size(buffer)));
    EXPECT_EQ(std::wstring_view(buffer, length), text) << id;
  }
}

// The version block, read back the way an installer or the file's property page reads it.
class VersionBlock : public ::testing::Test {
 protected:
  // Reads the block from the file on disk, so the module need not be loaded. A file without
  // version information gives size 0, which stops the test before any query runs on an empty
  // block.
  void SetUp() override {
    const std::wstring file = ModuleUnderTest::File();
    DWORD ignored = 0;
    block_.resize(GetFileVersionInfoSizeW(file.c_str(), &ignored));
    ASSERT_FALSE(block_.empty());
    ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, static_cast<DWORD>(block_.size()), block_.data()));
  }

  // Looks up one path in the block. The pointer returned leads into block_ and is valid while that
  // vector stays unchanged; nothing is copied. A missing path gives null. The length is in bytes
  // for the fixed part and the translation list, but in characters for strings.
  template <typename T>
  const T* Query(const std::wstring& path, UINT* length) {
    void* value = nullptr;
    *length = 0;
    if (!VerQueryValueW(block_.data(), path.c_str(), &value, length)) return nullptr;
    return static_cast<const T*>(value);
  }

  std::vector<BYTE> block_;
};

TEST_F(VersionBlock, FixedPartGivesVersionAndKind) {
  UINT length = 0;
  const VS_FIXEDFILEINFO* info = Query<VS_FIXEDFILEINFO>(L"\\", &length);
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(info->dwSignature, VS_FFI_SIGNATURE);
  EXPECT_EQ(info->dwFileVersionMS, MAKELONG(0, 1));
  EXPECT_EQ(info->dwFileVersionLS, MAKELONG(5, 0));
  EXPECT_EQ(info->dwProductVersionMS, MAKELONG(0, 1));
  EXPECT_EQ(info->dwProductVersionLS, MAKELONG(5, 0));
  // A build for tests is marked a special build, which a file's property page then shows.
  EXPECT_EQ(info->dwFileFlags & info->dwFileFlagsMask,
            TORVADEX_TEST_KEYS_BUILD ? static_cast<DWORD>(VS_FF_SPECIALBUILD) : 0u);
  EXPECT_EQ(info->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
  EXPECT_EQ(info->dwFileType, static_cast<DWORD>(VFT_DLL));
}

TEST_F(VersionBlock, OneStringTableInUsEnglishUnicode) {
  struct Translation {
    WORD language;
    WORD codePage;
  };
  UINT length = 0;
  const Translation* translation = Query<Translation>(L"\\VarFileInfo\\Translation", &length);
  ASSERT_NE(translation, nullptr);
  // The translation list is an array of these pairs without a count. A length of exactly one pair,
  // 4 bytes, is what shows that there is a single language.
  ASSERT_EQ(length, sizeof(Translation));
  EXPECT_EQ(translation->language, 0x0409);
  // 1200 is 0x04B0. With the language 0x0409 it makes the table name 040904B0 used in the string
  // paths below, so changing either number here means changing those paths too.
  EXPECT_EQ(translation->codePage, 1200);
}

TEST_F(VersionBlock, StringsDescribeTheModule) {
  const std::pair<const wchar_t*, std::wstring_view> strings[] = {
      {L"Comments", TORVADEX_BUILD_COMMENTS},
      {L"FileDescription", L"torvadex Module"},
      {L"FileVersion", L"1, 0, 0, 5"},
      {L"InternalName", L"torvadex"},
      {L"LegalTrademarks", L""},
      {L"OriginalFilename", L"torvadex.DLL"},
      {L"PrivateBuild", L""},
      {L"ProductName", L"torvadex Module"},
      {L"ProductVersion", L"1, 0, 0, 5"},
      {L"OLESelfRegister", L""},
  };
  for (const auto& [name, expected] : strings) {
    UINT length = 0;
    const wchar_t* value = Query<wchar_t>(std::wstring(L"\\StringFileInfo\\040904B0\\") + name, &length);
    // An entry whose text is empty must still exist: null means that the name is missing, which
    // differs from an empty value.
    ASSERT_NE(value, nullptr) << "missing " << ::testing::PrintToString(std::wstring(name));
    // The length counts the terminator where there is one.
    EXPECT_EQ(std::wstring_view(value, wcsnlen(value, length)), expected)
        << ::testing::PrintToString(std::wstring(name));
  }
}

// A module of a build for tests says it holds the public test keys; a release says nothing.
TEST_F(VersionBlock, SpecialBuildSaysWhetherTheBuildHoldsTheTestKeys) {
  UINT length = 0;
  const wchar_t* value = Query<wchar_t>(L"\\StringFileInfo\\040904B0\\SpecialBuild", &length);
  // The entry has to be present in both kinds of build; just its text differs.
  ASSERT_NE(value, nullptr);
  const std::wstring_view special(value, wcsnlen(value, length));
  if (TORVADEX_TEST_KEYS_BUILD) {
    // The prefix is 11 characters long, counting the colon and the space after it.
    EXPECT_EQ(special.substr(0, 11), L"test keys: ");
    EXPECT_NE(special.find(L"public PIN pad keys"), std::wstring_view::npos);
  } else {
    EXPECT_EQ(special, L"");
  }
}

}  // namespace
}  // namespace torvadex::testing
