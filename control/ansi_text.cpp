#include "control/ansi_text.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "control/utf8_text.h"
#include "secret/secure_wipe.h"

namespace torvadex {
namespace {

// A double-byte code page needs two bytes for a character. Code pages with longer sequences
// (UTF-8 as the ANSI code page) are asked for their size, so a copy is never cut.
constexpr size_t kBytesPerCharacter = 2;

HRESULT LastConversionError() { return HRESULT_FROM_WIN32(GetLastError()); }

}  // namespace

HRESULT AnsiText::Assign(std::wstring_view text) {
  Clear();
  const size_t length = text.size();
  if (length == 0) return S_OK;
  if (text.find(L'\0') != std::wstring_view::npos) return E_INVALIDARG;
  if (length > (static_cast<size_t>(INT_MAX) - 1) / kBytesPerCharacter) return E_OUTOFMEMORY;

  const int characters = static_cast<int>(length);
  const int needed = WideCharToMultiByte(CP_ACP, 0, text.data(), characters, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return LastConversionError();
  const size_t capacity = std::max(length * kBytesPerCharacter, static_cast<size_t>(needed)) + 1;

  std::unique_ptr<char[]> bytes;
  try {
    bytes = std::make_unique<char[]>(capacity);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  const int written = WideCharToMultiByte(CP_ACP, 0, text.data(), characters, bytes.get(),
                                          static_cast<int>(capacity - 1), nullptr, nullptr);
  if (written <= 0) {
    const HRESULT error = LastConversionError();
    SecureWipe(bytes.get(), capacity);
    return error;
  }
  bytes_ = std::move(bytes);
  capacity_ = capacity;
  return S_OK;
}

void AnsiText::Clear() {
  if (bytes_) SecureWipe(bytes_.get(), capacity_);
  bytes_.reset();
  capacity_ = 0;
}

UniqueBstr AnsiToBstr(const char* text) {
  const int length = static_cast<int>(std::strlen(text));
  // The empty text is answered here because a conversion of 0 bytes returns 0, which below means
  // failure; the result is an empty string, not null.
  if (length == 0) return UniqueBstr(SysAllocStringLen(nullptr, 0));
  const int characters = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
  if (characters <= 0) return UniqueBstr();
  UniqueBstr result(SysAllocStringLen(nullptr, static_cast<UINT>(characters)));
  if (!result) return result;
  if (MultiByteToWideChar(CP_ACP, 0, text, length, result.get(), characters) != characters) WipeAndReset(result);
  return result;
}

core::TextCodec AnsiCodec() {
  return {.toDevice = [](std::string_view text, SecretText& device) {
            UniqueBstr wide = BstrFromUtf8(text);
            AnsiText ansi;
            const bool converted = wide && SUCCEEDED(ansi.Assign({wide.get(), wide.length()}));
            WipeAndReset(wide);
            if (converted) device.Assign(ansi.Get());
            return converted;
          },
          .fromDevice = [](std::string_view device, SecretText& text) {
            const SecretText terminated(device);
            UniqueBstr wide = AnsiToBstr(terminated.CStr());
            if (!wide) return false;
            text = SecretUtf8FromWide({wide.get(), wide.length()});
            WipeAndReset(wide);
            return true;
          }};
}

}  // namespace torvadex
