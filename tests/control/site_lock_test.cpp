#include "control/site_lock.h"

#include <gtest/gtest.h>
#include <objsafe.h>
#include <ocidl.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/fake_page.h"

// The site lock with the pages a browser would show it: an object element's document, or a
// script engine's site that serves the calling frame's window or knows only the browser's
// location.
namespace torvadex {
namespace {

constexpr DWORD kScripting = INTERFACESAFE_FOR_UNTRUSTED_CALLER;
constexpr short kPort = 5;

SitePolicy BankOnly() { return SitePolicy{std::vector<std::string>{"https://bank.example"}, std::nullopt}; }

ComPtr<IUnknown> PageSite(const wchar_t* address, FakePageKind kind = FAKE_PAGE_DOCUMENT, const wchar_t* top = nullptr) {
  return ComPtr<IUnknown>(CreateFakeFramePageSite(address, top != nullptr ? top : address, kind));
}

struct SiteCase {
  const char* name;
  const wchar_t* address;  // null: no site
  FakePageKind kind;
  bool permitted;          // for a host that asked for safety for untrusted callers
  bool permittedUnasked;   // for one that never asked
  const wchar_t* top = nullptr;  // the top page, when another
};

void PrintTo(const SiteCase& c, std::ostream* out) { *out << c.name; }

// A web page is judged whether or not its host asked for safety; a host that never asked, with no
// web page, is a program on the terminal.
const SiteCase kSiteCases[] = {
    {"document_on_the_list", L"https://bank.example/counter", FAKE_PAGE_DOCUMENT, true, true},
    {"document_off_the_list", L"https://evil.test/", FAKE_PAGE_DOCUMENT, false, false},
    {"plain_http_document_off_the_list", L"http://evil.test:8080/", FAKE_PAGE_DOCUMENT, false, false},
    {"document_with_user", L"https://user@bank.example/", FAKE_PAGE_DOCUMENT, false, false},
    // A page whose document names no address has no origin to match.
    {"document_without_address", L"", FAKE_PAGE_DOCUMENT, false, true},
    {"local_document", L"file:///C:/counter/index.html", FAKE_PAGE_DOCUMENT, false, true},
    {"browser_on_the_list", L"https://bank.example/", FAKE_PAGE_BROWSER, true, true},
    {"browser_off_the_list", L"https://evil.test/", FAKE_PAGE_BROWSER, false, false},
    // new ActiveXObject in a frame: the frame's own document, never the top page's location.
    {"frame_off_the_list_in_listed_top", L"https://evil.test/", FAKE_PAGE_SCRIPT, false, false, L"https://bank.example/"},
    {"frame_on_the_list_in_other_top", L"https://bank.example/", FAKE_PAGE_SCRIPT, true, true, L"https://evil.test/"},
    // A frame whose document can't be had: the location is the top page's, and proves nothing.
    {"frame_without_document", L"https://bank.example/", FAKE_PAGE_FRAME_BROWSER, false, false},
    {"no_site", nullptr, FAKE_PAGE_DOCUMENT, false, true},
};

class SiteLockTest : public ::testing::TestWithParam<SiteCase> {};

TEST_P(SiteLockTest, TheCallingDocumentDecides) {
  const SiteCase& c = GetParam();
  SiteLock lock(BankOnly());
  if (c.address != nullptr) lock.SetSite(PageSite(c.address, c.kind, c.top).get());
  EXPECT_EQ(lock.PermitsMethod(kScripting, kPort).permitted, c.permitted);
  EXPECT_EQ(lock.RefusesSitedPage(kScripting), c.address != nullptr && !c.permitted);
  EXPECT_EQ(lock.PermitsMethod(0, kPort).permitted, c.permittedUnasked) << "a host that asked no safety";
  EXPECT_TRUE(SiteLock(SitePolicy{}).PermitsMethod(kScripting, kPort).permitted) << "no policy";
}

INSTANTIATE_TEST_SUITE_P(Pages, SiteLockTest, ::testing::ValuesIn(kSiteCases),
                         [](const ::testing::TestParamInfo<SiteCase>& info) { return info.param.name; });

TEST(SiteLock, DecidesAgainWhenTheSiteChanges) {
  SiteLock lock(BankOnly());
  lock.SetSite(PageSite(L"https://bank.example/").get());
  EXPECT_TRUE(lock.PermitsMethod(kScripting, kPort).permitted);
  lock.SetSite(PageSite(L"https://evil.test/").get());
  EXPECT_FALSE(lock.PermitsMethod(kScripting, kPort).permitted);
  EXPECT_EQ(lock.PermitsMethod(kScripting, kPort).rule, "origin https://evil.test:443 not in AllowedSites https://bank.example");
  EXPECT_TRUE(lock.RefusesSitedPage(kScripting));
  lock.SetSite(nullptr);
  EXPECT_FALSE(lock.PermitsMethod(kScripting, kPort).permitted);
  EXPECT_FALSE(lock.RefusesSitedPage(kScripting)) << "not sited: the site may still come";
}

// The URL parser's library, which brings about eight more, is loaded when a page is first
// judged, not with the module or the object, and goes with the object.
TEST(SiteLock, LoadsTheUrlParserOnlyToJudgeAPage) {
  const auto loaded = [] { return GetModuleHandleW(L"urlmon.dll") != nullptr; };
  ASSERT_FALSE(loaded()) << "loaded with the program: the module imports it again";
  {
    SiteLock lock(BankOnly());
    EXPECT_TRUE(lock.PermitsMethod(0, kPort).permitted);
    EXPECT_FALSE(loaded()) << "a caller with no page to judge (a script host that gives no site)";
    lock.SetSite(PageSite(L"https://bank.example/").get());
    EXPECT_TRUE(lock.PermitsMethod(kScripting, kPort).permitted);
    EXPECT_TRUE(loaded());
    lock.SetSite(PageSite(L"https://evil.test/").get());
    EXPECT_FALSE(lock.PermitsMethod(kScripting, kPort).permitted) << "the loaded parser judges the next page too";
  }
  EXPECT_FALSE(loaded());
}

TEST(SiteLock, PortsOffTheListRefusedForEveryCaller) {
  SiteLock lock(SitePolicy{std::nullopt, std::vector<int>{3, 5}});
  EXPECT_TRUE(lock.PermitsMethod(0, 3).permitted);
  EXPECT_TRUE(lock.PermitsMethod(kScripting, 5).permitted);
  EXPECT_FALSE(lock.PermitsMethod(0, 4).permitted);
  EXPECT_FALSE(lock.PermitsMethod(kScripting, 1).permitted);
  // The support trace names the rule that refused.
  EXPECT_EQ(lock.PermitsMethod(0, 4).rule, "COM4 not in AllowedComPorts 3, 5");
}

TEST(SiteLock, GetSiteHandsOutTheSiteHeld) {
  SiteLock lock(SitePolicy{});
  void* site = &lock;
  EXPECT_EQ(lock.GetSite(IID_IUnknown, &site), E_FAIL);
  EXPECT_EQ(site, nullptr);
  EXPECT_EQ(lock.GetSite(IID_IUnknown, nullptr), E_POINTER);

  const ComPtr<IUnknown> page = PageSite(L"https://bank.example/");
  lock.SetSite(page.get());
  ComPtr<IOleClientSite> client;
  ASSERT_EQ(lock.GetSite(IID_IOleClientSite, client.put_void()), S_OK);
  ComPtr<IUnknown> identity;
  ASSERT_EQ(client->QueryInterface(IID_IUnknown, identity.put_void()), S_OK);
  EXPECT_EQ(identity.get(), page.get());
  site = &lock;
  EXPECT_EQ(lock.GetSite(IID_IServiceProvider, &site), E_NOINTERFACE);
  EXPECT_EQ(site, nullptr);
}

}  // namespace
}  // namespace torvadex
