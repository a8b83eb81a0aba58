#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace torvadex {

// The three keys the PIN pads hold or are given that the flows use of their own accord (every
// other key comes from the page). A key is its bytes, one per character of the pad's command
// texts; none of them holds the byte 00, since the pad code takes a key as a terminated text.
enum class PadKey : uint8_t {
  // The single-length master key that master slot 1 of the pads holds as delivered: the session
  // PIN entry (single DES) sends its session key under it, and every master key download names
  // it as the key the slot holds now.
  kDefaultMasterKey,
  // The double-length key that triple-length key 1 holds before the session PIN entry (triple
  // DES) installs its own master key there.
  kDefaultMasterKeyDouble,
  // The triple-length master key that the session PIN entry (triple DES) installs as
  // triple-length key 1 and sends its session key under.
  kSessionMasterKeyTriple,
};

inline constexpr std::array<PadKey, 3> kPadKeys = {PadKey::kDefaultMasterKey, PadKey::kDefaultMasterKeyDouble,
                                                   PadKey::kSessionMasterKeyTriple};
inline constexpr size_t kLongestPadKey = 24;

// 8, 16 or 24 bytes.
size_t PadKeyLength(PadKey key);
// The key's name in key files, the store, the probe and the trace: DEFAULT_MASTER_KEY,
// DEFAULT_MASTER_KEY_DOUBLE, SESSION_MASTER_KEY_TRIPLE.
std::string_view PadKeyName(PadKey key);
std::optional<PadKey> FindPadKey(std::string_view name);

}  // namespace torvadex
