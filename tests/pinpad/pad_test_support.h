#pragma once

// Expected wire bytes for the PIN pad tests, written independently of the code under test.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/hex_text.h"

#include <gtest/gtest.h>

#include "tests/support/scripted_serial_device.h"

namespace torvadex::testing {

inline const Bytes kAck = {0xAA};

// Each byte as two nibble characters: 0x30 + half, high half first.
inline std::string Nib(const std::vector<uint8_t>& bytes) {
  static constexpr char kNibbles[] = "0123456789:;<=>?";
  std::string text;
  for (uint8_t byte : bytes) {
    text += kNibbles[byte >> 4];
    text += kNibbles[byte & 0x0F];
  }
  return text;
}

inline std::vector<uint8_t> CodesOf(const std::string& text) { return {text.begin(), text.end()}; }

inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A command frame: ESC, the body (given whole or in pieces), CR LF. Built by appending: a
// literal + string + literal chain trips a false -Wrestrict in the cross compiler's GCC 12.
inline Bytes Frame(std::initializer_list<std::string_view> body) {
  std::string text(1, '\x1b');
  for (std::string_view piece : body) text += piece;
  text += "\r\n";
  return B(text);
}
inline Bytes Frame(std::string_view body) { return Frame({body}); }

// A reply frame carrying the bytes: STX, the payload length in nibble characters, the payload,
// ETX.
inline Bytes ReplyFrame(const std::vector<uint8_t>& payload) {
  std::string text(1, '\x02');
  text += Nib({static_cast<uint8_t>(2 * payload.size())});
  text += Nib(payload);
  text += '\x03';
  return B(text);
}

// How the scripted pad answers each command letter: PAD_ACK at once unless `answers` says
// otherwise (empty bytes: silence), after `delaysMs` where given. "C" gets no answer.
struct PadBehaviour {
  std::map<char, Bytes> answers;
  std::map<char, uint64_t> delaysMs;
};

// Schedules the answers to the frames a flow is expected to write, by their command letters.
// A flow that writes anything else fails its frame comparison anyway.
inline void AnswerFrames(ScriptedSerialDevice& device, const std::vector<Bytes>& frames,
                         const PadBehaviour& pad) {
  for (size_t i = 0; i < frames.size(); ++i) {
    const char command = static_cast<char>(frames[i].at(1));
    if (command == 'C') continue;
    const auto answer = pad.answers.find(command);
    const auto delay = pad.delaysMs.find(command);
    device.AnswerWrite(i, answer == pad.answers.end() ? kAck : answer->second,
                       delay == pad.delaysMs.end() ? 0 : delay->second);
  }
}

// What a flow did to the port: exactly these frames, one open of the named port at the rate,
// closed at the end; and where given, when each frame went out and when the flow ended.
inline void ExpectFlowOnLine(const ScriptedSerialDevice& device, const std::vector<Bytes>& frames,
                             const std::string& port, int32_t baud,
                             const std::optional<std::vector<uint64_t>>& timesMs,
                             const std::optional<uint64_t>& endMs) {
  EXPECT_EQ(device.Writes(), frames);
  EXPECT_EQ(device.OpenCount(), 1);
  EXPECT_EQ(device.OpenedName(), port);
  EXPECT_EQ(device.OpenedBaud(), baud);
  EXPECT_FALSE(device.IsOpen()) << "the link is closed on every path";
  if (timesMs) {
    EXPECT_EQ(device.WriteTimesMs(), *timesMs);
  }
  if (endMs) {
    EXPECT_EQ(device.NowMs(), *endMs);
  }
}

}  // namespace torvadex::testing
