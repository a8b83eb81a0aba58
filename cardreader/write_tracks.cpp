#include "cardreader/card_reader_commands.h"
#include "cardreader/card_reader_port.h"
#include "cardreader/read_status.h"

namespace torvadex {
namespace {

constexpr char kWriteCommand[] = {kEsc, 't', '\0'};
constexpr char kTrack3Separator[] = "A";
constexpr char kEndOfWriteData[] = {0x1D, kEsc, '\\', '\0'};  // GS ESC '\'

}  // namespace

int CardReaderPort::WriteTracks(int characterMode, const char* track2, const char* track3, const char* portName,
                                int tries) {
  if (track2[0] == '\0' && track3[0] == '\0') return -1;
  link_.Open(portName, kReaderBaud);
  link_.Write(CharacterModeCommand(characterMode));
  link_.Write(kWriteCommand);
  link_.Write(track2);
  if (track3[0] != '\0') {
    link_.Write(kTrack3Separator);
    link_.Write(track3);
  }
  link_.Write(kEndOfWriteData);
  // The device answers the status request once the card has been swiped and written.
  link_.Write(kStatusRequest);
  const int result = ReadStatus(link_, tries);
  link_.Write(kResetCommand);
  link_.Close();
  return result;
}

}  // namespace torvadex
