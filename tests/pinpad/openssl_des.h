#pragma once

// DES and triple DES in ECB through the system's OpenSSL, an implementation independent of the
// engine that the simulated pad uses (native tests only).

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace torvadex::testing {

// 8-byte keys are single DES, 16 two-key and 24 three-key triple DES. Single DES lives in the
// legacy provider, and naming a provider turns the implicit default one off, so both stay
// loaded for the life of the process.
inline std::vector<uint8_t> OpenSslEcb(bool encrypt, const std::vector<uint8_t>& key,
                                       const std::vector<uint8_t>& data) {
  static OSSL_PROVIDER* const legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  static OSSL_PROVIDER* const fallback = OSSL_PROVIDER_load(nullptr, "default");
  if (legacy == nullptr || fallback == nullptr) throw std::runtime_error("OpenSSL providers missing");
  const char* name = key.size() == 8 ? "DES-ECB" : key.size() == 16 ? "DES-EDE-ECB" : "DES-EDE3-ECB";
  const std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> cipher(EVP_CIPHER_fetch(nullptr, name, nullptr),
                                                                      EVP_CIPHER_free);
  const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                               EVP_CIPHER_CTX_free);
  std::vector<uint8_t> out(data.size());
  int written = 0;
  if (!cipher || !context ||
      EVP_CipherInit_ex2(context.get(), cipher.get(), key.data(), nullptr, encrypt ? 1 : 0, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
      EVP_CipherUpdate(context.get(), out.data(), &written, data.data(), static_cast<int>(data.size())) != 1 ||
      written != static_cast<int>(data.size())) {
    throw std::runtime_error(std::string("OpenSSL refused ") + name);
  }
  return out;
}

inline std::vector<uint8_t> Encrypted(const std::vector<uint8_t>& key, const std::vector<uint8_t>& data) {
  return OpenSslEcb(true, key, data);
}

inline std::vector<uint8_t> Decrypted(const std::vector<uint8_t>& key, const std::vector<uint8_t>& data) {
  return OpenSslEcb(false, key, data);
}

}  // namespace torvadex::testing
