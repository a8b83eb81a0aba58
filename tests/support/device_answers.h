#pragma once

#include "tests/support/scripted_serial_device.h"

// Answers of the simulated devices that the method tests script, one copy for every runner.
namespace torvadex::testing {

// A two-track answer of the reader: lead-in, track 2 "1234", track 3 "=59", then FS.
inline const Bytes kCardAnswer = B("abc;12 34ABz=5?+99\x1c");
// The reader's "written" status after a track write.
inline const Bytes kCardWritten = {0x1b, 'p'};
inline const Bytes kPadAck = {0xAA};
// A reply frame carrying the block 01 23 45 67 89 AB CD EF in nibble characters.
inline const Bytes kPadPinBlock = B("\x02" "10" "0123456789:;<=>?" "\x03");
// The keys of a plain entry: the cardholder corrects the first two digits, then types 3456.
inline const Bytes kPlainKeys = B("12,3456\r");
// The pad's reply to F when the PIN entered under the session key is empty.
inline const Bytes kPadEmptyReply = B("\x02" "00" "\x03");

}  // namespace torvadex::testing
