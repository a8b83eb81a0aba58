#pragma once

#include <string>
#include <string_view>

#include "control/unique_bstr.h"
#include "core/secret_text.h"

namespace torvadex {

// UTF-16 text as UTF-8: the form the site lock's rules compare and the form the object keeps
// its texts in. Unpaired surrogates become U+FFFD, so they match no rule.
std::string Utf8FromWide(std::wstring_view text);
// The same for a text that may be a secret: no copy is left behind.
core::SecretText SecretUtf8FromWide(std::wstring_view text);

// A new automation string from UTF-8; null when memory or the conversion fails.
UniqueBstr BstrFromUtf8(std::string_view text);

}  // namespace torvadex
