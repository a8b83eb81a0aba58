#include "control/address_origin.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

// Page addresses through the platform's URL parser: what reaches the origin rules.
namespace torvadex {
namespace {

struct AddressCase {
  const char* name;
  const wchar_t* address;
  std::optional<PageOrigin> origin;
};

void PrintTo(const AddressCase& c, std::ostream* out) { *out << c.name; }

std::optional<PageOrigin> Origin(const char* scheme, const char* host, std::optional<unsigned> port) {
  return PageOrigin{scheme, host, port};
}

// The port of an address that names none may come back as the scheme's default; the rules
// treat both alike, so the cases name the default.
const AddressCase kAddressCases[] = {
    {"https_page", L"https://bank.example/counter/index.html?x=1#top", Origin("https", "bank.example", 443)},
    {"case_folded", L"HTTPS://Bank.EXAMPLE/", Origin("https", "bank.example", 443)},
    {"explicit_default_port", L"https://bank.example:443/", Origin("https", "bank.example", 443)},
    {"other_port", L"https://bank.example:8443/", Origin("https", "bank.example", 8443)},
    {"http_page", L"http://counter.local/page", Origin("http", "counter.local", 80)},
    {"ipv6", L"http://[fe80::1]:8080/", Origin("http", "fe80::1", 8080)},
    {"user", L"https://user@bank.example/", std::nullopt},
    {"user_and_password", L"https://user:secret@bank.example/", std::nullopt},
    {"user_looking_like_host", L"https://bank.example@evil.test/", std::nullopt},
    {"empty_user", L"https://@bank.example/", std::nullopt},
    {"relative", L"/counter/index.html", std::nullopt},
    {"empty", L"", std::nullopt},
};

class AddressOriginTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressOriginTest, Parsed) {
  const AddressCase& c = GetParam();
  const std::optional<PageOrigin> origin = AddressParser().OriginOf(c.address);
  ASSERT_EQ(origin.has_value(), c.origin.has_value());
  if (!origin) return;
  EXPECT_EQ(origin->scheme, c.origin->scheme);
  EXPECT_EQ(origin->host, c.origin->host);
  EXPECT_EQ(origin->port.value_or(0), c.origin->port.value_or(0));
}

INSTANTIATE_TEST_SUITE_P(Addresses, AddressOriginTest, ::testing::ValuesIn(kAddressCases),
                         [](const ::testing::TestParamInfo<AddressCase>& info) { return info.param.name; });

// Only a document of its own site's address tells who calls; the others run with their maker's.
TEST(AddressOrigin, KindOfDocument) {
  using Kind = AddressParser::Kind;
  const struct {
    const wchar_t* address;
    Kind kind;
  } cases[] = {
      {L"https://bank.example/", Kind::kWebPage},
      {L"HTTP://bank.example:8080/x", Kind::kWebPage},
      {L"ftp://evil.test/page.htm", Kind::kWebPage},
      {L"x-unknown://evil.test/", Kind::kWebPage},
      {L"::", Kind::kWebPage},
      {L"/counter/index.html", Kind::kWebPage},
      {L"file:///C:/counter/index.html", Kind::kLocalFile},
      {L"FILE://server/share/page.htm", Kind::kLocalFile},
      {L"about:blank", Kind::kNoSiteOfItsOwn},
      {L"About:SrcDoc", Kind::kNoSiteOfItsOwn},
      {L"javascript:void(0)", Kind::kNoSiteOfItsOwn},
      {L"vbscript:Empty", Kind::kNoSiteOfItsOwn},
      {L"mk:@MSITStore:C:/help/counter.chm::/page.htm", Kind::kNoSiteOfItsOwn},
      {L"res://ieframe.dll/blank.htm", Kind::kNoSiteOfItsOwn},
      {L"", Kind::kNoSiteOfItsOwn},
      {nullptr, Kind::kNoSiteOfItsOwn},
  };
  const AddressParser parser;
  for (const auto& c : cases) {
    EXPECT_EQ(parser.KindOf(c.address), c.kind) << (c.address != nullptr ? c.address : L"(null)");
  }
}

TEST(AddressOrigin, PagesWithoutAHostHaveNoneToMatch) {
  for (const wchar_t* address : {L"about:blank", L"file:///C:/pages/counter.html"}) {
    const std::optional<PageOrigin> origin = AddressParser().OriginOf(address);
    EXPECT_TRUE(!origin || origin->host.empty());
  }
  EXPECT_FALSE(AddressParser().OriginOf(nullptr));
}

}  // namespace
}  // namespace torvadex
