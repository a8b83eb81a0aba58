/*
 * Maps each pad key to its length and name, and a name back to its key.
 */
#include "keys/pad_key.h"

namespace torvadex {

size_t PadKeyLength(PadKey key) {
  switch (key) {
    case PadKey::kDefaultMasterKey: return 8;
    case PadKey::kDefaultMasterKeyDouble: return 16;
    case PadKey::kSessionMasterKeyTriple: return 24;
  }
  // Reached only by a value outside the enumeration.
  return 0;
}

std::string_view PadKeyName(PadKey key) {
  switch (key) {
    case PadKey::kDefaultMasterKey: return "DEFAULT_MASTER_KEY";
    case PadKey::kDefaultMasterKeyDouble: return "DEFAULT_MASTER_KEY_DOUBLE";
    case PadKey::kSessionMasterKeyTriple: return "SESSION_MASTER_KEY_TRIPLE";
  }
  return {};
}

// The whole name must match, in upper case; an empty name finds nothing.
std::optional<PadKey> FindPadKey(std::string_view name) {
  for (const PadKey key : kPadKeys) {
    if (PadKeyName(key) == name) return key;
  }
  return std::nullopt;
}

}  // namespace torvadex
