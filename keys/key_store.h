#pragma once

#include <string>

#include "keys/key_set.h"

namespace torvadex {

// Where the flows find the keys: the system's store (system_key_store.h), in a build for tests
// with the public test keys behind it (build_key_store.h), or the keys a test holds. Asked
// afresh at every method call that needs a key, so that keys installed while a page runs count
// from its next call. Safe to call from several threads.
class KeyStore {
 public:
  virtual ~KeyStore() = default;
  // Puts the keys installed now into keys, which starts empty. Returns why the store, or one of
  // its keys, could not be read, naming no byte of a key; empty when it could (a key it does
  // not hold is simply not installed).
  virtual std::string Read(KeySet& keys) const = 0;
};

}  // namespace torvadex
