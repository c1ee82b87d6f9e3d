// A salted SHA-256 of the administration password (OpenSSL's libcrypto), made at open and
// wiped at close.
#include "instance/ora_dba_password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <vector>

namespace vyr::ora {

namespace {

// Salt, then the password's UTF-16 units (low byte first), hashed; false when libcrypto
// refuses.
bool salted(const uint8_t salt[16], const char16_t* pw, size_t len, uint8_t out[32]) {
  std::vector<uint8_t> data(16 + len * 2);
  std::memcpy(data.data(), salt, 16);
  for (size_t i = 0; i < len; ++i) {
    data[16 + 2 * i] = uint8_t(pw[i] & 0xFF);
    data[17 + 2 * i] = uint8_t(pw[i] >> 8);
  }
  unsigned int n = 0;
  const bool ok = EVP_Digest(data.data(), data.size(), out, &n, EVP_sha256(), nullptr) == 1 && n == 32;
  OPENSSL_cleanse(data.data(), data.size());
  return ok;
}

}  // namespace

void db_dba_password_keep(DB_INSTANCE* inst, const std::u16string& password) {
  inst->dba_hash_set = 0;
  if (RAND_bytes(inst->dba_salt, int(sizeof inst->dba_salt)) != 1) return;
  // Without a hash no password matches: the check refuses rather than accepts.
  inst->dba_hash_set = salted(inst->dba_salt, password.data(), password.size(), inst->dba_hash) ? 1 : 0;
}

int db_dba_password_matches(const DB_INSTANCE* inst, const VYRWCHAR* password) {
  if (!inst->dba_hash_set || !password) return 0;
  size_t len = 0;
  while (password[len]) ++len;
  uint8_t h[32];
  const bool made = salted(inst->dba_salt, password, len, h);
  const bool same = made && CRYPTO_memcmp(h, inst->dba_hash, sizeof h) == 0;
  OPENSSL_cleanse(h, sizeof h);
  return same ? 1 : 0;
}

void db_dba_password_wipe(DB_INSTANCE* inst) {
  OPENSSL_cleanse(inst->dba_salt, sizeof inst->dba_salt);
  OPENSSL_cleanse(inst->dba_hash, sizeof inst->dba_hash);
  inst->dba_hash_set = 0;
}

}  // namespace vyr::ora
