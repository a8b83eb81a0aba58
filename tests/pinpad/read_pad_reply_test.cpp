// Reply frames from the pad: hunting for STX, the length check, decoding, the abort byte, the
// per-byte wait, and the limits of the working buffer and of the caller's buffer.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pinpad/pin_pad_port.h"
#include "serial/reply_bound.h"
#include "tests/pinpad/pad_test_support.h"
#include "tests/support/scripted_serial_device.h"

namespace {

using torvadex::DeviceResult;
using torvadex::PinPadPort;
using torvadex::Reason;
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

// One reply read on a fresh port: the line carries the bytes at once, or one every gapMs.
class ReplyReading {
 public:
  explicit ReplyReading(const Bytes& line = {}, uint64_t gapMs = 0, bool refuseOpen = false) {
    if (refuseOpen) device.RefuseOpen();
    for (size_t i = 0; i < line.size(); ++i) device.ArriveAt(gapMs * (i + 1), {line[i]});
    reply.fill(kUntouched);
    port.Open("COM1", 9600);
  }

  DeviceResult Read(int replySize = static_cast<int>(kBufferBytes), int tries = kTries) {
    return port.ReadPadReply(reply.data(), replySize, &length, tries);
  }

  void ExpectUntouched() const {
    EXPECT_EQ(length, kUntouchedLength);
    for (size_t i = 0; i < reply.size(); ++i) ASSERT_EQ(reply[i], kUntouched) << i;
  }

  ScriptedSerialDevice device;
  PinPadPort port{device};
  std::array<uint8_t, kBufferBytes> reply;
  int length = kUntouchedLength;
};

TEST(ReadPadReply, DecodesGoodFrames) {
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
    ReplyReading r(c.line);
    ASSERT_EQ(r.Read(), 0);
    EXPECT_EQ(r.length, static_cast<int>(c.expected.size()));
    EXPECT_EQ(std::vector<uint8_t>(r.reply.begin(), r.reply.begin() + c.expected.size()), c.expected);
    EXPECT_EQ(r.reply[c.expected.size()], 0) << "zero byte after the reply";
    EXPECT_EQ(r.reply[c.expected.size() + 1], kUntouched);
  }
}

TEST(ReadPadReply, RefusesBadFramesAndLeavesTheCallersBufferAlone) {
  struct Case {
    const char* name;
    Bytes line;
    int replySize;
    Reason reason;
  };
  const int fits = static_cast<int>(kBufferBytes);
  const Reason wrong = Reason::kBadAnswer;
  const std::vector<Case> cases = {
      {"length '1' '0' with 14 characters", B("\x02" "10" "12345678901234" "\x03"), fits, wrong},
      {"length '1' '0' with 18 characters", B("\x02" "10" "123456789012345678" "\x03"), fits, wrong},
      {"STX ETX", B("\x02\x03"), fits, wrong},
      {"STX, one length character, ETX", B("\x02" "0" "\x03"), fits, wrong},
      {"length characters that are not nibbles", B("\x02" "A0" "12" "\x03"), fits, wrong},
      {"abort while hunting", Join({B("\x55O"), ReplyFrame(kBlock)}), fits, Reason::kCancelled},
      {"abort as a length character", B("\x02" "1O"), fits, Reason::kCancelled},
      {"abort in the payload", B("\x02" "10" "1234O6789012345" "\x03"), fits, Reason::kCancelled},
      {"frame one byte too big for the working buffer", FrameOfSize(200), fits, wrong},
      {"1,000 bytes without ETX", Join({B("\x02"), Bytes(999, '5')}), fits, wrong},
      {"eight bytes and their zero do not fit 8", ReplyFrame(kBlock), 8, wrong},
      {"no room at all", B("\x02" "00" "\x03"), 0, wrong},
      {"negative buffer size", ReplyFrame(kBlock), -1, wrong},
      {"frame cut short", B("\x02" "10" "1234"), fits, Reason::kNoAnswer},
      {"nothing at all", {}, fits, Reason::kNoAnswer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplyReading r(c.line);
    const DeviceResult result = r.Read(c.replySize);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(result.Why(), c.reason);
    r.ExpectUntouched();
    // A pad that never stops is cut off once the working buffer is full.
    EXPECT_LE(r.device.Reads().size(), 200u);
  }
}

TEST(ReadPadReply, ExactlyTheCallersSizeIsEnough) {
  ReplyReading r(ReplyFrame(kBlock));
  EXPECT_EQ(r.Read(9), 0);
  EXPECT_EQ(r.length, 8);
  EXPECT_EQ(r.reply[8], 0);
  EXPECT_EQ(r.reply[9], kUntouched);
}

// The abort byte ends the wait at once: what follows it stays on the line.
TEST(ReadPadReply, AbortEndsTheWaitAtOnce) {
  for (const Bytes& before : {B("O"), B("\x02" "10" "12O")}) {
    ReplyReading r(Join({before, ReplyFrame(kBlock)}), 1);
    EXPECT_EQ(r.Read(), -1);
    EXPECT_EQ(r.device.NowMs(), before.size());
    EXPECT_EQ(r.device.Reads().size(), before.size());
    r.ExpectUntouched();
  }
}

// Each byte of the frame, STX included, may take `tries` one-second reads, and no more.
TEST(ReadPadReply, EachByteMayTakeTriesSeconds) {
  struct Case {
    uint64_t gapMs;
    int result;
  };
  for (const Case& c : {Case{3000, 0}, Case{3001, -1}}) {
    SCOPED_TRACE(c.gapMs);
    ReplyReading r(ReplyFrame(kBlock), c.gapMs);
    EXPECT_EQ(r.Read(), c.result);
    for (const auto& read : r.device.Reads()) EXPECT_EQ(read.timeouts.totalMs, 1000u);
  }
}

TEST(ReadPadReply, SilentLineOrClosedPortFailsAfterTheTries) {
  struct Case {
    const char* name;
    bool refuseOpen;
    int tries;
    uint64_t endMs;
  };
  const std::vector<Case> cases = {
      {"3 tries", false, 3, 3000},
      {"1 try", false, 1, 1000},
      {"no tries", false, 0, 0},
      {"negative tries", false, -2, 0},
      {"port that failed to open", true, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplyReading r({}, 0, c.refuseOpen);
    const DeviceResult result = r.Read(static_cast<int>(kBufferBytes), c.tries);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(result.Why(), c.refuseOpen ? Reason::kNoPort : Reason::kNoAnswer);
    EXPECT_EQ(r.device.NowMs(), c.endMs);
    r.ExpectUntouched();
  }
}

// Bytes before STX are skipped only up to the bound: a pad that babbles without a frame fails
// once that many bytes have been taken, however promptly each one comes.
TEST(ReadPadReply, SkipsAtMostTheBoundBeforeStx) {
  constexpr size_t kBound = torvadex::kMostBytesPerReply;
  struct Case {
    const char* name;
    size_t strayBytes;
    int result;
    size_t reads;
  };
  const std::vector<Case> cases = {
      {"STX as the last byte allowed", kBound - 1, 0, kBound - 1 + ReplyFrame(kBlock).size()},
      {"STX one byte later", kBound, -1, kBound},
      {"no STX ever", 16 * kBound, -1, kBound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplyReading r(Join({Bytes(c.strayBytes, 0x55), ReplyFrame(kBlock)}), 1);
    const DeviceResult result = r.Read();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(result.Why(), c.result == 0 ? Reason::kNone : Reason::kBadAnswer) << "babble is a bad answer";
    EXPECT_EQ(r.device.Reads().size(), c.reads);
    EXPECT_EQ(r.device.NowMs(), c.reads);
    if (c.result != 0) r.ExpectUntouched();
  }
}

}  // namespace
