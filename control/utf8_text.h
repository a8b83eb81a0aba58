#pragma once

#include <string>
#include <string_view>

namespace torvadex {

// UTF-16 text as UTF-8, the form the site lock's rules compare. Unpaired surrogates become
// U+FFFD, so they match no rule.
std::string Utf8FromWide(std::wstring_view text);

}  // namespace torvadex
