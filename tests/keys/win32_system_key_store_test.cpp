// The Windows store, at a place of its own below HKLM: each key a REG_BINARY value protected with
// DPAPI (never the key's bytes), the access list set on every write, one view for both bitnesses,
// and values that are not the store's own refused by name.
#include <windows.h>
#include <sddl.h>
#include <wincrypt.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "keys/system_key_store.h"
#include "keys/public_test_keys.h"
#include "tests/support/bank_keys.h"
#include "win/unique_handles.h"

namespace torvadex {
namespace {

using ::testing::HasSubstr;

// Administrators and SYSTEM full access, users read, nothing inherited.
constexpr wchar_t kExpectedAccess[] = L"D:P(A;OICI;KA;;;BA)(A;OICI;KA;;;SY)(A;OICI;KR;;;BU)";

std::vector<uint8_t> Held(const KeySet& keys, PadKey key) {
  const uint8_t* bytes = keys.Find(key);
  return bytes == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(bytes, bytes + PadKeyLength(key));
}

class Win32KeyStore : public ::testing::Test {
 protected:
  void SetUp() override { RemoveRoot(); }
  void TearDown() override { RemoveRoot(); }

  // From the 64-bit view, where the store writes also for a 32-bit program.
  void RemoveRoot() const {
    UniqueHkey software;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, software.put()),
              ERROR_SUCCESS);
    const std::wstring root = WideRoot().substr(std::wstring(L"SOFTWARE\\").size());
    RegDeleteTreeW(software.get(), root.c_str());
    EXPECT_FALSE(Open(KEY_WOW64_64KEY));
  }

  std::wstring WideRoot() const { return std::wstring(root_.begin(), root_.end()); }
  std::wstring WideLocation() const { return std::wstring(location_.begin(), location_.end()); }
  UniqueHkey Open(REGSAM view) const {
    UniqueHkey key;
    RegOpenKeyExW(HKEY_LOCAL_MACHINE, WideLocation().c_str(), 0, KEY_READ | view, key.put());
    return key;
  }
  std::vector<BYTE> RawValue(PadKey key, DWORD* type) const {
    const UniqueHkey store = Open(KEY_WOW64_64KEY);
    const std::string name(PadKeyName(key));
    std::vector<BYTE> value(4096);
    DWORD size = static_cast<DWORD>(value.size());
    if (RegQueryValueExA(store.get(), name.c_str(), nullptr, type, value.data(), &size) != ERROR_SUCCESS) return {};
    value.resize(size);
    return value;
  }
  void SetRaw(PadKey key, DWORD type, const std::vector<BYTE>& bytes) const {
    UniqueHkey store;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, WideLocation().c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY,
                              nullptr, store.put(), nullptr),
              ERROR_SUCCESS);
    const std::string name(PadKeyName(key));
    ASSERT_EQ(RegSetValueExA(store.get(), name.c_str(), 0, type, bytes.data(), static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
  }
  std::wstring Access() const {
    const UniqueHkey store = Open(KEY_WOW64_64KEY);
    std::vector<BYTE> descriptor(4096);
    DWORD size = static_cast<DWORD>(descriptor.size());
    if (RegGetKeySecurity(store.get(), DACL_SECURITY_INFORMATION, descriptor.data(), &size) != ERROR_SUCCESS) return {};
    LPWSTR text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.data(), SDDL_REVISION_1,
                                                              DACL_SECURITY_INFORMATION, &text, nullptr)) {
      return {};
    }
    const std::wstring access(text);
    LocalFree(text);
    return access;
  }
  void ReplaceWithBankKeys() const {
    const testing::HeldKeyStore bank = testing::BankKeyStore();
    KeySet keys;
    bank.Read(keys);
    ASSERT_EQ(store_.Replace(keys).problem, "");
  }

  const std::string root_ = "SOFTWARE\\Torvadex-test-" + std::to_string(GetCurrentProcessId());
  const std::string location_ = root_ + "\\Keys";
  const SystemKeyStore store_{location_, false};
};

TEST_F(Win32KeyStore, NoKeyIsNoKeyAndNoProblem) {
  KeySet keys;
  EXPECT_EQ(store_.Read(keys), "");
  EXPECT_TRUE(keys.Empty());
  EXPECT_EQ(SystemKeyStore().Describe(), "HKLM\\SOFTWARE\\Torvadex\\Keys");
}

TEST_F(Win32KeyStore, EachKeyIsAMachineBlobThatReadsBack) {
  ReplaceWithBankKeys();
  KeySet keys;
  EXPECT_EQ(store_.Read(keys), "");
  for (const PadKey key : kPadKeys) {
    SCOPED_TRACE(std::string(PadKeyName(key)));
    EXPECT_EQ(Held(keys, key), testing::BankKey(key));
    DWORD type = 0;
    std::vector<BYTE> raw = RawValue(key, &type);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    const std::vector<uint8_t>& bytes = testing::BankKey(key);
    EXPECT_EQ(std::search(raw.begin(), raw.end(), bytes.begin(), bytes.end()), raw.end()) << "the value holds the key";
    // DPAPI opens it, and named it after the key.
    DATA_BLOB in{static_cast<DWORD>(raw.size()), raw.data()};
    DATA_BLOB out{};
    LPWSTR description = nullptr;
    ASSERT_TRUE(CryptUnprotectData(&in, &description, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out));
    EXPECT_EQ(std::vector<uint8_t>(out.pbData, out.pbData + out.cbData), bytes);
    const std::string name(PadKeyName(key));
    EXPECT_EQ(std::wstring(description), std::wstring(name.begin(), name.end()));
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    LocalFree(description);
  }
}

// Set on every write, also over a key that was there with a wider list.
TEST_F(Win32KeyStore, AdministratorsAndSystemChangeUsersRead) {
  SetRaw(PadKey::kDefaultMasterKey, REG_BINARY, {1, 2, 3});
  EXPECT_NE(Access(), kExpectedAccess);
  ReplaceWithBankKeys();
  EXPECT_EQ(Access(), kExpectedAccess);
}

// A 32-bit program writes and reads the 64-bit view, where the 64-bit modules and host read.
TEST_F(Win32KeyStore, OneStoreForBothBitnesses) {
  ReplaceWithBankKeys();
  EXPECT_TRUE(Open(KEY_WOW64_64KEY));
  if (sizeof(void*) == 4) {
    EXPECT_FALSE(Open(KEY_WOW64_32KEY)) << "a copy in the 32-bit view";
  }
}

TEST_F(Win32KeyStore, AnImportReplacesEveryKey) {
  ReplaceWithBankKeys();
  KeySet fewer;
  fewer.Put(PadKey::kDefaultMasterKeyDouble, testing::kBankMasterKeyDouble);
  ASSERT_EQ(store_.Replace(fewer).problem, "");
  KeySet keys;
  EXPECT_EQ(store_.Read(keys), "");
  EXPECT_FALSE(keys.Has(PadKey::kDefaultMasterKey));
  EXPECT_FALSE(keys.Has(PadKey::kSessionMasterKeyTriple));
  EXPECT_EQ(Held(keys, PadKey::kDefaultMasterKeyDouble), testing::kBankMasterKeyDouble);
}

// Values the store did not write are no keys, each named; the others still count. A public test
// key counts only on an installation for tests.
TEST_F(Win32KeyStore, ValuesNotOfTheStoreAreRefusedByName) {
  ReplaceWithBankKeys();
  SetRaw(PadKey::kDefaultMasterKey, REG_BINARY, {testing::kBankMasterKey.begin(), testing::kBankMasterKey.end()});
  SetRaw(PadKey::kDefaultMasterKeyDouble, REG_SZ, {'x', 0});
  KeySet keys;
  const std::string problem = store_.Read(keys);
  EXPECT_THAT(problem, HasSubstr("DEFAULT_MASTER_KEY could not be unprotected"));
  EXPECT_THAT(problem, HasSubstr("DEFAULT_MASTER_KEY_DOUBLE is not a REG_BINARY value"));
  EXPECT_FALSE(keys.Has(PadKey::kDefaultMasterKey));
  EXPECT_FALSE(keys.Has(PadKey::kDefaultMasterKeyDouble));
  EXPECT_EQ(Held(keys, PadKey::kSessionMasterKeyTriple), testing::kBankSessionMasterKeyTriple);

  KeySet publicKeys;
  PublicTestKeyStore().Read(publicKeys);
  ASSERT_EQ(store_.Replace(publicKeys).problem, "");
  KeySet refused;
  EXPECT_THAT(store_.Read(refused), HasSubstr("SESSION_MASTER_KEY_TRIPLE is the public test key"));
  EXPECT_TRUE(refused.Empty());
  KeySet forTests;
  EXPECT_EQ(SystemKeyStore(location_, true).Read(forTests), "");
  EXPECT_TRUE(forTests.Has(PadKey::kSessionMasterKeyTriple));
}

}  // namespace
}  // namespace torvadex
