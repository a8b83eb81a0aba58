// Cross-check of the engine against the system's OpenSSL, an independent DES implementation.
// Native builds only: the Windows build has no OpenSSL and relies on the known-answer tests.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <memory>
#include <random>

#include "crypto/des_engine.h"
#include "tests/crypto/des_test_support.h"

namespace torvadex {
namespace {

using testing::Bytes;
using testing::Concat;
using testing::DesInput;
using testing::RandomBytes;
using testing::HexText;

struct ProviderUnload {
  void operator()(OSSL_PROVIDER* provider) const { OSSL_PROVIDER_unload(provider); }
};
struct CipherFree {
  void operator()(EVP_CIPHER* cipher) const { EVP_CIPHER_free(cipher); }
};
struct ContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// ECB without padding through EVP. Single DES lives in the legacy provider; naming a provider
// turns off the implicit default one, so both are loaded for as long as this object lives.
class OpenSslEcb {
 public:
  OpenSslEcb()
      : legacy_(OSSL_PROVIDER_load(nullptr, "legacy")),
        default_(OSSL_PROVIDER_load(nullptr, "default")) {}

  bool Ready() const { return legacy_ != nullptr && default_ != nullptr; }

  Bytes Run(bool encrypt, const Bytes& key, const Bytes& data) const {
    const char* name = key.size() == 8    ? "DES-ECB"
                       : key.size() == 16 ? "DES-EDE-ECB"
                                          : "DES-EDE3-ECB";
    const std::unique_ptr<EVP_CIPHER, CipherFree> cipher(EVP_CIPHER_fetch(nullptr, name, nullptr));
    const std::unique_ptr<EVP_CIPHER_CTX, ContextFree> context(EVP_CIPHER_CTX_new());
    Bytes out(data.size() + 8);
    int written = 0;
    int finalWritten = 0;
    const bool ok = cipher != nullptr && context != nullptr &&
                    EVP_CipherInit_ex2(context.get(), cipher.get(), key.data(), nullptr,
                                       encrypt ? 1 : 0, nullptr) == 1 &&
                    EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1 &&
                    EVP_CipherUpdate(context.get(), out.data(), &written, data.data(),
                                     static_cast<int>(data.size())) == 1 &&
                    EVP_CipherFinal_ex(context.get(), out.data() + written, &finalWritten) == 1;
    EXPECT_TRUE(ok) << name;
    out.resize(static_cast<size_t>(written + finalWritten));
    return out;
  }

 private:
  std::unique_ptr<OSSL_PROVIDER, ProviderUnload> legacy_;
  std::unique_ptr<OSSL_PROVIDER, ProviderUnload> default_;
};

class DesCrossCheck : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(reference_.Ready()); }

  // The engine and the reference agree in both directions on this key and data.
  void ExpectAgreement(const Bytes& key, const Bytes& data) {
    const int keyLength = static_cast<int>(key.size());
    const int dataLength = static_cast<int>(data.size());
    Bytes out(data.size());
    ASSERT_EQ(engine_.Encrypt(key.data(), keyLength, data.data(), dataLength, out.data()), 0);
    EXPECT_EQ(HexText(out), HexText(reference_.Run(true, key, data)));
    ASSERT_EQ(engine_.Decrypt(key.data(), keyLength, data.data(), dataLength, out.data()), 0);
    EXPECT_EQ(HexText(out), HexText(reference_.Run(false, key, data)));
  }

  OpenSslEcb reference_;
  DesEngine engine_;  // one engine for every case: nothing may carry over between calls
};

TEST_F(DesCrossCheck, Sp80020VariablePlaintextAndVariableKeyTables) {
  const struct {
    const char* name;
    std::vector<DesInput> rows;
  } kTables[] = {
      {"variable plaintext", testing::VariablePlaintextInputs()},
      {"variable key", testing::VariableKeyInputs()},
  };
  for (const auto& table : kTables) {
    for (size_t row = 0; row < table.rows.size(); ++row) {
      SCOPED_TRACE(::testing::Message() << table.name << " row " << row + 1);
      const Bytes& key = table.rows[row].key;
      const Bytes& plaintext = table.rows[row].plaintext;
      ExpectAgreement(key, plaintext);
      ExpectAgreement(Concat(Concat(key, key), key), plaintext);

      // The ciphertext decrypts back: the tables are also run the other way.
      const Bytes ciphertext = reference_.Run(true, key, plaintext);
      Bytes out(8);
      engine_.DecryptBlock(key.data(), ciphertext.data(), out.data());
      EXPECT_EQ(HexText(out), HexText(plaintext));
    }
  }
}

TEST_F(DesCrossCheck, RandomKeysAndBlocksForEveryKeyLength) {
  std::mt19937 rng(46);
  std::uniform_int_distribution<int> blockCount(1, 4);
  for (const size_t keyLength : {8u, 16u, 24u}) {
    for (int i = 0; i < 300; ++i) {
      SCOPED_TRACE(::testing::Message() << "key length " << keyLength << ", case " << i);
      const Bytes key = RandomBytes(rng, keyLength);
      ExpectAgreement(key, RandomBytes(rng, 8 * static_cast<size_t>(blockCount(rng))));
    }
  }
}

}  // namespace
}  // namespace torvadex
