#pragma once

#include <cstddef>
#include <cstdint>

#include "pinpad/pad_protocol.h"
#include "secret/secret_buffer.h"

namespace torvadex {

// One framed command being built: ESC, the command letter, its arguments, CR LF, in a zeroed
// area that ends in a zero byte (the frame text). Frames carry keys, so the area is wiped when
// the frame goes. A write that would not fit is refused and marks the frame incomplete; an
// incomplete frame must not be sent.
class PadFrame {
 public:
  static constexpr size_t kLongestFrame = 102;  // the triple-length master key command

  explicit PadFrame(char command);

  void Add(char c);
  // One byte as two nibble characters, high half first.
  void AddByte(uint8_t value);
  void AddBytes(const uint8_t* bytes, size_t count);
  // CR LF.
  void End();

  bool Complete() const { return complete_; }
  const char* Text() const { return text_.data(); }
  size_t Size() const { return size_; }

 private:
  bool Reserve(size_t items, size_t charactersPerItem);

  SecretBuffer<kLongestFrame + 1, char> text_;
  size_t size_ = 0;
  bool complete_ = true;
};

}  // namespace torvadex
