#pragma once

#include <cstdint>
#include <stop_token>
#include <utility>

#include "cardreader/track_area.h"
#include "serial/device_result.h"
#include "serial/serial_link.h"

namespace torvadex {

// The card reader/writer with the terminal's auxiliary port switch, one operation per call.
// Every operation opens the link itself and closes it on every path before it returns.
// Results: 0 success, -1 failure with its reason. Texts are 8-bit and zero-terminated, never null.
// The reader acknowledges no command: the wait for the first byte of a read's tracks or of a
// write's status is the customer's swipe, and when it runs out nothing was entered; a reply that
// stops half way is no answer. Once the stop given at construction is requested, the wait in
// progress ends (SerialLink) and the operation ends as when that wait runs out, failing with
// cancelled: a read or write with the reset that follows a reply that did not come.
class CardReaderPort {
 public:
  explicit CardReaderPort(SerialDevice& device, std::stop_token stop = {}) : link_(device, std::move(stop)) {}

  // Switches the auxiliary port (2 -> B, 3 -> C, 4 -> K, anything else -> A) at 9600 baud.
  DeviceResult SelectBpPort(int auxPort, const char* portName);

  // Sends the text as it is at the given rate; an empty text fails (input refused) after the port
  // was purged.
  DeviceResult SendRaw(const char* text, const char* portName, int32_t baudRate);

  // Reads a magnetic stripe card at 9600 baud: track 2 for trackSelection 2, track 3 for 3, both
  // for any other value; characterMode 1 selects the reader's mode 'O', anything else 'M'. The
  // cardholder has `tries` one-second tries to swipe, and every later byte again gets that many.
  // On 0 the areas hold the track texts, a track not asked for or not present being empty; on -1
  // both areas are empty. A track reply longer than 299 bytes or a track longer than 149
  // characters fails the read rather than being cut. Bound by the control's ReadWebMsr.
  DeviceResult ReadTracks(int trackSelection, int characterMode, TrackArea track2, TrackArea track3, const char* portName,
                 int tries);

  // Writes the texts to a card as they are (no sentinels, no checks) at 9600 baud, then waits
  // for the device's status, each byte within `tries` one-second tries: 0 when it reports the card
  // written. Both texts empty fails (input refused) without touching the port. Bound by the
  // control's WriteWebMsr.
  DeviceResult WriteTracks(int characterMode, const char* track2, const char* track3, const char* portName, int tries);

  // Asks the device at 9600 baud how its last operation went, with the status request that
  // follows a read or write; each byte of the answer gets `tries` one-second tries.
  enum class Status { kNoReply, kDone, kNotDone };  // no status reply; it ended in 'p'; in anything else
  Status QueryStatus(const char* portName, int tries);

 private:
  SerialLink link_;
};

}  // namespace torvadex
