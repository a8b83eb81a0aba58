#pragma once

#include <cstdint>

namespace torvadex {

// The three text forms of a byte, two characters each, high half first.
enum TextForm : int {
  kHexadecimalForm = 0,      // '0'..'9', 'A'..'F'; every form number other than 1 and 2 means this
  kRawNibbleForm = 1,        // the values 0..15 themselves
  kNibbleCharacterForm = 2,  // 0x30 + value: '0'..'9', ':', ';', '<', '=', '>', '?' (the pad's wire form)
};

// Writes 2 * count characters for the count bytes at in; no terminating zero. A count of zero or
// less writes nothing.
void BytesToText(char* out, const uint8_t* in, int count, int form);

// Writes count / 2 bytes for the count characters at in (an odd last character is ignored); no
// terminating zero. Returns 1, or 0 when the hexadecimal form met a character that is not one of
// '0'..'9', 'A'..'F' (lowercase is not accepted). Such a pair still gives a byte: an invalid first
// character contributes its low 4 bits as the high half; an invalid second character makes the
// byte the low 4 bits of the first character times 16. The nibble forms take the low 4 bits of
// the second character and the first shifted left by 4, and always return 1.
int TextToBytes(uint8_t* out, const char* in, int count, int form);

}  // namespace torvadex
