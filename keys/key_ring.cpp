/*
 * Reads the store once, on the first Find, and answers later ones from the kept set.
 */
#include "keys/key_ring.h"

#include <new>

namespace torvadex {

const uint8_t* KeyRing::Find(PadKey key) {
  if (!read_) {
    // Set before reading, so that a failed read is not tried again.
    read_ = true;
    try {
      storeProblem_ = store_.Read(keys_);
    } catch (const std::bad_alloc&) {
      // Drops whatever keys were put before memory ran out.
      keys_.Clear();
      outOfMemory_ = true;
    }
  }
  const uint8_t* bytes = keys_.Find(key);
  if (bytes == nullptr && !missing_) missing_ = key;
  return bytes;
}

std::string KeyRing::Missing() const try {
  if (!missing_ || outOfMemory_) return {};
  std::string text = std::string(PadKeyName(*missing_)) + " is not installed";
  if (!storeProblem_.empty()) text += ": " + storeProblem_;
  return text;
} catch (const std::bad_alloc&) {
  return {};
}

}  // namespace torvadex
