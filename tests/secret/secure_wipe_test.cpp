#include "secret/secure_wipe.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace torvadex {
namespace {

TEST(SecureWipe, ZeroesExactlyTheBytesAsked) {
  std::array<uint8_t, 8> bytes = {1, 2, 3, 4, 5, 6, 7, 8};
  SecureWipe(bytes.data() + 2, 4);
  EXPECT_EQ(bytes, (std::array<uint8_t, 8>{1, 2, 0, 0, 0, 0, 7, 8}));
  SecureWipe(bytes.data(), 0);
  EXPECT_EQ(bytes, (std::array<uint8_t, 8>{1, 2, 0, 0, 0, 0, 7, 8}));
}

// Returns early on purpose: the guard must wipe on that path as on the normal one.
bool FillThenLeave(std::array<uint8_t, 16>& secret, bool early) {
  const ScopedWipe wipe(secret);
  secret.fill(0x5A);
  if (early) return true;
  secret[0] = 0x77;
  return false;
}

TEST(ScopedWipe, WipesTheObjectOnEveryWayOutOfScope) {
  for (const bool early : {true, false}) {
    SCOPED_TRACE(early);
    std::array<uint8_t, 16> secret;
    secret.fill(0xFF);
    EXPECT_EQ(FillThenLeave(secret, early), early);
    EXPECT_EQ(secret, (std::array<uint8_t, 16>{}));
  }
}

}  // namespace
}  // namespace torvadex
