#pragma once

#include <cstdint>
#include <span>

#include "cardreader/byte_set.h"
#include "serial/device_result.h"
#include "serial/serial_link.h"

namespace torvadex {

// Collects one answer of the card reader/writer byte by byte into area and terminates it with a
// zero byte. Returns the number of bytes collected (at least 1), or -1 with the link's reason, or
// bad answer for a reply beyond its bounds.
//
// - A byte of `opening` begins the reply again at position 0, throwing away what came before it
//   (lead-in, noise, an aborted answer), except right after '?': there it is the next track's
//   start sentinel following the end sentinel of the one before.
// - A byte of `stop` ends the reply and stays in it as its last byte.
// - A zero byte counts as a member of both sets.
// - Every byte gets `tries` one-second tries (none at all when tries <= 0); first says whose part
//   the wait for the first byte is (Awaited), every later one is the device's. There is no time
//   limit on the whole reply while bytes keep arriving, but it may take at most
//   kMostBytesPerReply bytes, everything thrown away at opening bytes included: a device that
//   never stops sending gets -1 after that many, not a caller held for good.
// - A reply longer than area.size() - 1 bytes since its last opening byte fails at once: reading
//   stops and the result is -1, so the caller takes its failure path. Cutting the reply instead
//   would hand on a shortened track, a wrong card number, as if it had been read.
// Nothing is ever written past the area; after -1 its content means nothing.
DeviceResult ReadReply(SerialLink& link, std::span<uint8_t> area, const ByteSet& opening, const ByteSet& stop, int tries,
                       Awaiting first = Awaiting::kDevice);

}  // namespace torvadex
