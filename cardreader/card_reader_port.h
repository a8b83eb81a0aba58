#pragma once

#include <cstdint>

#include "serial/serial_link.h"

namespace torvadex {

// The card reader/writer with the terminal's auxiliary port switch, one operation per call.
// Results: 0 success, -1 failure.
class CardReaderPort {
 public:
  explicit CardReaderPort(SerialDevice& device) : link_(device) {}

  // Switches the auxiliary port (2 -> B, 3 -> C, 4 -> K, anything else -> A) at 9600 baud.
  int SelectBpPort(int auxPort, const char* portName);

  // Sends the text as it is at the given rate; an empty text fails after the port was purged.
  int SendRaw(const char* text, const char* portName, int32_t baudRate);

 private:
  SerialLink link_;
};

}  // namespace torvadex
