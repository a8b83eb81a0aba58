#pragma once

#include <cstdint>
#include <span>

#include "cardreader/byte_set.h"
#include "cardreader/card_reader_commands.h"
#include "cardreader/reader_protocol.h"
#include "cardreader/track_area.h"
#include "serial/device_result.h"

namespace torvadex {

// The framing of a track reply: it begins again at each opening byte (ESC, STX, ';' the start
// sentinel, '+') and ends at a stop byte (FS, CR, ETX).
inline constexpr ByteSet kTrackReplyOpening{reader_protocol::kEsc, reader_protocol::kStx, ';', '+'};
inline constexpr ByteSet kTrackReplyStop{reader_protocol::kFs, reader_protocol::kCr, reader_protocol::kEtx};

// Splits a collected track reply (zero-terminated, as ReadReply leaves it) into the track 2 and
// track 3 texts. Everything up to the first stop byte takes part except that byte and the one
// before it (the end sentinel). 'A', '?' and '+' switch to track 3 for good; opening bytes and
// anything outside '!'..'@' (letters, blanks, control bytes, 80..FF) are dropped; characters of
// a track that was not selected are dropped. A two-track read delivers "00000" (a track the
// reader could not read) as empty, and fails when that leaves no track text at all; a
// single-track read delivers it as it is.
//
// Returns 0 with both areas holding their texts (possibly empty), or -1 with both areas empty:
// a device failure when only "00000" came or the reply is the reader's ESC 'E' (the reader could
// not read the card: a bad swipe), a bad answer for no stop byte, no track text at all, or a
// track longer than 149 characters (a cut track would be a wrong card number, so the read fails).
DeviceResult ParseTrackReply(std::span<const uint8_t> reply, int trackSelection, TrackArea track2, TrackArea track3);

}  // namespace torvadex
