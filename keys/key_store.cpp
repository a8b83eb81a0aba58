/*
 * Copies keys between sets, and serves keys held in memory as a store.
 */
#include "keys/key_store.h"

namespace torvadex {

// A key that from lacks stays in to as it was.
void CopyKeys(const KeySet& from, KeySet& to) {
  for (const PadKey key : kPadKeys) {
    if (const uint8_t* bytes = from.Find(key)) to.Put(key, std::span<const uint8_t>(bytes, PadKeyLength(key)));
  }
}

HeldKeyStore::HeldKeyStore(std::span<const HeldKey> keys) {
  for (const HeldKey& held : keys) keys_.Put(held.key, held.bytes);
}

std::string HeldKeyStore::Read(KeySet& keys) const {
  CopyKeys(keys_, keys);
  return {};
}

}  // namespace torvadex
