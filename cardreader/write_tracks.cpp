#include "cardreader/card_reader_commands.h"
#include "cardreader/card_reader_port.h"
#include "cardreader/read_status.h"
#include "cardreader/reader_protocol.h"

namespace torvadex {
namespace {

using namespace reader_protocol;

constexpr char kWriteCommand[] = {kEsc, 't', '\0'};
constexpr char kTrack3Separator[] = "A";
constexpr char kEndOfWriteData[] = {0x1D, kEsc, '\\', '\0'};  // GS ESC '\'

}  // namespace

int CardReaderPort::WriteTracks(int characterMode, const char* track2, const char* track3, const char* portName,
                                int tries) {
  if (track2[0] == '\0' && track3[0] == '\0') return -1;
  link_.Open(portName, kReaderBaud);
  // A part that did not go out whole would have the reader write a different card: nothing is
  // awaited then, and the reader is reset.
  const bool sent = link_.Write(CharacterModeCommand(characterMode)) == 0 && link_.Write(kWriteCommand) == 0 &&
                    link_.Write(track2) == 0 &&
                    (track3[0] == '\0' || (link_.Write(kTrack3Separator) == 0 && link_.Write(track3) == 0)) &&
                    link_.Write(kEndOfWriteData) == 0 &&
                    // The device answers the status request once the card has been swiped and written.
                    link_.Write(kStatusRequest) == 0;
  const int result = sent ? ReadStatus(link_, tries) : -1;
  link_.Write(kResetCommand);
  link_.Close();
  return result;
}

}  // namespace torvadex
