#include "control/utf8_text.h"

#include <windows.h>

#include "secret/secure_wipe.h"
#include "secret/wiping_allocator.h"
#include "win/utf8.h"

namespace torvadex {

SecretText SecretUtf8FromWide(std::wstring_view text) {
  // The allocator wipes a block it frees; the in-object buffer is wiped here.
  WipedString bytes = Utf8As<WipedString>(text);
  SecretText secret(bytes);
  SecureWipe(bytes.data(), bytes.size());
  return secret;
}

UniqueBstr BstrFromUtf8(std::string_view text) {
  if (text.empty()) return UniqueBstr(SysAllocStringLen(nullptr, 0));
  const int length = static_cast<int>(text.size());
  const int characters = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  if (characters <= 0) return UniqueBstr();
  UniqueBstr result(SysAllocStringLen(nullptr, static_cast<UINT>(characters)));
  if (result && MultiByteToWideChar(CP_UTF8, 0, text.data(), length, result.get(), characters) != characters) {
    WipeAndReset(result);
  }
  return result;
}

}  // namespace torvadex
