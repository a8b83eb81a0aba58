#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "keys/pad_key.h"

namespace torvadex {

// What keeps a key's bytes from being installed.
enum class KeyFault {
  kNone,
  kWrongLength,    // not PadKeyLength(key) bytes
  kZeroByte,       // the pad code takes the key as a terminated text
  kPublicTestKey,  // the key of the tests, the demo and the simulator, which anyone can read
};

// Whether these bytes may be installed as the key. A public test key, or any key that DES takes
// for one (differing only in the bytes' lowest bits, or a longer key made of the public master
// key repeated), is allowed only where publicTestKeyAllowed, on an installation for tests. The
// check knows those keys by their check blocks alone, so a build without the test keys holds no
// byte of them.
KeyFault CheckKey(PadKey key, std::span<const uint8_t> bytes, bool publicTestKeyAllowed);

// "DEFAULT_MASTER_KEY must be exactly 8 bytes" and the like: the key's name and the rule, never
// a byte of the key.
std::string DescribeKeyFault(PadKey key, KeyFault fault);

}  // namespace torvadex
