#pragma once

#include <cstring>
#include <string_view>

#include "secret/secure_wipe.h"
#include "secret/wiping_allocator.h"

namespace torvadex {

// An 8-bit text that may be a key, a PIN, an account number or track data: every byte it held
// is overwritten when it changes or goes, the in-object short-string buffer included. Like the
// device side, it never holds a zero byte: a text is taken up to its first one.
class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string_view text) { Assign(text); }
  ~SecretText() { Clear(); }
  SecretText(const SecretText& other) : text_(other.text_) {}
  SecretText& operator=(const SecretText& other) {
    if (this != &other) Assign(other.View());
    return *this;
  }
  // A move copies and wipes the source: handing over the block would leave the source's
  // short-string bytes behind.
  SecretText(SecretText&& other) : text_(other.text_) { other.Clear(); }
  SecretText& operator=(SecretText&& other) {
    if (this != &other) {
      Assign(other.View());
      other.Clear();
    }
    return *this;
  }

  void Assign(std::string_view text) {
    Clear();
    text_.assign(text.substr(0, text.find('\0')));
  }
  // The text that write puts into a zero-filled buffer of size bytes (up to its first zero
  // byte), so that a conversion fills the text itself and leaves no copy of its own.
  template <typename Write>
  void AssignWritten(size_t size, Write&& write) {
    Clear();
    text_.resize(size);
    write(text_.data());
    text_.resize(std::strlen(text_.c_str()));
  }
  void Clear() {
    text_.resize(text_.capacity());
    SecureWipe(text_.data(), text_.size());
    text_.clear();
  }

  // Exchanges the texts without copying, so neither leaves bytes behind and nothing can fail.
  void Swap(SecretText& other) noexcept { text_.swap(other.text_); }

  std::string_view View() const { return text_; }
  const char* CStr() const { return text_.c_str(); }  // never null
  bool Empty() const { return text_.empty(); }

 private:
  WipedString text_;
};

}  // namespace torvadex
