/*
 * Converts strictly between UTF-16 and UTF-8, each way in two passes: the first measures the
 * result and the second fills a buffer of that size. On failure the output is left empty and the
 * system's error is returned as an HRESULT.
 */
#include "win/utf8.h"

#include <climits>

#include "win/hresult.h"

namespace torvadex {

HRESULT ExactUtf8FromWide(const std::wstring& text, std::string& utf8) {
  utf8.clear();
  // The Windows call treats a length of zero as an error, so empty text is answered here.
  if (text.empty()) return S_OK;
  // The length is passed as an int; this check keeps the cast below from changing it.
  if (text.size() > INT_MAX) return E_INVALIDARG;
  const int length = static_cast<int>(text.size());
  const int needed = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return LastErrorResult();
  // The length was given explicitly, so needed counts no terminator: a lone U+00E9 takes 2 bytes.
  utf8.resize(static_cast<size_t>(needed));
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, utf8.data(), needed, nullptr, nullptr) !=
      needed) {
    utf8.clear();
    return LastErrorResult();
  }
  return S_OK;
}

HRESULT ExactWideFromUtf8(const std::string& utf8, std::wstring& text) {
  text.clear();
  if (utf8.empty()) return S_OK;
  if (utf8.size() > INT_MAX) return E_INVALIDARG;
  const int length = static_cast<int>(utf8.size());
  // With MB_ERR_INVALID_CHARS a malformed sequence makes this measuring pass return 0, before text
  // is resized.
  const int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
  if (needed <= 0) return LastErrorResult();
  text.resize(static_cast<size_t>(needed));
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, text.data(), needed) != needed) {
    text.clear();
    return LastErrorResult();
  }
  return S_OK;
}

}  // namespace torvadex
