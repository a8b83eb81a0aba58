#pragma once

#include <string_view>

#include "secret/secret_text.h"
#include "win/unique_bstr.h"

namespace torvadex {

// UTF-16 text as the UTF-8 the object keeps, for a text that may be a secret: no copy is left
// behind. Unpaired surrogates become U+FFFD.
SecretText SecretUtf8FromWide(std::wstring_view text);

// A new automation string from UTF-8; null when memory or the conversion fails.
UniqueBstr BstrFromUtf8(std::string_view text);

}  // namespace torvadex
