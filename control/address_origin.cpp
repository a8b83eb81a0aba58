#include "control/address_origin.h"

#include <urlmon.h>

#include "win/com_ptr.h"
#include "win/unique_bstr.h"
#include "win/utf8.h"

namespace torvadex {

namespace {

ComPtr<IUri> ParsedAddress(const OLECHAR* address) {
  ComPtr<IUri> uri;
  if (address == nullptr || *address == L'\0' || FAILED(CreateUri(address, Uri_CREATE_CANONICALIZE, 0, uri.put()))) {
    uri.reset();
  }
  return uri;
}

}  // namespace

bool IsWebAddress(const OLECHAR* address) {
  const ComPtr<IUri> uri = ParsedAddress(address);
  UniqueBstr scheme;
  if (!uri || uri->GetSchemeName(scheme.put()) != S_OK) return false;
  return _wcsicmp(scheme.get(), L"http") == 0 || _wcsicmp(scheme.get(), L"https") == 0;
}

std::optional<PageOrigin> OriginOfAddress(const OLECHAR* address) {
  const ComPtr<IUri> uri = ParsedAddress(address);
  if (!uri) return std::nullopt;
  BOOL hasUserInfo = FALSE;
  if (FAILED(uri->HasProperty(Uri_PROPERTY_USER_INFO, &hasUserInfo)) || hasUserInfo) return std::nullopt;

  UniqueBstr scheme;
  UniqueBstr host;
  if (uri->GetSchemeName(scheme.put()) != S_OK || uri->GetHost(host.put()) != S_OK) return std::nullopt;
  PageOrigin origin{Utf8FromWide({scheme.get(), scheme.length()}), Utf8FromWide({host.get(), host.length()}),
                    std::nullopt};
  if (origin.host.size() >= 2 && origin.host.front() == '[' && origin.host.back() == ']') {
    origin.host = origin.host.substr(1, origin.host.size() - 2);
  }
  DWORD port = 0;
  if (uri->GetPort(&port) == S_OK) origin.port = static_cast<unsigned>(port);
  return origin;
}

}  // namespace torvadex
