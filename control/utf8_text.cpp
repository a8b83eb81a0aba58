/*
 * Converts between automation's UTF-16 and the object's UTF-8, copying ASCII directly and leaving
 * the rest to the system. The system's converter is called twice, first without a buffer to learn
 * the size, then to fill one of that size.
 */
#include "control/utf8_text.h"

#include <windows.h>

#include <algorithm>

namespace torvadex {
namespace {

constexpr unsigned kAsciiEnd = 0x80;

// Text in ASCII alone, the usual case (digits, keys, track data), is the same characters in
// both forms: copied across without asking the system to convert.
template <typename Unit>
bool IsAscii(std::basic_string_view<Unit> text) {
  // Where char is signed, the byte 0xC3 becomes 0xFFFFFFC3 in the cast, which is still not below
  // 0x80.
  return std::ranges::all_of(text, [](Unit unit) { return static_cast<unsigned>(unit) < kAsciiEnd; });
}

}  // namespace

SecretText SecretUtf8FromWide(std::wstring_view text) {
  SecretText secret;
  if (text.empty()) return secret;
  if (IsAscii(text)) {
    secret.AssignWritten(text.size(), [text](char* bytes) { std::ranges::copy(text, bytes); });
    return secret;
  }
  const int length = static_cast<int>(text.size());
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return secret;
  secret.AssignWritten(static_cast<size_t>(size), [text, length, size](char* bytes) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, bytes, size, nullptr, nullptr);
  });
  return secret;
}

UniqueBstr BstrFromUtf8(std::string_view text) {
  // Empty text counts as ASCII, so it gives an empty string, not null.
  if (IsAscii(text)) {
    UniqueBstr result(SysAllocStringLen(nullptr, static_cast<UINT>(text.size())));
    if (result) std::ranges::copy(text, result.get());
    return result;
  }
  const int length = static_cast<int>(text.size());
  const int characters = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  if (characters <= 0) return UniqueBstr();
  UniqueBstr result(SysAllocStringLen(nullptr, static_cast<UINT>(characters)));
  // A different count means the conversion failed, so the partial text is wiped and null returned.
  if (result && MultiByteToWideChar(CP_UTF8, 0, text.data(), length, result.get(), characters) != characters) {
    WipeAndReset(result);
  }
  return result;
}

}  // namespace torvadex
