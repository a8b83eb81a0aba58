/*
 * Runs one status exchange on its own open link and judges it by the reply's last byte alone.
 */
#include "cardreader/card_reader_commands.h"
#include "cardreader/card_reader_port.h"
#include "cardreader/read_status.h"
#include "cardreader/reader_protocol.h"

namespace torvadex {

using namespace reader_protocol;

CardReaderPort::Status CardReaderPort::QueryStatus(const char* portName, int tries) {
  link_.Open(portName, kReaderBaud);
  link_.Write(kStatusRequest);
  const std::optional<uint8_t> letter = ReadStatusLetter(link_, tries);
  link_.Close();
  if (!letter) return Status::kNoReply;
  // A reply ended by a zero byte gives letter 0 and so kNotDone.
  return *letter == kStatusDone ? Status::kDone : Status::kNotDone;
}

}  // namespace torvadex
