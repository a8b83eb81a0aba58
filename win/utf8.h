#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace torvadex {

// UTF-16 text as UTF-8 in a string of the caller's kind (one that wipes itself for a secret):
// the form the site lock's rules compare and the object keeps its texts in. Unpaired surrogates
// become U+FFFD, so they match no rule.
template <typename Bytes>
Bytes Utf8As(std::wstring_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  Bytes bytes(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, bytes.data(), size, nullptr, nullptr);
  return bytes;
}

inline std::string Utf8FromWide(std::wstring_view text) { return Utf8As<std::string>(text); }

// UTF-8 is the registry layer's 8-bit form: unlike the ANSI code page it holds every path and
// name exactly. Both conversions refuse an invalid sequence rather than replace it.
HRESULT ExactUtf8FromWide(const std::wstring& text, std::string& utf8);
HRESULT ExactWideFromUtf8(const std::string& utf8, std::wstring& text);

}  // namespace torvadex
