#pragma once

#include <windows.h>
#include <urlmon.h>

#include <mutex>
#include <optional>

#include "sitelock/page_origin.h"
#include "win/com_ptr.h"
#include "win/unique_handles.h"

namespace torvadex {

// Page addresses to origins through the platform's URL parser. Its library is loaded at the
// first address to judge and let go with this object, not imported by the module: it brings
// about eight more libraries, which every object's creation would pay for, while only a site
// lock with a list of sites ever parses an address. Safe to call from several threads.
class AddressParser {
 public:
  // The origin of a page address. Empty for a text that is no absolute address, that carries
  // user information (https://user@host/ is made to look like another host to a reader), or
  // when the parser can't be loaded.
  std::optional<PageOrigin> OriginOf(const OLECHAR* address) const;

  // What kind of document an address is. A local file (file:) is the terminal's own. A document
  // of about:, javascript:, vbscript:, mk: or res:, or with an empty address (a frame without a
  // source is about:blank), names no site of its own: it runs with the origin of whoever made
  // it, so its address says nothing about who calls. Any other address is a web page's, judged
  // by its own origin: http and https, a scheme the control doesn't know, and a text the parser
  // can't read, which has no origin to match.
  enum class Kind { kWebPage, kLocalFile, kNoSiteOfItsOwn };
  Kind KindOf(const OLECHAR* address) const;

 private:
  using CreateUriFunction = decltype(&CreateUri);
  CreateUriFunction Parser() const;
  // The address parsed; null for an empty one, one that is no absolute address, or no parser.
  ComPtr<IUri> Parsed(const OLECHAR* address) const;

  mutable std::once_flag loaded_;
  mutable UniqueModule library_;
  mutable CreateUriFunction createUri_ = nullptr;
};

}  // namespace torvadex
