/*
 * Sends one command or text per call over a freshly opened link and returns the write's result
 * without reading a reply.
 */
#include "cardreader/card_reader_port.h"

#include "cardreader/card_reader_commands.h"

namespace torvadex {
namespace {

// The hex escape ends at '%', no hex digit, so the bytes are ESC, '%' and the port letter.
constexpr char kSelectPortA[] = "\x1b%A";
constexpr char kSelectPortB[] = "\x1b%B";
constexpr char kSelectPortC[] = "\x1b%C";
constexpr char kSelectPortK[] = "\x1b%K";

const char* SelectCommand(int auxPort) {
  switch (auxPort) {
    case 2: return kSelectPortB;
    case 3: return kSelectPortC;
    case 4: return kSelectPortK;
    default: return kSelectPortA;
  }
}

}  // namespace

DeviceResult CardReaderPort::SelectBpPort(int auxPort, const char* portName) {
  link_.Open(portName, kReaderBaud);
  const DeviceResult result = link_.Write(SelectCommand(auxPort));
  link_.Close();
  return result;
}

DeviceResult CardReaderPort::SendRaw(const char* text, const char* portName, int32_t baudRate) {
  link_.Open(portName, baudRate);
  DeviceResult result = link_.Write(text);
  // Replaces whatever the write returned, so an empty text is refused even if writing nothing
  // succeeded.
  if (text[0] == '\0') result = DeviceResult::Failure(Reason::kInputRefused);
  link_.Close();
  return result;
}

}  // namespace torvadex
