#pragma once

#include <optional>
#include <string>

namespace torvadex {

// Where a page comes from: the parts of its address that the platform's URL parser gave, in
// UTF-8. The host carries no brackets around an IPv6 literal; the port is empty when the
// address names none.
struct PageOrigin {
  std::string scheme;
  std::string host;
  std::optional<unsigned> port;
};

}  // namespace torvadex
