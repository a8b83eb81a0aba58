// The PIN pad's reply frame reader on arbitrary bytes from the line, into areas of every size.
#include <vector>

#include "fuzz/fuzz_support.h"
#include "pinpad/pin_pad_port.h"

using torvadex::fuzzing::Require;

// Uses a fill byte and an impossible length to tell whether a failed read wrote anything to its
// caller's areas.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const int replySize = input.ConsumeIntegralInRange(0, 210);
  const int tries = input.ConsumeIntegralInRange(-1, 3);
  torvadex::testing::ScriptedSerialDevice port;
  torvadex::PinPadPort pad(port);
  pad.Open("COM1", 9600);
  torvadex::fuzzing::RestOfInputArrives(input, port);

  constexpr uint8_t kUntouched = 0xA5;
  constexpr int kNoLength = -7;
  std::vector<uint8_t> reply(static_cast<size_t>(replySize), kUntouched);
  int length = kNoLength;
  const int result = pad.ReadPadReply(reply.data(), replySize, &length, tries);
  Require(result == 0 || result == -1);
  if (result == 0) {
    // Leaves room for the terminating zero after the data. With replySize 0 no length fits, so
    // only -1 passes, and the comparison stops before the empty vector is indexed.
    Require(length >= 0 && length < replySize && reply[static_cast<size_t>(length)] == 0);
  } else {
    // Valid lengths are never negative, so -7 can only be the starting value.
    Require(length == kNoLength);
    for (uint8_t byte : reply) Require(byte == kUntouched);
  }
  pad.Close();
  return 0;
}
