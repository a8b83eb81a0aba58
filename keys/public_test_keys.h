#pragma once

#include <cstdint>
#include <span>

#include "keys/key_store.h"
#include "keys/pad_key.h"

namespace torvadex {

// The public keys of the tests, the demo and the simulator, which the simulated PIN pad holds as
// delivered. Anyone can read them here: they are linked only into the tests, the simulator and
// builds for tests (TORVADEX_TEST_KEYS), never into a release.
std::span<const uint8_t> PublicTestKey(PadKey key);

// A store that holds the three.
const KeyStore& PublicTestKeyStore();

}  // namespace torvadex
