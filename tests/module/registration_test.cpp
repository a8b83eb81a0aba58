// Registration of torvadex.dll in the build's Wine prefix, the way an installer does it: through
// regsvr32, read back from the registry.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

#include "module/resource_ids.h"
#include "tests/module/module_under_test.h"
#include "torvadex_h.h"
#include "win/com_ptr.h"
#include "win/unique_bstr.h"
#include "win/unique_handles.h"

namespace torvadex::testing {
namespace {

// Every key of a subtree by its path below the subtree's root ("" is the root), with its values.
using Tree = std::map<std::wstring, std::map<std::wstring, std::wstring>>;

constexpr wchar_t kClassKey[] = L"CLSID\\{6B3E91D4-27A0-4C58-9E13-5D7A20C4F816}";
constexpr wchar_t kClassId[] = L"{6B3E91D4-27A0-4C58-9E13-5D7A20C4F816}";
constexpr wchar_t kInterfaceKey[] = L"Interface\\{A41F0C72-8D35-4B9E-B6A0-13E7C95D2F48}";
constexpr wchar_t kTypeLibraryKey[] = L"TypeLib\\{3D8C5E10-F62B-47A1-8C94-0B5E2A7D61C3}";
constexpr DWORD kRegsvrTimeoutMs = 60000;
constexpr DWORD kRegsvrExportFailed = 5;

// Any failure to open the key counts as absent, not just a missing key.
bool KeyExists(const std::wstring& path) {
  UniqueHkey key;
  return RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

// Adds the key and everything below it to the tree, depth first. Paths grow from the root's empty
// one: "1.0" first, then "1.0\HELPDIR" for its subkey.
void ReadKey(HKEY key, const std::wstring& path, Tree& tree) {
  // Makes the entry even if the key has no values, so an empty key still shows in a comparison.
  auto& values = tree[path];
  for (DWORD index = 0;; ++index) {
    wchar_t name[256] = {};
    BYTE data[2048] = {};
    // RegEnumValueW overwrites both lengths with what it returned, so they are set anew for each
    // value. The data length leaves out the last two bytes of the zeroed buffer, which keep a
    // string terminated when it was stored without its terminator.
    DWORD nameLength = static_cast<DWORD>(std::size(name));
    DWORD dataLength = sizeof(data) - sizeof(wchar_t);
    DWORD type = 0;
    if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data, &dataLength) != ERROR_SUCCESS) break;
    // A value of another type is recorded by its number, for example "<type 2>" for REG_EXPAND_SZ,
    // so it fails a comparison with the expected text instead of passing as a string.
    values[name] = type == REG_SZ ? std::wstring(reinterpret_cast<const wchar_t*>(data)) : L"<type " + std::to_wstring(type) + L">";
  }
  for (DWORD index = 0;; ++index) {
    wchar_t name[256] = {};
    DWORD nameLength = static_cast<DWORD>(std::size(name));
    if (RegEnumKeyExW(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    UniqueHkey subkey;
    ASSERT_EQ(RegOpenKeyExW(key, name, 0, KEY_READ, subkey.put()), ERROR_SUCCESS);
    ReadKey(subkey.get(), path.empty() ? name : path + L"\\" + name, tree);
  }
}

// A missing key gives an empty tree, while a key that exists without values gives a tree with the
// one entry "".
Tree ReadTree(const std::wstring& root) {
  Tree tree;
  UniqueHkey key;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, root.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS) {
    ReadKey(key.get(), L"", tree);
  }
  return tree;
}

std::wstring ShortPathOf(const std::wstring& path) {
  wchar_t shortPath[MAX_PATH] = {};
  const DWORD length = GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
  // On failure the call returns 0, and for a buffer that is too small it returns the size needed.
  // Both cases fall back to the path as given.
  return length != 0 && length < MAX_PATH ? shortPath : path;
}

// regsvr32's exit code: 0 registered, 3 module not loadable, 4 export missing, 5 export failed.
DWORD Regsvr32(const std::wstring& arguments, const std::wstring& module) {
  // Kept in a string of its own because CreateProcessW may write to the command line buffer. The
  // quotes keep a module path with spaces in one piece.
  std::wstring command = L"regsvr32.exe " + arguments + L" \"" + module + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
    ADD_FAILURE() << "regsvr32 did not start: " << GetLastError();
    return ~0u;
  }
  UniqueKernelHandle process(started.hProcess);
  UniqueKernelHandle thread(started.hThread);
  if (WaitForSingleObject(process.get(), kRegsvrTimeoutMs) != WAIT_OBJECT_0) {
    // A hung regsvr32 is ended so that it can't change the registry during later tests. The code
    // returned, ~0u, matches none of the exit codes the tests expect.
    TerminateProcess(process.get(), ~0u);
    ADD_FAILURE() << "regsvr32 did not end";
    return ~0u;
  }
  DWORD code = ~0u;
  GetExitCodeProcess(process.get(), &code);
  return code;
}

// Asks for version 1.0 in the neutral language; an unregistered library gives an empty string.
std::wstring RegisteredTypeLibraryPath() {
  UniqueBstr path;
  if (FAILED(QueryPathOfRegTypeLib(LIBID_TORVADEXLib, 1, 0, 0, path.put()))) return {};
  return std::wstring(path.get(), path.length());
}

// Just the result matters, so the library is released again on return.
HRESULT LoadRegisteredTypeLibrary() {
  ComPtr<ITypeLib> library;
  return LoadRegTypeLib(LIBID_TORVADEXLib, 1, 0, 0, library.put());
}

// For comparing paths, whose case may differ between the registry and the file system. CharLowerW
// changes the copy in place and relies on its terminator.
std::wstring Lower(std::wstring text) {
  CharLowerW(text.data());
  return text;
}

// Each test starts from a prefix where the component isn't registered and leaves it registered
// from the build's module, as the end-to-end tests expect to find it.
class Registration : public ::testing::Test {
 protected:
  void SetUp() override {
    // This must succeed even if nothing was registered before, as on a fresh prefix.
    ASSERT_EQ(Regsvr32(L"/u /s", module_), 0u);
    ASSERT_FALSE(KeyExists(kClassKey));
  }
  // Runs after the test body's locals are gone. A ModuleCopy has therefore already unregistered
  // itself, and this call puts the build's module back last; the other way round, the copy's
  // removal would take the entries away again.
  void TearDown() override { EXPECT_EQ(Regsvr32(L"/s", module_), 0u); }

  // What the script writes for a module registered from `file`.
  static void ExpectClassEntriesFor(const std::wstring& file) {
    const Tree progId = {{L"", {{L"", L"vadex Class"}}}, {L"CLSID", {{L"", kClassId}}}};
    EXPECT_EQ(ReadTree(L"Torvadex.vadex.1"), progId);
    EXPECT_EQ(ReadTree(L"Torvadex.vadex"), progId);
    const Tree classKey = {
        {L"", {{L"", L"vadex Class"}}},
        {L"ProgID", {{L"", L"Torvadex.vadex.1"}}},
        {L"VersionIndependentProgID", {{L"", L"Torvadex.vadex"}}},
        {L"InprocServer32", {{L"", ShortPathOf(file)}, {L"ThreadingModel", L"both"}}},
    };
    EXPECT_EQ(ReadTree(kClassKey), classKey);
  }

  static void ExpectNoClassEntries() {
    EXPECT_FALSE(KeyExists(L"Torvadex.vadex.1"));
    EXPECT_FALSE(KeyExists(L"Torvadex.vadex"));
    EXPECT_FALSE(KeyExists(kClassKey));
  }

  const std::wstring module_ = ModuleUnderTest::File();
};

TEST_F(Registration, WritesExactlyTheClassEntries) {
  ASSERT_EQ(Regsvr32(L"/s", module_), 0u);
  ExpectClassEntriesFor(module_);
}

TEST_F(Registration, RegistersTheTypeLibraryFromTheModule) {
  // Shows that SetUp's removal took the type library as well, so what is found below comes from
  // this registration.
  ASSERT_EQ(LoadRegisteredTypeLibrary(), TYPE_E_LIBNOTREGISTERED);
  ASSERT_EQ(Regsvr32(L"/s", module_), 0u);

  EXPECT_EQ(Lower(RegisteredTypeLibraryPath()), Lower(module_));
  ComPtr<ITypeLib> library;
  ASSERT_EQ(LoadRegTypeLib(LIBID_TORVADEXLib, 1, 0, 0, library.put()), S_OK);
  TLIBATTR* attributes = nullptr;
  ASSERT_EQ(library->GetLibAttr(&attributes), S_OK);
  EXPECT_EQ(attributes->lcid, 0u);
  EXPECT_EQ(attributes->wMajorVerNum, 1);
  EXPECT_EQ(attributes->wMinorVerNum, 0);
  // The attributes belong to the library and must be given back through it, not freed.
  library->ReleaseTLibAttr(attributes);

  const Tree typeLibrary = ReadTree(kTypeLibraryKey);
  ASSERT_TRUE(typeLibrary.contains(L"1.0\\HELPDIR"));
  // The help directory is the module's folder including the last backslash: for C:\b\torvadex.dll
  // the backslash is at index 4, so the first 5 characters, C:\b\, are expected.
  EXPECT_EQ(Lower(typeLibrary.at(L"1.0\\HELPDIR").at(L"")), Lower(module_.substr(0, module_.rfind(L'\\') + 1)));
  EXPECT_TRUE(KeyExists(kInterfaceKey));
}

TEST_F(Registration, RegisteringAgainGivesTheSameEntriesAndDropsStrayOnes) {
  ASSERT_EQ(Regsvr32(L"/s", module_), 0u);
  // The script marks the class key ForceRemove, so registering again has to clear the key before
  // writing it, and the stray subkey goes with it.
  const std::wstring stray = std::wstring(kClassKey) + L"\\Stray";
  UniqueHkey key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, stray.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.put(), nullptr),
            ERROR_SUCCESS);
  key.reset();

  ASSERT_EQ(Regsvr32(L"/s", module_), 0u);
  ExpectClassEntriesFor(module_);
  EXPECT_EQ(LoadRegisteredTypeLibrary(), S_OK);
}

TEST_F(Registration, RemovalTakesTheClassAndItsTypeLibrary) {
  ASSERT_EQ(Regsvr32(L"/s", module_), 0u);
  UniqueHkey key;
  // A subkey that the script does not know, below a key without ForceRemove. Removal must delete
  // the whole subtree for the name to disappear.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"Torvadex.vadex\\Extra", 0, nullptr, 0, KEY_WRITE, nullptr, key.put(),
                            nullptr),
            ERROR_SUCCESS);
  key.reset();

  ASSERT_EQ(Regsvr32(L"/u /s", module_), 0u);
  ExpectNoClassEntries();
  // CLSID itself is shared by every COM class on the system, so it must outlive the removal; the
  // script marks it NoRemove.
  EXPECT_TRUE(KeyExists(L"CLSID"));
  EXPECT_EQ(LoadRegisteredTypeLibrary(), TYPE_E_LIBNOTREGISTERED);
  EXPECT_FALSE(KeyExists(kInterfaceKey));
}

TEST_F(Registration, RemovalSucceedsWhenNothingIsRegistered) {
  ModuleUnderTest module;
  ASSERT_TRUE(module.Loaded());
  // Called directly, since regsvr32 would reduce the HRESULT to an exit code and another success
  // code could pass for S_OK.
  EXPECT_EQ(module.UnregisterServer(), S_OK);
  EXPECT_EQ(Regsvr32(L"/u /s", module_), 0u);
  ExpectNoClassEntries();
  EXPECT_TRUE(KeyExists(L"CLSID"));
}

// A copy of the module in a directory of its own, for registrations that the build's module
// can't show. The copy is unregistered and removed again at the end.
class ModuleCopy {
 public:
  explicit ModuleCopy(const std::wstring& folder = L"torvadex-registration-") {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // GetTempPathW ends its path with a backslash. The process id keeps the folders of test runs
    // at the same time apart.
    directory_ = std::wstring(temp) + folder + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(directory_.c_str(), nullptr);
    // Overwrites a copy left by an earlier run. A directory that could not be made also shows
    // here, as a failed copy.
    copied_ = CopyFileW(ModuleUnderTest::File().c_str(), Module().c_str(), FALSE) != FALSE;
  }
  // The order matters: unregistering needs the module file, and a directory can be removed only
  // when it is empty. Deleting a type library that was never placed simply fails and is ignored.
  ~ModuleCopy() {
    Regsvr32(L"/u /s", Module());
    DeleteFileW(Module().c_str());
    DeleteFileW(TypeLibrary().c_str());
    RemoveDirectoryW(directory_.c_str());
  }
  // Two objects for the same folder would each unregister and delete it.
  ModuleCopy(const ModuleCopy&) = delete;
  ModuleCopy& operator=(const ModuleCopy&) = delete;

  bool Copied() const { return copied_; }
  std::wstring Directory() const { return directory_; }
  std::wstring Module() const { return directory_ + L"torvadex.dll"; }
  std::wstring TypeLibrary() const { return directory_ + L"torvadex.tlb"; }

  // Takes the type library resource out of the copy by renaming its resource type in the file's
  // resource directory (the system's resource updater leaves it in place under Wine).
  bool RemoveTypeLibraryResource() const {
    std::ifstream in(std::filesystem::path(Module()), std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    // A resource directory name: its length in characters, then the characters in UTF-16.
    std::string name = {'\x07', '\0'};
    for (char c : std::string_view("TYPELIB")) name += {c, '\0'};
    const size_t at = bytes.find(name);
    // The name must occur exactly once; with none or several it would be unclear which bytes to
    // change, so the file is left as it is.
    if (at == std::string::npos || bytes.find(name, at + 1) != std::string::npos) return false;
    // The name takes 16 bytes, 2 for the length and 14 for seven characters. Offset 14 is the low
    // byte of the last one, so TYPELIB becomes TYPELIX. The length stays the same, and nothing
    // else in the file moves.
    bytes[at + name.size() - 2] = 'X';
    std::ofstream out(std::filesystem::path(Module()), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
  }

  bool PlaceTypeLibraryFile() const {
    return CopyFileW(TORVADEX_TYPE_LIBRARY_FILE, TypeLibrary().c_str(), FALSE) != FALSE;
  }

 private:
  std::wstring directory_;
  bool copied_ = false;
};

TEST_F(Registration, ServerPathIsTheShortFormTheFileSystemReports) {
  // The copy's directory name is longer than 8.3, so its short form is another name.
  ModuleCopy copy;
  ASSERT_TRUE(copy.Copied());
  ASSERT_EQ(Regsvr32(L"/s", copy.Module()), 0u);
  const Tree server = ReadTree(std::wstring(kClassKey) + L"\\InprocServer32");
  ASSERT_TRUE(server.contains(L""));
  const std::wstring written = server.at(L"").at(L"");
  EXPECT_EQ(written, ShortPathOf(copy.Module()));
  // Compared in lower case, so that a mere difference in case can't pass for a short form.
  EXPECT_NE(Lower(written), Lower(copy.Module()));
}

// Greek and Chinese in one folder name: no ANSI code page holds both. (Wine's short forms are
// ASCII; registration_path_test shows such characters reaching the registry exactly.)
TEST_F(Registration, ServerInAFolderNamedOutsideTheAnsiCodePage) {
  ModuleCopy copy(L"\u03a9\u4e2d-");
  ASSERT_TRUE(copy.Copied());
  ASSERT_EQ(Regsvr32(L"/s", copy.Module()), 0u);
  ExpectClassEntriesFor(copy.Module());
  EXPECT_EQ(Lower(RegisteredTypeLibraryPath()), Lower(copy.Module()));
}

TEST_F(Registration, TypeLibraryComesFromTheFileBesideAModuleWithoutOne) {
  ModuleCopy copy;
  ASSERT_TRUE(copy.Copied());
  ASSERT_TRUE(copy.RemoveTypeLibraryResource());
  ComPtr<ITypeLib> fromModule;
  // Proves that the renamed resource can no longer be loaded, without registering anything. It has
  // to come before the file is placed beside the module, so that the module is tested alone.
  ASSERT_TRUE(FAILED(LoadTypeLibEx(copy.Module().c_str(), REGKIND_NONE, fromModule.put())));
  ASSERT_TRUE(copy.PlaceTypeLibraryFile());

  ASSERT_EQ(Regsvr32(L"/s", copy.Module()), 0u);
  ExpectClassEntriesFor(copy.Module());
  // The registered path must name the .tlb file, as the module no longer has a library to offer.
  EXPECT_EQ(Lower(RegisteredTypeLibraryPath()), Lower(copy.TypeLibrary()));
  const Tree typeLibrary = ReadTree(kTypeLibraryKey);
  ASSERT_TRUE(typeLibrary.contains(L"1.0\\HELPDIR"));
  EXPECT_EQ(Lower(typeLibrary.at(L"1.0\\HELPDIR").at(L"")), Lower(copy.Directory()));
}

TEST_F(Registration, TypeLibraryFoundNowhereFailsButKeepsTheClassEntries) {
  ModuleCopy copy;
  ASSERT_TRUE(copy.Copied());
  ASSERT_TRUE(copy.RemoveTypeLibraryResource());

  // A missing type library makes the export fail, but the class entries written by the same call
  // are not rolled back.
  EXPECT_EQ(Regsvr32(L"/s", copy.Module()), kRegsvrExportFailed);
  ExpectClassEntriesFor(copy.Module());
  EXPECT_EQ(LoadRegisteredTypeLibrary(), TYPE_E_LIBNOTREGISTERED);
}

// A key the registry refuses to create: a lasting key can't live below a volatile one.
TEST_F(Registration, RefusedRegistryWriteLeavesNothingBehind) {
  UniqueHkey key;
  // Made before registering, so the script can open this key but can't create its lasting CLSID
  // subkey below it. The script writes Torvadex.vadex.1 earlier, so there are already entries to
  // take back when the failure comes.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"Torvadex.vadex", 0, nullptr, REG_OPTION_VOLATILE, KEY_WRITE, nullptr,
                            key.put(), nullptr),
            ERROR_SUCCESS);
  key.reset();
  {
    ModuleUnderTest module;
    ASSERT_TRUE(module.Loaded());
    // Called in this process to see the exact HRESULT, which regsvr32 would report just as a
    // failed export.
    EXPECT_EQ(module.RegisterServer(), DISP_E_EXCEPTION);
  }
  // The volatile key made by the test must be gone too, not just the entries from the script.
  ExpectNoClassEntries();
  EXPECT_TRUE(KeyExists(L"CLSID"));
  EXPECT_EQ(LoadRegisteredTypeLibrary(), TYPE_E_LIBNOTREGISTERED);
}

}  // namespace
}  // namespace torvadex::testing
