#pragma once

#include <cstdint>
#include <stop_token>

#include "serial/device_result.h"
#include "serial/serial_device.h"

namespace torvadex {

// One serial port for the length of one device operation. Results are 0 for success and -1 for
// failure, with the line's reason: no port (the open failed), no answer (the bytes did not come
// in time), line failure (a write that did not go whole, a port that failed under a read) or
// cancelled (the operation's caller asked it to stop). The link never retries a write and never
// interprets bytes.
//
// Once stop is requested, from whatever thread, a read that waits ends soon after and every
// later read fails at once, cancelled; writes still go out whole, so that an operation can give
// its device the ending it gives it when a wait runs out.
class SerialLink {
 public:
  explicit SerialLink(SerialDevice& device, std::stop_token stop = {});
  ~SerialLink();
  SerialLink(const SerialLink&) = delete;
  SerialLink& operator=(const SerialLink&) = delete;

  // Opens the port at the baud rate (8N1). A port that can't be opened leaves the link not open:
  // every later Write of a non-empty text and every Read then fails at once.
  void Open(const char* portName, int32_t baudRate);

  // Sends the bytes before the text's zero byte in one write; 0 when all went out. An empty text
  // sends nothing and gives 0. The write gives up, with -1, after WriteTimeoutMs for its length
  // at the rate given to Open.
  DeviceResult Write(const char* text);

  // Reads exactly count bytes within timeoutSeconds (gaps of at most 1 s once bytes flow).
  // A time-out of 0 or less does not wait: only bytes already received are taken. A count of 0
  // succeeds at once; a negative count fails without reading; after a stop it fails, cancelled.
  DeviceResult Read(uint8_t* buffer, int count, int timeoutSeconds);

  // Up to tries one-second reads of one byte; 0 at the first that delivers. -1 when every try
  // failed, or at once when tries is 0 or negative.
  DeviceResult ReadByte(uint8_t* byte, int tries);

  void Close();
  bool IsOpen() const { return open_; }
  // Whether the operation's caller asked it to stop: flows look after steps whose answer they
  // don't weigh, which a stop must end all the same.
  bool StopRequested() const { return stop_.stop_requested(); }

 private:
  SerialDevice& device_;
  const std::stop_token stop_;
  bool open_ = false;
  int32_t baudRate_ = 0;
};

}  // namespace torvadex
