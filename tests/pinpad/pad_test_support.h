#pragma once

// Expected wire bytes for the PIN pad tests, written independently of the code under test.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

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

// A command frame: ESC, the body, CR LF.
inline Bytes Frame(const std::string& body) { return B("\x1b" + body + "\r\n"); }

// A reply frame carrying the bytes: STX, the payload length in nibble characters, the payload,
// ETX.
inline Bytes ReplyFrame(const std::vector<uint8_t>& payload) {
  return B("\x02" + Nib({static_cast<uint8_t>(2 * payload.size())}) + Nib(payload) + "\x03");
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

}  // namespace torvadex::testing
