#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace torvadex::decoders {

// One thing that passed on the line, named for people: a command, an answer, a key press.
struct DecodedItem {
  int64_t atMs = 0;         // when its first byte passed
  bool fromDevice = false;  // false: from the port side (the control)
  std::string text;

  bool operator==(const DecodedItem&) const = default;
};

// Turns the bytes of one device's protocol into named items. Secrets never reach an item: key
// fields, PINs, PIN blocks, account numbers and track data are given by their length alone, and
// bytes a decoder does not understand by their count, since they may be a secret cut short.
class LineDecoder {
 public:
  virtual ~LineDecoder() = default;

  virtual void OnControlByte(uint8_t byte, int64_t atMs) = 0;
  virtual void OnDeviceByte(uint8_t byte, int64_t atMs) = 0;
  // The other side spoke: anything half-decoded is written out as it stands (a command the pad
  // takes without CR LF ends this way).
  virtual void Flush() = 0;
  // The line went quiet for good: everything still open is written out.
  virtual void End() { Flush(); }

  const std::vector<DecodedItem>& Items() const { return items_; }

 protected:
  // Items of each side, after the bytes of that side not understood before them.
  void Emit(bool fromDevice, int64_t atMs, std::string text);
  void CountUnknown(bool fromDevice, int64_t atMs, size_t count = 1);
  void FlushUnknown();

 private:
  struct UnknownRun {
    int64_t atMs = 0;
    size_t count = 0;
  };
  void FlushUnknown(bool fromDevice);

  UnknownRun unknown_[2];  // control, device
  std::vector<DecodedItem> items_;
};

// "<16 characters>", "<16 key characters>": a field by its length only.
std::string Masked(size_t count, const std::string& what = "");

}  // namespace torvadex::decoders
