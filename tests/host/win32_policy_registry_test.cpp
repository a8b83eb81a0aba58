/*
 * Runs LoadPolicy against the real registry of the machine. Each case puts values under one fixed
 * key with Write and compares what LoadPolicy("") returns with the values expected. The fixture
 * deletes that key in both hives before and after each case, so no case sees values left by
 * another. Running these tests therefore removes a policy already present at that path, and the
 * process needs the right to write under HKLM.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "host/policy_source.h"

// The policy as an administrator writes it under HKLM, and nowhere else.
namespace torvadex::host {
namespace {

constexpr wchar_t kKey[] = L"SOFTWARE\\Policies\\Torvadex";

class PolicyKey : public ::testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
  static void Clean() {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey);
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
  }
  // Writes a string value; a REG_MULTI_SZ's strings are separated by '|' here.
  static void Write(HKEY root, const wchar_t* name, DWORD type, std::wstring text) {
    // "2|4" becomes 2 NUL 4 NUL; the size below adds the string's own terminator as the second
    // closing NUL, (4 + 1) * 2 = 10 bytes.
    if (type == REG_MULTI_SZ) {
      for (wchar_t& c : text) c = c == L'|' ? L'\0' : c;
      text.push_back(L'\0');
    }
    const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    // A failed ASSERT returns from Write alone: the test is marked failed, but its body runs on.
    ASSERT_EQ(RegSetKeyValueW(root, kKey, name, type, text.c_str(), bytes), ERROR_SUCCESS);
  }
};

TEST_F(PolicyKey, NoKeyIsNoPolicy) { EXPECT_FALSE(LoadPolicy("")); }

TEST_F(PolicyKey, SitesAndPortsAreRead) {
  Write(HKEY_LOCAL_MACHINE, L"AllowedSites", REG_MULTI_SZ, L"https://bank.example|https://*.branch.example");
  Write(HKEY_LOCAL_MACHINE, L"AllowedComPorts", REG_SZ, L"1, 3;x");
  const auto policy = LoadPolicy("");
  ASSERT_TRUE(policy);
  EXPECT_EQ(policy->allowedSites, (std::vector<std::string>{"https://bank.example", "https://*.branch.example"}));
  ASSERT_TRUE(policy->allowedComPorts);
  EXPECT_EQ(*policy->allowedComPorts, (std::vector<int>{1, 3}));

  Write(HKEY_LOCAL_MACHINE, L"AllowedComPorts", REG_MULTI_SZ, L"2|4");
  EXPECT_EQ(*LoadPolicy("")->allowedComPorts, (std::vector<int>{2, 4}));
}

TEST_F(PolicyKey, TheCurrentUsersKeyChangesNothing) {
  Write(HKEY_CURRENT_USER, L"AllowedSites", REG_MULTI_SZ, L"https://evil.example");
  EXPECT_FALSE(LoadPolicy(""));
  Write(HKEY_LOCAL_MACHINE, L"AllowedSites", REG_MULTI_SZ, L"https://bank.example");
  EXPECT_EQ(LoadPolicy("")->allowedSites, std::vector<std::string>{"https://bank.example"});
}

}  // namespace
}  // namespace torvadex::host
