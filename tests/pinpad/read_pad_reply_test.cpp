// Reply frames from the pad: hunting for STX, the length check, decoding, the abort byte, the
// per-byte wait, and the limits of the working buffer and of the caller's buffer.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pinpad/pin_pad_port.h"
#include "tests/pinpad/pad_test_support.h"
#include "tests/support/scripted_serial_device.h"

namespace {

using torvadex::PinPadPort;
using torvadex::testing::B;
using torvadex::testing::Bytes;
using torvadex::testing::Join;
using torvadex::testing::Nib;
using torvadex::testing::ReplyFrame;
using torvadex::testing::ScriptedSerialDevice;

constexpr uint8_t kUntouched = 0xEE;
constexpr int kUntouchedLength = -7;
constexpr int kTries = 3;
constexpr size_t kBufferBytes = 120;

const std::vector<uint8_t> kBlock = {0x04, 0x12, 0x15, 0xFE, 0xDC, 0xBA, 0x98, 0x76};

// A frame of the given size in bytes whose length field matches it.
Bytes FrameOfSize(size_t size) {
  const size_t payload = size - 4;
  std::string frame(1, '\x02');
  frame += Nib({static_cast<uint8_t>(payload)});
  frame += std::string(payload, '5');
  frame += '\x03';
  return B(frame);
}

class ReadPadReplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reply_.fill(kUntouched);
    port_.Open("COM1", 9600);
  }

  int Read(int replySize = static_cast<int>(kBufferBytes), int tries = kTries) {
    return port_.ReadPadReply(reply_.data(), replySize, &length_, tries);
  }

  void ExpectUntouched() {
    EXPECT_EQ(length_, kUntouchedLength);
    for (size_t i = 0; i < reply_.size(); ++i) ASSERT_EQ(reply_[i], kUntouched) << i;
  }

  ScriptedSerialDevice device_;
  PinPadPort port_{device_};
  std::array<uint8_t, kBufferBytes> reply_;
  int length_ = kUntouchedLength;
};

TEST_F(ReadPadReplyTest, DecodesGoodFrames) {
  struct Case {
    const char* name;
    Bytes line;
    std::vector<uint8_t> expected;
  };
  const std::vector<Case> cases = {
      {"one block", ReplyFrame(kBlock), kBlock},
      {"two stray bytes before STX", Join({{0x55, 0xAA}, ReplyFrame(kBlock)}), kBlock},
      {"length '0' '8' is eight characters", B("\x02" "08" "12345678" "\x03"), {0x12, 0x34, 0x56, 0x78}},
      {"empty payload", B("\x02" "00" "\x03"), {}},
      {"odd length ignores the last character", B("\x02" "05" "12345" "\x03"), {0x12, 0x34}},
      {"'?' '?' is 0xFF", B("\x02" "02" "??" "\x03"), {0xFF}},
      // Outside the nibble characters the decoding rule still holds: the low half of the first
      // character, OR the second character minus 0x30, in 8 bits.
      {"letters in the payload", B("\x02" "06" "A01A0\x2F" "\x03"), {0x10, 0x11, 0xFF}},
      {"bytes after ETX are not read", Join({ReplyFrame({0x42}), {0x99}}), {0x42}},
      {"largest frame the working buffer holds", FrameOfSize(199), std::vector<uint8_t>(97, 0x55)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSerialDevice device;
    device.ArriveAt(0, c.line);
    PinPadPort port(device);
    port.Open("COM1", 9600);
    std::array<uint8_t, kBufferBytes> reply;
    reply.fill(kUntouched);
    int length = kUntouchedLength;
    ASSERT_EQ(port.ReadPadReply(reply.data(), kBufferBytes, &length, kTries), 0);
    EXPECT_EQ(length, static_cast<int>(c.expected.size()));
    EXPECT_EQ(std::vector<uint8_t>(reply.begin(), reply.begin() + c.expected.size()), c.expected);
    EXPECT_EQ(reply[c.expected.size()], 0) << "zero byte after the reply";
    EXPECT_EQ(reply[c.expected.size() + 1], kUntouched);
  }
}

TEST_F(ReadPadReplyTest, RefusesBadFramesAndLeavesTheCallersBufferAlone) {
  struct Case {
    const char* name;
    Bytes line;
    int replySize;
  };
  const int fits = static_cast<int>(kBufferBytes);
  const std::vector<Case> cases = {
      {"length '1' '0' with 14 characters", B("\x02" "10" "12345678901234" "\x03"), fits},
      {"length '1' '0' with 18 characters", B("\x02" "10" "123456789012345678" "\x03"), fits},
      {"STX ETX", B("\x02\x03"), fits},
      {"STX, one length character, ETX", B("\x02" "0" "\x03"), fits},
      {"length characters that are not nibbles", B("\x02" "A0" "12" "\x03"), fits},
      {"abort while hunting", Join({B("\x55O"), ReplyFrame(kBlock)}), fits},
      {"abort as a length character", B("\x02" "1O"), fits},
      {"abort in the payload", B("\x02" "10" "1234O6789012345" "\x03"), fits},
      {"frame one byte too big for the working buffer", FrameOfSize(200), fits},
      {"1,000 bytes without ETX", Join({B("\x02"), Bytes(999, '5')}), fits},
      {"eight bytes and their zero do not fit 8", ReplyFrame(kBlock), 8},
      {"no room at all", B("\x02" "00" "\x03"), 0},
      {"negative buffer size", ReplyFrame(kBlock), -1},
      {"frame cut short", B("\x02" "10" "1234"), fits},
      {"nothing at all", {}, fits},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSerialDevice device;
    device.ArriveAt(0, c.line);
    PinPadPort port(device);
    port.Open("COM1", 9600);
    std::array<uint8_t, kBufferBytes> reply;
    reply.fill(kUntouched);
    int length = kUntouchedLength;
    EXPECT_EQ(port.ReadPadReply(reply.data(), c.replySize, &length, kTries), -1);
    EXPECT_EQ(length, kUntouchedLength);
    for (size_t i = 0; i < reply.size(); ++i) ASSERT_EQ(reply[i], kUntouched) << i;
    // A pad that never stops is cut off once the working buffer is full.
    EXPECT_LE(device.Reads().size(), 200u);
  }
}

TEST_F(ReadPadReplyTest, ExactlyTheCallersSizeIsEnough) {
  device_.ArriveAt(0, ReplyFrame(kBlock));
  EXPECT_EQ(Read(9), 0);
  EXPECT_EQ(length_, 8);
  EXPECT_EQ(reply_[8], 0);
  EXPECT_EQ(reply_[9], kUntouched);
}

// The abort byte ends the wait at once: what follows it stays on the line.
TEST_F(ReadPadReplyTest, AbortEndsTheWaitAtOnce) {
  for (const Bytes& before : {B("O"), B("\x02" "10" "12O")}) {
    ScriptedSerialDevice device;
    device.ArriveAt(0, Join({before, ReplyFrame(kBlock)}));
    PinPadPort port(device);
    port.Open("COM1", 9600);
    EXPECT_EQ(port.ReadPadReply(reply_.data(), kBufferBytes, &length_, kTries), -1);
    EXPECT_EQ(device.NowMs(), 0u);
    EXPECT_EQ(device.Reads().size(), before.size());
  }
  ExpectUntouched();
}

// Each byte of the frame, STX included, may take `tries` one-second reads, and no more.
TEST_F(ReadPadReplyTest, EachByteMayTakeTriesSeconds) {
  struct Case {
    uint64_t gapMs;
    int result;
  };
  for (const Case& c : {Case{3000, 0}, Case{3001, -1}}) {
    SCOPED_TRACE(c.gapMs);
    ScriptedSerialDevice device;
    const Bytes frame = ReplyFrame(kBlock);
    for (size_t i = 0; i < frame.size(); ++i) device.ArriveAt((i + 1) * c.gapMs, {frame[i]});
    PinPadPort port(device);
    port.Open("COM1", 9600);
    EXPECT_EQ(port.ReadPadReply(reply_.data(), kBufferBytes, &length_, kTries), c.result);
    for (const auto& read : device.Reads()) EXPECT_EQ(read.timeouts.totalMs, 1000u);
  }
}

TEST_F(ReadPadReplyTest, SilentLineFailsAfterTheTries) {
  struct Case {
    int tries;
    uint64_t endMs;
  };
  for (const Case& c : {Case{3, 3000}, Case{1, 1000}, Case{0, 0}, Case{-2, 0}}) {
    SCOPED_TRACE(c.tries);
    ScriptedSerialDevice device;
    PinPadPort port(device);
    port.Open("COM1", 9600);
    EXPECT_EQ(port.ReadPadReply(reply_.data(), kBufferBytes, &length_, c.tries), -1);
    EXPECT_EQ(device.NowMs(), c.endMs);
  }
  ExpectUntouched();
}

TEST_F(ReadPadReplyTest, PortThatFailedToOpenFailsAtOnce) {
  ScriptedSerialDevice refusing;
  refusing.RefuseOpen();
  PinPadPort port(refusing);
  port.Open("COM1", 9600);
  EXPECT_EQ(port.ReadPadReply(reply_.data(), kBufferBytes, &length_, kTries), -1);
  EXPECT_EQ(refusing.NowMs(), 0u);
  ExpectUntouched();
}

}  // namespace
