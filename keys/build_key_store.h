#pragma once

#include <string>
#include <string_view>

#include "keys/build_kind.h"
#include "keys/key_store.h"

namespace torvadex {

// The key store of this build's products (the modules, the hosts, the probe): the system's store
// (system_key_store.h). A build for tests (TORVADEX_TEST_KEYS) has the public test keys stand in
// for every key not installed there, so that the tests, the demo and the simulator run on a
// machine without keys as they always have; a release holds no key, and takes keys from the
// system's store alone.
const KeyStore& BuildKeyStore();

inline constexpr bool kTestKeysBuild = TORVADEX_TEST_KEYS_BUILD;

// What a program's --version prints: "torvadex-probe 1.0.0.5", in a build for tests
// "torvadex-probe 1.0.0.5-testkeys" and a line that says what that means.
std::string VersionText(std::string_view program, std::string_view version);

}  // namespace torvadex
