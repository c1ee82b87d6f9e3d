#include "vyr/common/secret_digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <vector>

namespace vyr::common {

namespace {

bool digest_of(const uint8_t salt[kSecretSaltSize], const char16_t* text, size_t len,
               uint8_t out[kSecretDigestSize]) {
  std::vector<uint8_t> data(kSecretSaltSize + len * 2);
  std::memcpy(data.data(), salt, kSecretSaltSize);
  for (size_t i = 0; i < len; ++i) {
    data[kSecretSaltSize + 2 * i] = uint8_t(text[i] & 0xFF);
    data[kSecretSaltSize + 2 * i + 1] = uint8_t(text[i] >> 8);
  }
  unsigned int n = 0;
  const bool ok = EVP_Digest(data.data(), data.size(), out, &n, EVP_sha256(), nullptr) == 1 &&
                  n == kSecretDigestSize;
  OPENSSL_cleanse(data.data(), data.size());
  return ok;
}

}  // namespace

bool secret_digest_keep(const char16_t* text, size_t len, uint8_t salt[kSecretSaltSize],
                        uint8_t digest[kSecretDigestSize]) {
  if (RAND_bytes(salt, int(kSecretSaltSize)) != 1) return false;
  return digest_of(salt, text, len, digest);
}

bool secret_digest_matches(const char16_t* text, size_t len, const uint8_t salt[kSecretSaltSize],
                           const uint8_t digest[kSecretDigestSize]) {
  uint8_t given[kSecretDigestSize];
  const bool same = digest_of(salt, text, len, given) && CRYPTO_memcmp(given, digest, sizeof given) == 0;
  OPENSSL_cleanse(given, sizeof given);
  return same;
}

void secret_wipe(void* bytes, size_t size) { OPENSSL_cleanse(bytes, size); }

}  // namespace vyr::common
