// Check values against known answers computed apart from this code, and the public test keys
// as a build without them knows them: by their check blocks alone.
#include "keys/check_value.h"

#include <gtest/gtest.h>

#include <string>

#include "keys/key_rules.h"
#include "keys/public_test_keys.h"
#include "tests/support/hex_text.h"

namespace torvadex {
namespace {

using testing::Hex;

struct KnownCheckValue {
  const char* key;
  const char* block;  // the encryption of eight zero bytes, whose first three bytes are the check value
};

// Computed with OpenSSL 3: printf '\0\0\0\0\0\0\0\0' | openssl enc -des-ecb (8-byte keys),
// -des-ede (16) or -des-ede3 (24) -K <key> -nopad -provider legacy -provider default | xxd -p -u
constexpr KnownCheckValue kOpenSslAnswers[] = {
    {"133457799BBCDFF1", "948A43F98A834F7E"},
    {"0123456789ABCDEF", "D5D44FF720683D0D"},
    {"0123456789ABCDEF FEDCBA9876543210", "08D7B4FB629D0885"},
    {"133457799BBCDFF1 133457799BBCDFF1", "948A43F98A834F7E"},  // K K is single DES under K
    {"0123456789ABCDEF FEDCBA9876543210 89ABCDEF01234567", "3FD539E3ABEB8B5B"},
    {"F1E2D3C4B5A69788 0F1E2D3C4B5A6978 FFEEDDCCBBAA9981", "52B364307C970DD4"},
    // The public test keys: "TVDXMK01", that written twice, "KQZW_7TRP_VAULTBOXMNQRSX".
    {"545644584D4B3031", "BB27D9329958382B"},
    {"545644584D4B3031 545644584D4B3031", "BB27D9329958382B"},
    {"4B515A575F375452 505F5641554C5442 4F584D4E51525358", "DE1065F206F2CCB8"},
};

TEST(KeyCheckValue, MatchesOpenSsl) {
  for (const KnownCheckValue& known : kOpenSslAnswers) {
    SCOPED_TRACE(known.key);
    const std::vector<uint8_t> key = Hex(known.key);
    const CheckBlock block = KeyCheckBlock(key);
    EXPECT_EQ(testing::HexText(std::vector<uint8_t>(block.begin(), block.end())), known.block);
    EXPECT_EQ(KeyCheckValue(key), std::string(known.block, 6));
  }
}

TEST(KeyCheckValue, OfThePublicTestKeys) {
  const struct {
    PadKey key;
    const char* value;
  } cases[] = {{PadKey::kDefaultMasterKey, "BB27D9"},
               {PadKey::kDefaultMasterKeyDouble, "BB27D9"},
               {PadKey::kSessionMasterKeyTriple, "DE1065"}};
  for (const auto& c : cases) EXPECT_EQ(KeyCheckValue(PublicTestKey(c.key)), c.value) << PadKeyName(c.key);
}

// The rules refuse each public test key where no installation for tests allows it, and so a key
// that DES takes for it; one bit that counts makes a key of its own.
TEST(KeyRules, KnowThePublicTestKeysByTheirCheckBlocks) {
  EXPECT_EQ(CheckKey(PadKey::kSessionMasterKeyTriple, Hex("545644584D4B3031 545644584D4B3031 545644584D4B3031"), false),
            KeyFault::kPublicTestKey)
      << "the public master key three times is that key";
  for (const PadKey key : kPadKeys) {
    SCOPED_TRACE(std::string(PadKeyName(key)));
    const std::span<const uint8_t> publicKey = PublicTestKey(key);
    std::vector<uint8_t> otherParity(publicKey.begin(), publicKey.end());
    for (uint8_t& byte : otherParity) byte ^= 0x01;
    std::vector<uint8_t> otherKey(publicKey.begin(), publicKey.end());
    otherKey[0] ^= 0x02;
    EXPECT_EQ(CheckKey(key, publicKey, false), KeyFault::kPublicTestKey);
    EXPECT_EQ(CheckKey(key, otherParity, false), KeyFault::kPublicTestKey);
    EXPECT_EQ(CheckKey(key, otherKey, false), KeyFault::kNone);
    EXPECT_EQ(CheckKey(key, publicKey, true), KeyFault::kNone);
  }
}

TEST(KeyRules, LengthAndZeroBytes) {
  EXPECT_EQ(CheckKey(PadKey::kDefaultMasterKey, Hex("2C7F1A93E54B08"), false), KeyFault::kWrongLength);
  EXPECT_EQ(CheckKey(PadKey::kDefaultMasterKey, Hex("2C7F1A93E54B08D6 2C7F1A93E54B08D6"), false), KeyFault::kWrongLength);
  EXPECT_EQ(CheckKey(PadKey::kDefaultMasterKeyDouble, Hex("2C7F1A93E54B08D6"), false), KeyFault::kWrongLength);
  EXPECT_EQ(CheckKey(PadKey::kSessionMasterKeyTriple, Hex("2C7F1A93E54B08D6 7A3D19C4E2B5F608 87E1C3A59D2B4F00"), false),
            KeyFault::kZeroByte);
  EXPECT_EQ(DescribeKeyFault(PadKey::kDefaultMasterKeyDouble, KeyFault::kWrongLength),
            "DEFAULT_MASTER_KEY_DOUBLE must be exactly 16 bytes");
}

}  // namespace
}  // namespace torvadex
