#include <array>

#include "cardreader/card_reader_commands.h"
#include "cardreader/card_reader_port.h"
#include "cardreader/parse_track_reply.h"
#include "cardreader/read_reply.h"
#include "cardreader/read_status.h"
#include "cardreader/reader_protocol.h"
#include "secret/secure_wipe.h"

namespace torvadex {
namespace {

using namespace reader_protocol;

// One track reply: at most 299 bytes since its last opening byte, and the terminator.
constexpr size_t kReplyAreaSize = 300;

constexpr char kReadTrack2[] = {kEsc, ']', '\0'};
constexpr char kReadTrack3[] = {kEsc, 'T', ']', '\0'};
constexpr char kReadBothTracks[] = {kEsc, 'B', ']', '\0'};

const char* ReadCommand(int trackSelection) {
  switch (trackSelection) {
    case kTrack2Only: return kReadTrack2;
    case kTrack3Only: return kReadTrack3;
    default: return kReadBothTracks;
  }
}

}  // namespace

DeviceResult CardReaderPort::ReadTracks(int trackSelection, int characterMode, TrackArea track2, TrackArea track3,
                               const char* portName, int tries) {
  track2[0] = '\0';
  track3[0] = '\0';
  link_.Open(portName, kReaderBaud);
  // A command that did not go out whole leaves the reader in no known state: it is reset as
  // after a read that brought nothing.
  DeviceResult asked = link_.Write(CharacterModeCommand(characterMode));
  if (asked.Succeeded()) asked = link_.Write(ReadCommand(trackSelection));

  // The reply holds the card's account number until the parse has copied it out.
  std::array<uint8_t, kReplyAreaSize> reply{};
  const ScopedWipe wipeReply(reply);
  const DeviceResult read =
      asked.Succeeded() ? ReadReply(link_, reply, kTrackReplyOpening, kTrackReplyStop, tries, Awaiting::kCustomer) : asked;
  if (!read.Succeeded()) {
    link_.Write(kResetCommand);  // the reader would otherwise still wait for a card
    link_.Close();
    return read;
  }
  // A single-track reply led by ESC is the reader reporting on the read; its status tells
  // whether the data may be used.
  if (reply[0] == static_cast<uint8_t>(kEsc) && IsSingleTrack(trackSelection)) {
    DeviceResult status = link_.Write(kStatusRequest);
    if (status.Succeeded()) status = ReadStatus(link_, tries);
    if (!status.Succeeded()) {
      link_.Close();
      return status;
    }
  }
  link_.Close();
  return ParseTrackReply(reply, trackSelection, track2, track3);
}

}  // namespace torvadex
