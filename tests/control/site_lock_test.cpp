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

// A page whose calling document is at address, its frame held by the frames at holders (the
// nearest first; a null one withholds its document), in a browser whose location is top.
ComPtr<IUnknown> PageSite(const wchar_t* address, FakePageKind kind = FAKE_PAGE_DOCUMENT, const wchar_t* top = nullptr,
                          const std::vector<const wchar_t*>& holders = {}) {
  return ComPtr<IUnknown>(
      CreateFakePageSite(address, holders.data(), holders.size(), top != nullptr ? top : address, kind));
}

struct SiteCase {
  const char* name;
  const wchar_t* address;  // null: no site
  FakePageKind kind;
  bool permitted;          // for a host that asked for safety for untrusted callers
  bool permittedUnasked;   // for one that never asked
  const wchar_t* top = nullptr;  // the top page, when another
  std::vector<const wchar_t*> holders = {};
};

void PrintTo(const SiteCase& c, std::ostream* out) { *out << c.name; }

constexpr wchar_t kBank[] = L"https://bank.example/counter";
constexpr wchar_t kEvil[] = L"https://evil.test/";
constexpr wchar_t kBlank[] = L"about:blank";
constexpr wchar_t kLocal[] = L"file:///C:/counter/index.html";

// A web page is judged whether or not its host asked for safety; a host that never asked, with no
// web page, is a program on the terminal. A document whose address names no site of its own is
// judged by the nearest document up its frames that does, and refused where there is none.
const SiteCase kSiteCases[] = {
    {"document_on_the_list", kBank, FAKE_PAGE_DOCUMENT, true, true},
    {"document_off_the_list", kEvil, FAKE_PAGE_DOCUMENT, false, false},
    {"plain_http_document_off_the_list", L"http://evil.test:8080/", FAKE_PAGE_DOCUMENT, false, false},
    {"document_with_user", L"https://user@bank.example/", FAKE_PAGE_DOCUMENT, false, false},
    {"local_document", kLocal, FAKE_PAGE_DOCUMENT, false, true},
    // Addresses that name no site of their own, in a top frame: nothing holds them.
    {"document_without_address", L"", FAKE_PAGE_DOCUMENT, false, false},
    {"blank_document", kBlank, FAKE_PAGE_DOCUMENT, false, false},
    {"source_document", L"about:srcdoc", FAKE_PAGE_DOCUMENT, false, false},
    {"script_address_document", L"javascript:void(0)", FAKE_PAGE_DOCUMENT, false, false},
    {"help_file_document", L"mk:@MSITStore:C:/help/counter.chm::/page.htm", FAKE_PAGE_DOCUMENT, false, false},
    {"resource_document", L"res://ieframe.dll/blank.htm", FAKE_PAGE_DOCUMENT, false, false},
    {"unreadable_address_document", L"::", FAKE_PAGE_DOCUMENT, false, false},
    {"blank_in_a_browser_frame_with_a_listed_location", kBlank, FAKE_PAGE_SCRIPT, false, false, kBank},
    // The same held by frames: the nearest holder with a site of its own decides.
    {"blank_held_by_a_listed_page", kBlank, FAKE_PAGE_DOCUMENT, true, true, nullptr, {kBank}},
    {"blank_held_by_a_page_off_the_list", kBlank, FAKE_PAGE_DOCUMENT, false, false, nullptr, {kEvil}},
    {"blank_held_by_blank_held_by_a_listed_page", kBlank, FAKE_PAGE_DOCUMENT, true, true, nullptr, {kBlank, kBank}},
    {"blank_held_by_a_listed_page_inside_one_off_the_list", kBlank, FAKE_PAGE_DOCUMENT, true, true, nullptr,
     {kBank, kEvil}},
    {"blank_held_by_a_page_off_the_list_inside_a_listed_one", kBlank, FAKE_PAGE_DOCUMENT, false, false, nullptr,
     {kEvil, kBank}},
    {"script_address_held_by_a_listed_page", L"javascript:''", FAKE_PAGE_DOCUMENT, true, true, nullptr, {kBank}},
    {"empty_address_held_by_a_page_off_the_list", L"", FAKE_PAGE_DOCUMENT, false, false, nullptr, {kEvil}},
    {"blank_held_by_a_local_document", kBlank, FAKE_PAGE_DOCUMENT, false, true, nullptr, {kLocal}},
    // A holder whose document is withheld says nothing, and its own holder did not make the frame.
    {"blank_held_by_a_withheld_document", kBlank, FAKE_PAGE_DOCUMENT, false, false, nullptr, {nullptr, kBank}},
    {"vbscript_address_held_by_a_listed_page", L"vbscript:Empty", FAKE_PAGE_DOCUMENT, true, true, nullptr, {kBank}},
    // A document with a site of its own decides for itself, whatever holds it; so does one whose
    // address can't be read.
    {"page_off_the_list_held_by_a_listed_page", kEvil, FAKE_PAGE_DOCUMENT, false, false, nullptr, {kBank}},
    {"other_scheme_held_by_a_listed_page", L"ftp://evil.test/page.htm", FAKE_PAGE_DOCUMENT, false, false, nullptr,
     {kBank}},
    {"unreadable_address_held_by_a_listed_page", L"::", FAKE_PAGE_DOCUMENT, false, false, nullptr, {kBank}},
    {"browser_on_the_list", L"https://bank.example/", FAKE_PAGE_BROWSER, true, true},
    {"browser_off_the_list", kEvil, FAKE_PAGE_BROWSER, false, false},
    {"browser_at_blank", kBlank, FAKE_PAGE_BROWSER, false, false},
    // new ActiveXObject in a frame: the frame's own document, never the top page's location.
    {"frame_off_the_list_in_listed_top", kEvil, FAKE_PAGE_SCRIPT, false, false, L"https://bank.example/"},
    {"frame_on_the_list_in_other_top", L"https://bank.example/", FAKE_PAGE_SCRIPT, true, true, kEvil},
    {"blank_frame_held_by_a_listed_page", kBlank, FAKE_PAGE_SCRIPT, true, true, kEvil, {kBank}},
    {"blank_frame_held_by_a_page_off_the_list", kBlank, FAKE_PAGE_SCRIPT, false, false, kBank, {kEvil}},
    // A frame whose document can't be had: the location is the top page's, and proves nothing.
    {"frame_without_document", L"https://bank.example/", FAKE_PAGE_FRAME_BROWSER, false, false},
    {"no_site", nullptr, FAKE_PAGE_DOCUMENT, false, true},
};

class SiteLockTest : public ::testing::TestWithParam<SiteCase> {};

TEST_P(SiteLockTest, TheCallingDocumentDecides) {
  const SiteCase& c = GetParam();
  SiteLock lock(BankOnly());
  if (c.address != nullptr) lock.SetSite(PageSite(c.address, c.kind, c.top, c.holders).get());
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

// A frame that names no site of its own is refused as a page off the list is, naming the holder
// that decided or that none could be had.
TEST(SiteLock, RefusalOfAFrameNamesWhatDecided) {
  SiteLock lock(BankOnly());
  lock.SetSite(PageSite(kBlank, FAKE_PAGE_DOCUMENT, nullptr, {kEvil}).get());
  EXPECT_EQ(lock.PermitsMethod(0, kPort).rule, "origin https://evil.test:443 not in AllowedSites https://bank.example");
  lock.SetSite(PageSite(kBlank, FAKE_PAGE_DOCUMENT).get());
  EXPECT_EQ(lock.PermitsMethod(0, kPort).rule, "no page origin known, AllowedSites https://bank.example");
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
