// The frame builder at its limit, and the wiping of key areas when they go.
#include "pinpad/pad_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "secret/secret_buffer.h"

namespace {

using torvadex::PadFrame;
using torvadex::SecretBuffer;

// A frame that would outgrow the area keeps what fitted, stays terminated, and reports itself
// incomplete, so that no truncated command can go out.
TEST(PadFrame, RefusesWritesPastItsArea) {
  struct Case {
    const char* name;
    size_t bytesAdded;  // nibble-encoded bytes after ESC and the letter
    bool complete;
  };
  const size_t fits = (PadFrame::kLongestFrame - 2) / 2;
  const std::vector<Case> cases = {
      {"exactly full", fits, true},
      {"one byte too many", fits + 1, false},
      {"far too many", 10'000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PadFrame frame('M');
    const std::vector<uint8_t> bytes(c.bytesAdded, 0x5A);
    frame.AddBytes(bytes.data(), bytes.size());
    EXPECT_EQ(frame.Complete(), c.complete);
    EXPECT_LE(frame.Size(), PadFrame::kLongestFrame);
    EXPECT_EQ(std::strlen(frame.Text()), frame.Size());
  }
  PadFrame full('M');
  const std::vector<uint8_t> bytes(fits, 0x5A);
  full.AddBytes(bytes.data(), bytes.size());
  full.End();  // no room left for CR LF
  EXPECT_FALSE(full.Complete());
  full.Add('x');
  // Still ends in ':', the low half of the last byte that fitted: nothing follows a refused write.
  EXPECT_EQ(std::string(full.Text()).back(), ':');
}

TEST(SecretBuffer, IsZeroWhenItGoes) {
  alignas(SecretBuffer<24>) unsigned char storage[sizeof(SecretBuffer<24>)];
  auto* secret = new (storage) SecretBuffer<24>();
  std::memset(secret->data(), 0xA5, secret->size());
  secret->~SecretBuffer();
  for (unsigned char byte : storage) EXPECT_EQ(byte, 0);
}

TEST(PadFrame, IsZeroWhenItGoes) {
  // Zeroed first: padding bytes are never written by the frame and would otherwise show
  // whatever the stack held before.
  alignas(PadFrame) unsigned char storage[sizeof(PadFrame)] = {};
  auto* frame = new (storage) PadFrame('S');
  const std::vector<uint8_t> key(8, 0xFF);
  frame->AddBytes(key.data(), key.size());
  ASSERT_EQ(std::string(frame->Text()), "\x1bS????????????????");
  frame->~PadFrame();
  const std::string left(reinterpret_cast<const char*>(storage), sizeof(storage));
  EXPECT_EQ(left.find('?'), std::string::npos);
}

}  // namespace
