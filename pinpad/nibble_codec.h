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

// A byte of a reply frame's payload from its two nibble characters, as the pad's reply frames
// are read: the low 4 bits of the first as the high half, ORed in 8 bits with the second minus
// 0x30. For nibble characters this is TextToBytes' nibble form; for other bytes it differs.
uint8_t ReplyByteFromNibbleCharacters(uint8_t first, uint8_t second);

// The reply frame's length field, two nibble characters, each taken as its distance from 0x30
// (negative below it).
int ReplyLengthFromNibbleCharacters(uint8_t first, uint8_t second);

}  // namespace torvadex
