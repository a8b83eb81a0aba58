#pragma once

#include <windows.h>

#include <cstdint>
#include <string_view>

#include "win/unique_handles.h"

namespace torvadex::bench {

// The floor a method is measured against: the Win32 calls any program makes for the same
// exchange, with nothing of ours in between. Read time-outs are set once per exchange.
class BarePort {
 public:
  // CreateFileA, GetCommState, SetCommState (8N1 at the rate), PurgeComm, as a method's open does.
  bool Open(const char* name, DWORD baud);
  bool Write(std::string_view bytes);
  void SetReadTimeouts(DWORD totalMs);
  bool ReadByte(uint8_t& byte) { return Read(&byte, 1) == 1; }
  size_t Read(uint8_t* buffer, size_t count);
  void Close() { port_.reset(); }

 private:
  UniqueFileHandle port_;
};

// ESC 'R' CR LF to the PIN pad and its acknowledgement, on a port opened for this alone.
bool BareReset(const char* name);

// Mode M, read both tracks, and the reply collected byte by byte up to its FS, on a port opened
// for this alone: the bytes a card read exchanges.
bool BareCardRead(const char* name);

}  // namespace torvadex::bench
