#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "keys/key_set.h"
#include "keys/key_store.h"

namespace torvadex {

// The keys of one method call: the store is read at the first key the call's flow asks for, and
// not again, so the flow sees one state of the store; the keys are wiped when the call ends.
// The first key asked for that is not installed is kept, for the support trace.
class KeyRing {
 public:
  explicit KeyRing(const KeyStore& store) : store_(store) {}
  KeyRing(const KeyRing&) = delete;
  KeyRing& operator=(const KeyRing&) = delete;

  // The key's PadKeyLength(key) bytes and a zero byte, for the rest of the call; null when it is
  // not installed, or when the memory to read the store ran out.
  const uint8_t* Find(PadKey key);
  bool RanOutOfMemory() const { return outOfMemory_; }
  // "DEFAULT_MASTER_KEY is not installed" (with why the store could not be read, if it could
  // not) for the first key asked for in vain; empty while there is none, or without the memory.
  std::string Missing() const;

 private:
  const KeyStore& store_;
  bool read_ = false;
  bool outOfMemory_ = false;
  std::string storeProblem_;
  KeySet keys_;
  std::optional<PadKey> missing_;
};

}  // namespace torvadex
