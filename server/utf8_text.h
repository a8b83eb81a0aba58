#pragma once

#include <windows.h>

#include <string>

namespace torvadex {

// UTF-8 is the registry layer's 8-bit form: unlike the ANSI code page it holds every path and
// name exactly. Both conversions refuse an invalid sequence rather than replace it.
HRESULT Utf8FromWide(const std::wstring& text, std::string& utf8);
HRESULT WideFromUtf8(const std::string& utf8, std::wstring& text);

}  // namespace torvadex
