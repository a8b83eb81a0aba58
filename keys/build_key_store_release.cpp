/*
 * Hands out one system key store, made at the first call.
 */
#include "keys/build_key_store.h"
#include "keys/system_key_store.h"

namespace torvadex {

const KeyStore& BuildKeyStore() {
  static const SystemKeyStore store;
  return store;
}

}  // namespace torvadex
