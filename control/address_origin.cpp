#include "control/address_origin.h"

#include <algorithm>

#include "win/com_ptr.h"
#include "win/unique_bstr.h"
#include "win/utf8.h"

namespace torvadex {

namespace {
constexpr wchar_t kUrlLibrary[] = L"urlmon.dll";
constexpr char kCreateUri[] = "CreateUri";
constexpr wchar_t kLocalFileScheme[] = L"file";
constexpr const wchar_t* kSchemesWithoutASite[] = {L"about", L"javascript", L"vbscript", L"mk", L"res"};
}  // namespace

AddressParser::CreateUriFunction AddressParser::Parser() const {
  std::call_once(loaded_, [this] {
    // From the system folder only: a library of that name beside the host program must not
    // stand in for it.
    library_ = UniqueModule(LoadLibraryExW(kUrlLibrary, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    // Returning normally uses up the once flag, so a failed load is not tried again and createUri_
    // stays null.
    if (!library_) return;
    // Through the generic function type, which converts to and from every other without warning.
    createUri_ = reinterpret_cast<CreateUriFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(library_.get(), kCreateUri)));
  });
  return createUri_;
}

ComPtr<IUri> AddressParser::Parsed(const OLECHAR* address) const {
  ComPtr<IUri> uri;
  if (address == nullptr || *address == L'\0') return uri;
  const CreateUriFunction createUri = Parser();
  if (createUri == nullptr || FAILED(createUri(address, Uri_CREATE_CANONICALIZE, 0, uri.put()))) uri.reset();
  return uri;
}

AddressParser::Kind AddressParser::KindOf(const OLECHAR* address) const {
  if (address == nullptr || *address == L'\0') return Kind::kNoSiteOfItsOwn;
  const ComPtr<IUri> uri = Parsed(address);
  UniqueBstr scheme;
  if (!uri || uri->GetSchemeName(scheme.put()) != S_OK) return Kind::kWebPage;
  if (_wcsicmp(scheme.get(), kLocalFileScheme) == 0) return Kind::kLocalFile;
  const auto named = [&scheme](const wchar_t* other) { return _wcsicmp(scheme.get(), other) == 0; };
  return std::ranges::any_of(kSchemesWithoutASite, named) ? Kind::kNoSiteOfItsOwn : Kind::kWebPage;
}

std::optional<PageOrigin> AddressParser::OriginOf(const OLECHAR* address) const {
  const ComPtr<IUri> uri = Parsed(address);
  if (!uri) return std::nullopt;
  BOOL hasUserInfo = FALSE;
  if (FAILED(uri->HasProperty(Uri_PROPERTY_USER_INFO, &hasUserInfo)) || hasUserInfo) return std::nullopt;

  UniqueBstr scheme;
  UniqueBstr host;
  // SUCCEEDED would also accept S_FALSE, so the test is for S_OK: an address without a host gives
  // no origin.
  if (uri->GetSchemeName(scheme.put()) != S_OK || uri->GetHost(host.put()) != S_OK) return std::nullopt;
  PageOrigin origin{Utf8FromWide({scheme.get(), scheme.length()}), Utf8FromWide({host.get(), host.length()}),
                    std::nullopt};
  if (origin.host.size() >= 2 && origin.host.front() == '[' && origin.host.back() == ']') {
    // The 5 characters of "[::1]" become the 3 of "::1".
    origin.host = origin.host.substr(1, origin.host.size() - 2);
  }
  DWORD port = 0;
  // Without a port the origin keeps nullopt, not the 0 that port starts with.
  if (uri->GetPort(&port) == S_OK) origin.port = static_cast<unsigned>(port);
  return origin;
}

}  // namespace torvadex
