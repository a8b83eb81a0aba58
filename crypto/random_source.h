#pragma once

#include <cstddef>
#include <cstdint>

namespace torvadex {

// Where fresh key material comes from. The system source is the platform's cryptographically
// secure generator; tests hand the flows a source of their own so that keys are known.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Fills count bytes. False when the source failed; the bytes then mean nothing and must not
  // be used.
  virtual bool Fill(uint8_t* bytes, size_t count) = 0;
};

// The platform's generator: BCryptGenRandom with the system-preferred generator on Windows,
// getrandom elsewhere. It holds no state, so one object serves every caller.
RandomSource& SystemRandom();

}  // namespace torvadex
