/*
 * Checks a DES and triple DES engine against known answers, against algebraic properties of the
 * cipher and at the edges of its interface. Most tests go through Crypt, which runs a new engine
 * over whole blocks, while the tests of lengths, shared buffers and leftover state call the engine
 * directly. The key length chooses the cipher: 8 bytes for single DES, 16 or 24 for triple DES.
 * Random data comes from generators with fixed seeds, so a failure can be repeated. Results are
 * mostly compared as hex text to make failures readable.
 */
#include "crypto/des_engine.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

#include "tests/crypto/des_test_support.h"

namespace torvadex {
namespace {

using testing::Bytes;
using testing::Concat;
using testing::Hex;
using testing::RandomBytes;
using testing::HexText;

// Lets one loop run the same check in both directions.
enum class Op { kEncrypt, kDecrypt };

// Takes the data as a pointer and a length apart from any container, so that tests can pass
// lengths that do not match the buffer. Returns the engine's result: 0 when done, -1 when the key
// length is refused.
int Call(DesEngine& engine, Op op, const Bytes& key, const uint8_t* data, int dataLength,
         uint8_t* out) {
  const int keyLength = static_cast<int>(key.size());
  return op == Op::kEncrypt ? engine.Encrypt(key.data(), keyLength, data, dataLength, out)
                            : engine.Decrypt(key.data(), keyLength, data, dataLength, out);
}

// A whole run through Encrypt or Decrypt, into an output area the size of the data.
Bytes Crypt(Op op, const Bytes& key, const Bytes& data) {
  DesEngine engine;
  // The data should be a whole number of blocks and at least one: the engine transforms 8 bytes
  // even for a shorter length, which would overrun an output of that size.
  Bytes out(data.size());
  EXPECT_EQ(Call(engine, op, key, data.data(), static_cast<int>(data.size()), out.data()), 0);
  return out;
}

// All values are hex text, with spaces between blocks or between the keys of a bundle. The source
// text only labels failures.
struct KnownAnswer {
  const char* source;
  const char* key;
  const char* plaintext;
  const char* ciphertext;
};

// Single DES, ECB. Several keys carry wrong parity on purpose; parity must not matter.
constexpr KnownAnswer kDesVectors[] = {
    {"FIPS 46 worked example", "133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    {"FIPS 81 'Now is the time for all '", "0123456789ABCDEF",
     "4E6F772069732074 68652074696D6520 666F7220616C6C20",
     "3FA40E8A984D4815 6A271787AB8883F9 893D51EC4B563B53"},
    {"SP 800-20 variable plaintext, first", "0101010101010101", "8000000000000000",
     "95F8A5E5DD31D900"},
    {"SP 800-20 variable plaintext, last", "0101010101010101", "0000000000000001",
     "166B40B44ABA4BD6"},
    {"SP 800-20 variable key, first", "8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
    {"SP 800-20 variable key, bit 57", "0101010101010180", "0000000000000000", "9CC62DF43B6EED74"},
    {"SP 800-20 variable key, last", "0101010101010102", "0000000000000000", "869EFD7F9F265A09"},
    {"SP 800-20 permutation, first", "1046913489980131", "0000000000000000", "88D55E54F54C97B4"},
    {"SP 800-20 substitution, first", "7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
    {"SP 800-20 substitution, second", "0131D9619DC1376E", "5CD54CA83DEF57DA", "7A389D10354BD271"},
    {"zero ciphertext", "0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
};

// Triple DES, encrypt-decrypt-encrypt, with two- and three-key bundles.
constexpr KnownAnswer kTdeaVectors[] = {
    {"two-key, zero block", "0000000000000000 FFFFFFFFFFFFFFFF", "0000000000000000",
     "9295B59BB384736E"},
    {"two-key, ones block", "0000000000000000 FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF",
     "C197F558748A20E7"},
    {"three-key, SP 800-67 example", "0123456789ABCDEF 23456789ABCDEF01 456789ABCDEF0123",
     "5468652071756663 6B2062726F776E20 666F78206A756D70",
     "A826FD8CE53B855F CCE21C8112256FE6 68D5C05DD9B6B900"},
    {"three-key, text keys", "6162636465666768 3132333435363738 4142434445464748",
     "3030303030303030", "E461B759688BFF66"},
};

// Each direction is compared with the published value, not just with the other direction, since a
// mistake made alike in both would still undo itself.
void ExpectBothDirections(const KnownAnswer& vector, const Bytes& key) {
  const Bytes plaintext = Hex(vector.plaintext);
  const Bytes ciphertext = Hex(vector.ciphertext);
  EXPECT_EQ(HexText(Crypt(Op::kEncrypt, key, plaintext)), HexText(ciphertext));
  EXPECT_EQ(HexText(Crypt(Op::kDecrypt, key, ciphertext)), HexText(plaintext));
}

TEST(DesKnownAnswer, PublishedVectorsThroughTheRunAndTheBlockCalls) {
  for (const KnownAnswer& vector : kDesVectors) {
    SCOPED_TRACE(vector.source);
    const Bytes key = Hex(vector.key);
    ExpectBothDirections(vector, key);

    const Bytes plaintext = Hex(vector.plaintext);
    const Bytes ciphertext = Hex(vector.ciphertext);
    DesEngine engine;
    // The block calls take no length and handle exactly 8 bytes, so a longer vector, such as the
    // 24-byte one, is compared by its first block only.
    Bytes block(DesEngine::kBlockBytes);
    engine.EncryptBlock(key.data(), plaintext.data(), block.data());
    EXPECT_EQ(HexText(block), HexText(Bytes(ciphertext.begin(), ciphertext.begin() + 8)));
    engine.DecryptBlock(key.data(), ciphertext.data(), block.data());
    EXPECT_EQ(HexText(block), HexText(Bytes(plaintext.begin(), plaintext.begin() + 8)));
  }
}

// Encrypt-decrypt-encrypt with one key throughout cancels its first two steps and leaves single
// DES, so the 8-byte vectors must hold for keys of 16 and 24 bytes too.
TEST(DesKnownAnswer, SingleDesVectorsHoldAsTdeaWithOneKeyRepeated) {
  for (const KnownAnswer& vector : kDesVectors) {
    SCOPED_TRACE(vector.source);
    const Bytes key = Hex(vector.key);
    ExpectBothDirections(vector, Concat(key, key));
    ExpectBothDirections(vector, Concat(Concat(key, key), key));
  }
}

TEST(TdeaKnownAnswer, PublishedTwoAndThreeKeyVectors) {
  for (const KnownAnswer& vector : kTdeaVectors) {
    SCOPED_TRACE(vector.source);
    ExpectBothDirections(vector, Hex(vector.key));
  }
}

// A 16-byte key K1 K2 stands for K1 K2 K1, with the first key used again in the third step.
TEST(TdeaKeying, TwoKeyBundleEqualsThreeKeyBundleWithK1Repeated) {
  std::mt19937 rng(16);
  for (int i = 0; i < 20; ++i) {
    const Bytes k1 = RandomBytes(rng, 8);
    const Bytes k2 = RandomBytes(rng, 8);
    const Bytes data = RandomBytes(rng, 24);
    const Bytes twoKey = Concat(k1, k2);
    const Bytes threeKey = Concat(twoKey, k1);
    EXPECT_EQ(HexText(Crypt(Op::kEncrypt, twoKey, data)), HexText(Crypt(Op::kEncrypt, threeKey, data)));
    EXPECT_EQ(HexText(Crypt(Op::kDecrypt, twoKey, data)), HexText(Crypt(Op::kDecrypt, threeKey, data)));
  }
}

// These keys give the same round key in all rounds, so the reversed order used for decryption
// changes nothing and encrypting twice restores the data.
TEST(DesKeying, WeakKeysUndoThemselves) {
  constexpr const char* kWeakKeys[] = {"0101010101010101", "FEFEFEFEFEFEFEFE", "E0E0E0E0F1F1F1F1",
                                       "1F1F1F1F0E0E0E0E"};
  std::mt19937 rng(4);
  const Bytes data = RandomBytes(rng, 32);
  for (const char* hex : kWeakKeys) {
    SCOPED_TRACE(hex);
    const Bytes key = Hex(hex);
    const Bytes once = Crypt(Op::kEncrypt, key, data);
    // Without this, an engine that merely copied its input would pass the check below.
    EXPECT_NE(HexText(once), HexText(data));
    EXPECT_EQ(HexText(Crypt(Op::kEncrypt, key, once)), HexText(data));
  }
}

// In each pair one key's round keys are the other's in reverse order, so encrypting with one is
// decrypting with the other.
TEST(DesKeying, SemiWeakPairsUndoEachOther) {
  constexpr std::array<const char*, 2> kSemiWeakPairs[] = {
      {"011F011F010E010E", "1F011F010E010E01"},
      {"01E001E001F101F1", "E001E001F101F101"},
      {"01FE01FE01FE01FE", "FE01FE01FE01FE01"},
  };
  std::mt19937 rng(6);
  const Bytes data = RandomBytes(rng, 32);
  for (const auto& [first, second] : kSemiWeakPairs) {
    SCOPED_TRACE(first);
    const Bytes a = Hex(first);
    const Bytes b = Hex(second);
    // Shows that the two keys really act differently, so the checks below are not just the
    // weak-key case again.
    EXPECT_NE(HexText(Crypt(Op::kEncrypt, a, data)), HexText(Crypt(Op::kEncrypt, b, data)));
    EXPECT_EQ(HexText(Crypt(Op::kEncrypt, b, Crypt(Op::kEncrypt, a, data))), HexText(data));
    EXPECT_EQ(HexText(Crypt(Op::kEncrypt, a, Crypt(Op::kEncrypt, b, data))), HexText(data));
  }
}

// Flips one key bit at a time, up to 192 for a 24-byte key, and compares with the result of the
// unchanged key.
TEST(DesKeying, ParityBitsTakeNoPartButEveryOtherKeyBitDoes) {
  std::mt19937 rng(8);
  const Bytes data = RandomBytes(rng, 16);
  for (const size_t keyLength : {8u, 16u, 24u}) {
    SCOPED_TRACE(keyLength);
    const Bytes key = RandomBytes(rng, keyLength);
    const Bytes encrypted = Crypt(Op::kEncrypt, key, data);
    const Bytes decrypted = Crypt(Op::kDecrypt, key, data);
    for (size_t bit = 0; bit < keyLength * 8; ++bit) {
      SCOPED_TRACE(bit);
      Bytes flipped = key;
      // Counts bits from the high end of each byte: bit 10 is in byte 1 under the mask 0x80 >> 2,
      // which is 0x20.
      flipped[bit / 8] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
      // The lowest bit of each key byte: bits 7, 15, 23 and so on.
      const bool parityBit = bit % 8 == 7;
      // The result must stay the same exactly when the flipped bit is a parity bit, so this
      // catches both a parity bit that counts and a key bit that is ignored.
      EXPECT_EQ(Crypt(Op::kEncrypt, flipped, data) == encrypted, parityBit);
      EXPECT_EQ(Crypt(Op::kDecrypt, flipped, data) == decrypted, parityBit);
    }
    // The same with all parity bits flipped together.
    Bytes allParityFlipped = key;
    for (uint8_t& b : allParityFlipped) b ^= 0x01;
    EXPECT_EQ(HexText(Crypt(Op::kEncrypt, allParityFlipped, data)), HexText(encrypted));
  }
}

TEST(DesRun, DecryptUndoesEncryptForEveryKeyLength) {
  std::mt19937 rng(10);
  for (const size_t keyLength : {8u, 16u, 24u}) {
    SCOPED_TRACE(keyLength);
    for (int i = 0; i < 10; ++i) {
      const Bytes key = RandomBytes(rng, keyLength);
      // 40 bytes are five blocks, so the run goes past a single block at each key length.
      const Bytes data = RandomBytes(rng, 40);
      const Bytes encrypted = Crypt(Op::kEncrypt, key, data);
      EXPECT_NE(HexText(encrypted), HexText(data));
      EXPECT_EQ(HexText(Crypt(Op::kDecrypt, key, encrypted)), HexText(data));
      // The reverse order must hold as well, because either operation maps blocks one to one.
      EXPECT_EQ(HexText(Crypt(Op::kEncrypt, key, Crypt(Op::kDecrypt, key, data))), HexText(data));
    }
  }
}

// Each block is transformed by itself: equal plaintext blocks give equal ciphertext blocks, and
// a change in one block leaves the others alone.
TEST(DesRun, BlocksAreIndependent) {
  const Bytes key = Hex("0123456789ABCDEF FEDCBA9876543210 89ABCDEF01234567");
  const Bytes block = Hex("0011223344556677");
  const Bytes run = Crypt(Op::kEncrypt, key, Concat(Concat(block, block), block));
  const Bytes single = Crypt(Op::kEncrypt, key, block);
  // Comparing with a run of one block shows that neither the position nor the preceding block
  // enters the result.
  EXPECT_EQ(HexText(run), HexText(single) + HexText(single) + HexText(single));
}

// Fills output areas before a call; bytes that still hold it afterwards count as not written.
constexpr uint8_t kUntouched = 0xA5;

TEST(DesRun, RefusedKeyLengthsReadAndWriteNothing) {
  DesEngine engine;
  // Covers the neighbours of the three valid lengths, larger multiples of 8, and the valid lengths
  // with a minus sign, which a check by remainder alone would let through.
  for (const int keyLength : {0, 1, 7, 9, 12, 15, 17, 23, 25, 32, 40, -1, -8, -16, -24}) {
    SCOPED_TRACE(keyLength);
    // Null key and data: a refusal that reads either would fault under the sanitizers.
    std::array<uint8_t, 8> out;
    out.fill(kUntouched);
    // The data length of 8 is a valid one, so the -1 can only come from the key length.
    EXPECT_EQ(engine.Encrypt(nullptr, keyLength, nullptr, 8, out.data()), -1);
    EXPECT_EQ(engine.Decrypt(nullptr, keyLength, nullptr, 8, out.data()), -1);
    EXPECT_EQ(HexText(Bytes(out.begin(), out.end())), HexText(Bytes(8, kUntouched)));
  }
}

// The count is the data length divided by 8, rounded down, but at least one: 13 gives 1, 23 gives
// 2, 24 gives 3, and zero or a negative length gives 1. Callers must therefore supply 8 readable
// and 8 writable bytes even for a shorter length.
TEST(DesRun, BlockCountFollowsTheDataLength) {
  struct LengthCase {
    int dataLength;
    int blocks;
  };
  constexpr LengthCase kCases[] = {
      {-8, 1}, {-1, 1}, {0, 1}, {1, 1},  {2, 1},  {3, 1},  {4, 1},  {5, 1},
      {6, 1},  {7, 1},  {8, 1}, {13, 1}, {15, 1}, {16, 2}, {23, 2}, {24, 3},
  };
  // Eight bytes more than the longest case needs, so that a block too many shows up in the output
  // instead of running past its end.
  constexpr size_t kArea = 32;
  std::mt19937 rng(12);
  const Bytes data = RandomBytes(rng, kArea);
  for (const size_t keyLength : {8u, 16u, 24u}) {
    const Bytes key = RandomBytes(rng, keyLength);
    for (const Op op : {Op::kEncrypt, Op::kDecrypt}) {
      const Bytes whole = Crypt(op, key, data);  // every block of the area, for reference
      for (const LengthCase& c : kCases) {
        SCOPED_TRACE(::testing::Message()
                     << "key length " << keyLength << ", data length " << c.dataLength);
        DesEngine engine;
        Bytes out(kArea, kUntouched);
        EXPECT_EQ(Call(engine, op, key, data.data(), c.dataLength, out.data()), 0);
        // The expected area is the transformed blocks followed by the fill value. For length 23
        // that is 16 bytes of result and 16 bytes untouched.
        Bytes expected(whole.begin(), whole.begin() + 8 * c.blocks);
        expected.resize(kArea, kUntouched);
        EXPECT_EQ(HexText(out), HexText(expected));
      }
    }
  }
}

// The engine must have read a block before it writes that block's result, as input and output are
// the same memory here.
TEST(DesRun, OutputMayBeTheDataArea) {
  std::mt19937 rng(14);
  for (const size_t keyLength : {8u, 16u, 24u}) {
    SCOPED_TRACE(keyLength);
    const Bytes key = RandomBytes(rng, keyLength);
    const Bytes data = RandomBytes(rng, 24);
    for (const Op op : {Op::kEncrypt, Op::kDecrypt}) {
      DesEngine engine;
      // A copy, because the call overwrites its input while the reference run below still needs
      // the original data.
      Bytes buffer = data;
      EXPECT_EQ(Call(engine, op, key, buffer.data(), 24, buffer.data()), 0);
      EXPECT_EQ(HexText(buffer), HexText(Crypt(op, key, data)));
    }
  }

  const Bytes key = Hex("133457799BBCDFF1");
  Bytes block = Hex("0123456789ABCDEF");
  DesEngine engine;
  // The block calls are held to the same rule: encrypting in place must give the known ciphertext,
  // and decrypting that in place must bring the plaintext back.
  engine.EncryptBlock(key.data(), block.data(), block.data());
  EXPECT_EQ(HexText(block), "85E813540F0AB405");
  engine.DecryptBlock(key.data(), block.data(), block.data());
  EXPECT_EQ(HexText(block), "0123456789ABCDEF");
}

// The round keys live in the engine only while a block is being transformed.
TEST(DesEngineState, NoKeyMaterialRemainsInTheObjectAfterACall) {
  const Bytes key = Hex("0123456789ABCDEF 23456789ABCDEF01 456789ABCDEF0123");
  const Bytes data = Hex("5468652071756663 6B2062726F776E20");
  Bytes out(data.size());
  // Has the size of the whole object, so the comparison covers private members and any padding. A
  // new member that keeps a nonzero value between calls would make this test fail.
  const std::array<uint8_t, sizeof(DesEngine)> zero{};
  std::array<uint8_t, sizeof(DesEngine)> image;

  DesEngine engine;
  engine.EncryptBlock(key.data(), data.data(), out.data());
  // Copies the raw bytes, since the round keys cannot be reached through the calls used here.
  std::memcpy(image.data(), &engine, sizeof(DesEngine));
  EXPECT_EQ(image, zero);

  // One engine is used throughout and checked after each call, so key material left by any single
  // key length or direction is seen before the next call could overwrite it.
  for (const int keyLength : {8, 16, 24}) {
    SCOPED_TRACE(keyLength);
    ASSERT_EQ(engine.Encrypt(key.data(), keyLength, data.data(), 16, out.data()), 0);
    std::memcpy(image.data(), &engine, sizeof(DesEngine));
    EXPECT_EQ(image, zero);
    ASSERT_EQ(engine.Decrypt(key.data(), keyLength, data.data(), 16, out.data()), 0);
    std::memcpy(image.data(), &engine, sizeof(DesEngine));
    EXPECT_EQ(image, zero);
  }
}

}  // namespace
}  // namespace torvadex
