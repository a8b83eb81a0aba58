/*
 * Builds a command frame piece by piece; every write passes through Reserve first, so one refused
 * piece leaves the frame incomplete for good.
 */
#include "pinpad/pad_frame.h"

#include "pinpad/nibble_codec.h"

namespace torvadex {

PadFrame::PadFrame(char command) {
  Add(pad_protocol::kEsc);
  Add(command);
}

// Dividing the room left avoids overflow in items * charactersPerItem. At size 100, two bytes of
// two characters are refused, since 2 / 2 = 1.
bool PadFrame::Reserve(size_t items, size_t charactersPerItem) {
  // The last byte of the area stays zero: it terminates the frame text.
  if (!complete_ || items > (kLongestFrame - size_) / charactersPerItem) {
    complete_ = false;
    return false;
  }
  return true;
}

void PadFrame::Add(char c) {
  if (!Reserve(1, 1)) return;
  text_.data()[size_++] = c;
}

void PadFrame::AddByte(uint8_t value) { AddBytes(&value, 1); }

void PadFrame::AddBytes(const uint8_t* bytes, size_t count) {
  if (!Reserve(count, 2)) return;
  BytesToText(text_.data() + size_, bytes, static_cast<int>(count), kNibbleCharacterForm);
  size_ += 2 * count;
}

void PadFrame::End() {
  Add(pad_protocol::kCr);
  Add(pad_protocol::kLf);
}

}  // namespace torvadex
