#pragma once

#include <optional>
#include <vector>

#include "tests/support/held_key_store.h"
#include "tests/support/hex_text.h"

// Keys as a bank's pads would hold them, which tests give the flows through a store: no build
// holds them, so a flow that sends them took them from its store.
namespace torvadex::testing {

inline const std::vector<uint8_t> kBankMasterKey = Hex("2C7F1A93E54B08D6");
inline const std::vector<uint8_t> kBankMasterKeyDouble = Hex("7A3D19C4E2B5F608 87E1C3A59D2B4F61");
inline const std::vector<uint8_t> kBankSessionMasterKeyTriple = Hex("5B8E2D71A4C3F609 9F1E3D5C7B2A4968 E1F2D3C4B5A69788");

inline const std::vector<uint8_t>& BankKey(PadKey key) {
  return key == PadKey::kDefaultMasterKey         ? kBankMasterKey
         : key == PadKey::kDefaultMasterKeyDouble ? kBankMasterKeyDouble
                                                  : kBankSessionMasterKeyTriple;
}

// A store with the three bank keys, or all of them but one.
inline HeldKeyStore BankKeyStore(std::optional<PadKey> without = std::nullopt) {
  std::vector<HeldKey> held;
  for (const PadKey key : kPadKeys) {
    if (key != without) held.push_back({key, BankKey(key)});
  }
  return HeldKeyStore(held);
}

}  // namespace torvadex::testing
