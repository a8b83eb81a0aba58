/*
 * Holds the test keys as text constants and offers them singly or as a store.
 */
#include "keys/public_test_keys.h"

#include <string_view>

namespace torvadex {
namespace {

// Each key is the codes of its characters.
constexpr std::string_view kMasterKey = "TVDXMK01";
// As long as PadKeyLength asks (8, 16 and 24 characters for the three), or Put would refuse it.
constexpr std::string_view kMasterKeyDouble = "TVDXMK01TVDXMK01";  // the master key written twice
constexpr std::string_view kSessionMasterKeyTriple = "KQZW_7TRP_VAULTBOXMNQRSX";

class PublicTestKeys final : public KeyStore {
 public:
  std::string Read(KeySet& keys) const override {
    for (const PadKey key : kPadKeys) keys.Put(key, PublicTestKey(key));
    return {};
  }
};

}  // namespace

std::span<const uint8_t> PublicTestKey(PadKey key) {
  const std::string_view text = key == PadKey::kDefaultMasterKey         ? kMasterKey
                                : key == PadKey::kDefaultMasterKeyDouble ? kMasterKeyDouble
                                                                         : kSessionMasterKeyTriple;
  // The span points into a string literal, so it stays valid for the whole run; its size leaves
  // out the terminator.
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

const KeyStore& PublicTestKeyStore() {
  static const PublicTestKeys store;
  return store;
}

}  // namespace torvadex
