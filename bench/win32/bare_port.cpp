/*
 * Makes the serial exchanges of a PIN pad reset and a card read with blocking Win32 calls alone.
 * Each exchange opens its own port, writes its command, sets the read time-outs and then reads
 * byte by byte.
 */
#include "bench/win32/bare_port.h"

namespace torvadex::bench {
namespace {

constexpr DWORD kReaderBaud = 9600;
constexpr uint8_t kPadAck = 0xAA;
constexpr uint8_t kFs = 0x1C;
constexpr DWORD kAckWaitMs = 5000;
constexpr DWORD kByteWaitMs = 1000;
constexpr size_t kLongestReply = 300;

}  // namespace

bool BarePort::Open(const char* name, DWORD baud) {
  // Share mode 0 makes the port exclusive: a second open fails while this handle lives.
  port_ = UniqueFileHandle(CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!port_) return false;
  DCB line{};
  line.DCBlength = sizeof(line);
  GetCommState(port_.get(), &line);
  line.BaudRate = baud;
  line.ByteSize = 8;
  line.Parity = NOPARITY;
  line.StopBits = ONESTOPBIT;
  SetCommState(port_.get(), &line);
  PurgeComm(port_.get(), PURGE_RXCLEAR);  // as the driver purges: what came in before the open
  return true;
}

bool BarePort::Write(std::string_view bytes) {
  DWORD written = 0;
  WriteFile(port_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  return written == bytes.size();
}

void BarePort::SetReadTimeouts(DWORD totalMs) {
  COMMTIMEOUTS timeouts{};
  GetCommTimeouts(port_.get(), &timeouts);
  // Counts only between the bytes of one read, so a one-byte read is bounded by totalMs alone.
  timeouts.ReadIntervalTimeout = kByteWaitMs;
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = totalMs;
  SetCommTimeouts(port_.get(), &timeouts);
}

size_t BarePort::Read(uint8_t* buffer, size_t count) {
  DWORD received = 0;
  // A time-out is no error to ReadFile: it returns with fewer bytes, perhaps 0, and ReadByte then
  // gives false.
  ReadFile(port_.get(), buffer, static_cast<DWORD>(count), &received, nullptr);
  return received;
}

bool BareReset(const char* name) {
  BarePort port;
  if (!port.Open(name, kReaderBaud) || !port.Write("\x1bR\r\n")) return false;
  port.SetReadTimeouts(kAckWaitMs);
  uint8_t answer = 0;
  return port.ReadByte(answer) && answer == kPadAck;
}

bool BareCardRead(const char* name) {
  BarePort port;
  // The literal is split because B is a hexadecimal digit and would otherwise join the \x1b
  // escape.
  if (!port.Open(name, kReaderBaud) || !port.Write("\x1bM") || !port.Write("\x1b" "B]")) return false;
  port.SetReadTimeouts(kByteWaitMs);
  for (size_t i = 0; i < kLongestReply; ++i) {
    uint8_t byte = 0;
    if (!port.ReadByte(byte)) return false;
    if (byte == kFs) return true;
  }
  return false;
}

}  // namespace torvadex::bench
