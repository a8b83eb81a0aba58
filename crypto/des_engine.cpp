#include "crypto/des_engine.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <type_traits>

#include "crypto/des_tables.h"
#include "secret/secure_wipe.h"

namespace torvadex {
namespace {

constexpr size_t kBitsPerByte = 8;
constexpr size_t kBlockCells = 64;
constexpr size_t kHalfBlockCells = 32;
constexpr size_t kKeyHalfCells = 28;
constexpr size_t kSBoxInputCells = 6;
constexpr size_t kSBoxOutputCells = 4;

// One byte per bit, each holding 0 or 1; exclusive-or of two cells is then their sum modulo 2.
template <size_t N>
using Cells = std::array<uint8_t, N>;

// Bit 1 is the most significant bit of byte 0, bit 64 the least significant bit of byte 7.
void BytesToCells(const uint8_t bytes[DesEngine::kBlockBytes], Cells<kBlockCells>& cells) {
  for (size_t i = 0; i < kBlockCells; ++i) {
    cells[i] = (bytes[i / kBitsPerByte] >> (kBitsPerByte - 1 - i % kBitsPerByte)) & 1;
  }
}

void CellsToBytes(const Cells<kBlockCells>& cells, uint8_t bytes[DesEngine::kBlockBytes]) {
  for (size_t byte = 0; byte < DesEngine::kBlockBytes; ++byte) {
    uint8_t value = 0;
    for (size_t bit = 0; bit < kBitsPerByte; ++bit) {
      value = static_cast<uint8_t>(value << 1 | cells[byte * kBitsPerByte + bit]);
    }
    bytes[byte] = value;
  }
}

// Output cell i is the input cell that table entry i numbers, counting from 1 as FIPS 46-3 does.
template <size_t N>
void Permute(std::span<const uint8_t> in, const std::array<uint8_t, N>& table,
             std::type_identity_t<std::span<uint8_t, N>> out) {
  for (size_t i = 0; i < N; ++i) {
    out[i] = in[table[i] - 1];
  }
}

// The cipher function f(R, K): R expanded to 48 cells, the round key added, each 6-cell group
// replaced by the 4 output bits of its S-box, and the 32 results permuted by P.
void CipherFunction(std::span<const uint8_t, kHalfBlockCells> right,
                    const Cells<des::kExpansion.size()>& roundKey, Cells<kHalfBlockCells>& result) {
  Cells<des::kExpansion.size()> mixed;
  const ScopedWipe wipeMixed(mixed);
  Permute(right, des::kExpansion, mixed);
  for (size_t i = 0; i < mixed.size(); ++i) {
    mixed[i] ^= roundKey[i];
  }

  Cells<kHalfBlockCells> substituted;
  const ScopedWipe wipeSubstituted(substituted);
  for (size_t box = 0; box < des::kSBoxes.size(); ++box) {
    const uint8_t* group = &mixed[box * kSBoxInputCells];
    const int row = group[0] << 1 | group[5];
    const int column = group[1] << 3 | group[2] << 2 | group[3] << 1 | group[4];
    const uint8_t value = des::kSBoxes[box][row][column];
    for (size_t bit = 0; bit < kSBoxOutputCells; ++bit) {
      substituted[box * kSBoxOutputCells + bit] = (value >> (kSBoxOutputCells - 1 - bit)) & 1;
    }
  }
  Permute(substituted, des::kPermutation, result);
}

}  // namespace

// Which DES key each stage of a bundle uses. The two-key bundle reuses K1 as K3; single DES has
// only K1, and k2 and k3 are null.
struct DesEngine::KeyBundle {
  const uint8_t* k1;
  const uint8_t* k2;
  const uint8_t* k3;
};

void DesEngine::EncryptBlock(const uint8_t key[kBlockBytes], const uint8_t in[kBlockBytes],
                             uint8_t out[kBlockBytes]) {
  TransformBlock(key, in, out, Direction::kEncrypt);
}

void DesEngine::DecryptBlock(const uint8_t key[kBlockBytes], const uint8_t in[kBlockBytes],
                             uint8_t out[kBlockBytes]) {
  TransformBlock(key, in, out, Direction::kDecrypt);
}

int DesEngine::Encrypt(const uint8_t* keyBundle, int keyLength, const uint8_t* data, int dataLength,
                       uint8_t* out) {
  return TransformRun(keyBundle, keyLength, data, dataLength, out, Direction::kEncrypt);
}

int DesEngine::Decrypt(const uint8_t* keyBundle, int keyLength, const uint8_t* data, int dataLength,
                       uint8_t* out) {
  return TransformRun(keyBundle, keyLength, data, dataLength, out, Direction::kDecrypt);
}

void DesEngine::BuildRoundKeys(const uint8_t key[kBlockBytes]) {
  Cells<kBlockCells> keyCells;
  const ScopedWipe wipeKeyCells(keyCells);
  BytesToCells(key, keyCells);

  Cells<des::kPermutedChoice1.size()> halves;  // C followed by D, which is what PC-2 reads
  const ScopedWipe wipeHalves(halves);
  Permute(keyCells, des::kPermutedChoice1, halves);
  const auto c = std::span(halves).first<kKeyHalfCells>();
  const auto d = std::span(halves).last<kKeyHalfCells>();
  for (int round = 1; round <= kRounds; ++round) {
    const uint8_t rotation = des::kRotations[round - 1];
    std::rotate(c.begin(), c.begin() + rotation, c.end());
    std::rotate(d.begin(), d.begin() + rotation, d.end());
    Permute(halves, des::kPermutedChoice2, RoundKeyOf(round));
  }
}

void DesEngine::TransformBlock(const uint8_t key[kBlockBytes], const uint8_t in[kBlockBytes],
                               uint8_t out[kBlockBytes], Direction direction) {
  const ScopedWipe wipeRoundKeys(roundKeys_);
  BuildRoundKeys(key);

  Cells<kBlockCells> cells;
  const ScopedWipe wipeCells(cells);
  BytesToCells(in, cells);

  Cells<kBlockCells> block;  // L in the first half, R in the second
  const ScopedWipe wipeBlock(block);
  Permute(cells, des::kInitialPermutation, block);

  Cells<kHalfBlockCells> f;
  const ScopedWipe wipeF(f);
  for (int i = 0; i < kRounds; ++i) {
    // Decryption is the same network with the round keys taken in reverse.
    const int round = direction == Direction::kEncrypt ? i + 1 : kRounds - i;
    CipherFunction(std::span(block).last<kHalfBlockCells>(), RoundKeyOf(round), f);
    for (size_t j = 0; j < kHalfBlockCells; ++j) {
      const uint8_t newRight = block[j] ^ f[j];
      block[j] = block[kHalfBlockCells + j];
      block[kHalfBlockCells + j] = newRight;
    }
  }
  // The last round is not followed by a swap: the preoutput is R16 L16.
  std::swap_ranges(block.begin(), block.begin() + kHalfBlockCells, block.begin() + kHalfBlockCells);
  Permute(block, des::kFinalPermutation, cells);
  // Written only now, after the input was read, so out may be in.
  CellsToBytes(cells, out);
}

int DesEngine::TransformRun(const uint8_t* keyBundle, int keyLength, const uint8_t* data,
                            int dataLength, uint8_t* out, Direction direction) {
  KeyBundle keys{};
  switch (keyLength) {
    case kBlockBytes:
      keys = {keyBundle, nullptr, nullptr};
      break;
    case 2 * kBlockBytes:
      keys = {keyBundle, keyBundle + kBlockBytes, keyBundle};
      break;
    case 3 * kBlockBytes:
      keys = {keyBundle, keyBundle + kBlockBytes, keyBundle + 2 * kBlockBytes};
      break;
    default:
      return -1;
  }

  // A short run still counts as one block: callers hand over a full block area even then.
  const int blocks = dataLength < kBlockBytes ? 1 : dataLength / kBlockBytes;
  std::array<uint8_t, kBlockBytes> block;
  const ScopedWipe wipeBlock(block);
  for (int b = 0; b < blocks; ++b) {
    // Copied out before the result is written, so that out may be data itself.
    std::copy_n(data + b * kBlockBytes, kBlockBytes, block.begin());
    if (direction == Direction::kEncrypt) {
      EncryptEde(keys, block.data());
    } else {
      DecryptEde(keys, block.data());
    }
    std::copy(block.begin(), block.end(), out + b * kBlockBytes);
  }
  return 0;
}

void DesEngine::EncryptEde(const KeyBundle& keys, uint8_t block[kBlockBytes]) {
  EncryptBlock(keys.k1, block, block);
  if (keys.k2 != nullptr) {
    DecryptBlock(keys.k2, block, block);
    EncryptBlock(keys.k3, block, block);
  }
}

void DesEngine::DecryptEde(const KeyBundle& keys, uint8_t block[kBlockBytes]) {
  if (keys.k2 != nullptr) {
    DecryptBlock(keys.k3, block, block);
    EncryptBlock(keys.k2, block, block);
  }
  DecryptBlock(keys.k1, block, block);
}

}  // namespace torvadex
