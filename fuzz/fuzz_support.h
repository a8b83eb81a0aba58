#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/scripted_serial_device.h"

namespace torvadex::fuzzing {

// A broken promise of the code under test is a finding, like a sanitizer's report.
inline void Require(bool holds) {
  if (!holds) __builtin_trap();
}

inline constexpr uint64_t kLongestGapMs = 1500;  // more than a one-second try per byte

// The port a flow talks to, answering with the fuzz input: after each of the first `writes`
// writes, the next piece of input arrives after a delay and with gaps between its bytes, all in
// virtual time, so replies that come late, slowly, short or never cost no real time.
inline void AnswerWritesFromInput(FuzzedDataProvider& input, testing::ScriptedSerialDevice& port, size_t writes) {
  constexpr uint64_t kLongestDelayMs = 3000;
  constexpr size_t kLongestAnswer = 400;
  for (size_t write = 0; write < writes && input.remaining_bytes() > 0; ++write) {
    const uint64_t delay = input.ConsumeIntegralInRange<uint64_t>(0, kLongestDelayMs);
    const uint64_t gap = input.ConsumeIntegralInRange<uint64_t>(0, kLongestGapMs);
    const std::string answer = input.ConsumeRandomLengthString(kLongestAnswer);
    port.AnswerWrite(write, testing::Bytes(answer.begin(), answer.end()), delay, gap);
  }
}

// The rest of the input arrives on the line from now on, its bytes a gap apart that the input
// chooses first; silence after the last.
inline void RestOfInputArrives(FuzzedDataProvider& input, testing::ScriptedSerialDevice& port) {
  const uint64_t gap = input.ConsumeIntegralInRange<uint64_t>(0, kLongestGapMs);
  const std::vector<uint8_t> bytes = input.ConsumeRemainingBytes<uint8_t>();
  for (size_t i = 0; i < bytes.size(); ++i) port.ArriveAt(port.NowMs() + i * gap, {bytes[i]});
}

// A zero-terminated text taken from the input, at most `longest` characters before its zero.
inline std::string TextFromInput(FuzzedDataProvider& input, size_t longest) {
  std::string text = input.ConsumeRandomLengthString(longest);
  return text.substr(0, text.find('\0'));
}

// Whether the area holds a zero byte: the text in it ends inside it.
inline bool Terminated(const char* area, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (area[i] == '\0') return true;
  }
  return false;
}

}  // namespace torvadex::fuzzing
