#include "keys/build_key_store.h"
#include "keys/public_test_keys.h"
#include "keys/system_key_store.h"

namespace torvadex {
namespace {

// The installed keys, and the public test key of each place where none is installed.
class InstalledOrPublic final : public KeyStore {
 public:
  std::string Read(KeySet& keys) const override {
    std::string problem = installed_.Read(keys);
    for (const PadKey key : kPadKeys) {
      if (!keys.Has(key)) keys.Put(key, PublicTestKey(key));
    }
    return problem;
  }

 private:
  const SystemKeyStore installed_;
};

}  // namespace

const KeyStore& BuildKeyStore() {
  static const InstalledOrPublic store;
  return store;
}

}  // namespace torvadex
