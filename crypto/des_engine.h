#pragma once

#include <array>
#include <cstdint>

namespace torvadex {

// DES (FIPS 46-3) and triple DES (TDEA, encrypt-decrypt-encrypt) in electronic codebook fashion.
// The engine works on one byte per bit, the plain form of the published algorithm, and rebuilds
// the round keys for every block stage; it is meant for a few blocks per user action, not bulk
// data. No state survives a call: the round keys are wiped before each block operation returns.
// One object serves one caller at a time; separate objects are independent.
class DesEngine {
 public:
  static constexpr int kBlockBytes = 8;

  // One block under one DES key. Any key is accepted, weak ones included, and the parity bit of
  // each key byte is ignored. The output may be the input block itself.
  void EncryptBlock(const uint8_t key[kBlockBytes], const uint8_t in[kBlockBytes],
                    uint8_t out[kBlockBytes]);
  void DecryptBlock(const uint8_t key[kBlockBytes], const uint8_t in[kBlockBytes],
                    uint8_t out[kBlockBytes]);

  // A run of blocks. keyLength 8 is single DES under K1; 16 is the two-key bundle K1 K2 (K3 = K1);
  // 24 is the three-key bundle K1 K2 K3. Any other key length returns -1 before anything is read
  // or written. Otherwise returns 0 after transforming dataLength / 8 blocks, or exactly one block
  // when dataLength is below 8: a short tail is left out, and the caller provides 8 bytes of data
  // and of output for every block. out may be data itself.
  int Encrypt(const uint8_t* keyBundle, int keyLength, const uint8_t* data, int dataLength,
              uint8_t* out);
  int Decrypt(const uint8_t* keyBundle, int keyLength, const uint8_t* data, int dataLength,
              uint8_t* out);

 private:
  static constexpr int kRounds = 16;
  static constexpr int kRoundKeyCells = 48;
  using RoundKey = std::array<uint8_t, kRoundKeyCells>;

  enum class Direction { kEncrypt, kDecrypt };
  struct KeyBundle;

  void TransformBlock(const uint8_t key[kBlockBytes], const uint8_t in[kBlockBytes],
                      uint8_t out[kBlockBytes], Direction direction);
  void BuildRoundKeys(const uint8_t key[kBlockBytes]);
  RoundKey& RoundKeyOf(int round) { return roundKeys_[round - 1]; }
  int TransformRun(const uint8_t* keyBundle, int keyLength, const uint8_t* data, int dataLength,
                   uint8_t* out, Direction direction);
  void EncryptEde(const KeyBundle& keys, uint8_t block[kBlockBytes]);
  void DecryptEde(const KeyBundle& keys, uint8_t block[kBlockBytes]);

  // K1 to K16 of the block operation under way, one cell (0 or 1) per bit, for rounds 1 to 16.
  std::array<RoundKey, kRounds> roundKeys_{};
};

}  // namespace torvadex
