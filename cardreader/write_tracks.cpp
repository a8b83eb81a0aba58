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

// The write and the device's status; a part that did not go out whole ends it there.
DeviceResult SendAndAwaitStatus(SerialLink& link, int characterMode, const char* track2, const char* track3,
                                int tries) {
  TORVADEX_RETURN_IF_DEVICE_FAILED(link.Write(CharacterModeCommand(characterMode)));
  TORVADEX_RETURN_IF_DEVICE_FAILED(link.Write(kWriteCommand));
  TORVADEX_RETURN_IF_DEVICE_FAILED(link.Write(track2));
  if (track3[0] != '\0') {
    TORVADEX_RETURN_IF_DEVICE_FAILED(link.Write(kTrack3Separator));
    TORVADEX_RETURN_IF_DEVICE_FAILED(link.Write(track3));
  }
  TORVADEX_RETURN_IF_DEVICE_FAILED(link.Write(kEndOfWriteData));
  // The device answers the status request once the card has been swiped and written.
  TORVADEX_RETURN_IF_DEVICE_FAILED(link.Write(kStatusRequest));
  return ReadStatus(link, tries, Awaiting::kCustomer);
}

}  // namespace

DeviceResult CardReaderPort::WriteTracks(int characterMode, const char* track2, const char* track3, const char* portName,
                                int tries) {
  if (track2[0] == '\0' && track3[0] == '\0') return DeviceResult::Failure(Reason::kInputRefused);
  link_.Open(portName, kReaderBaud);
  // A part that did not go out whole would have the reader write a different card: nothing is
  // awaited then, and the reader is reset.
  const DeviceResult result = SendAndAwaitStatus(link_, characterMode, track2, track3, tries);
  link_.Write(kResetCommand);
  link_.Close();
  return result;
}

}  // namespace torvadex
