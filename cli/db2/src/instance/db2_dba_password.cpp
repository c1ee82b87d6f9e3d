#include "instance/db2_dba_password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <string>

#include "connection/db2_instance.h"
#include "vyr/core/wstring.h"

namespace vyr::db2 {

namespace {

// The width of the password the check reads.
constexpr size_t kPasswordWidth = 256;

// SHA-256 over the salt and the upper-cased password's UTF-16 units; false when libcrypto
// fails (then no password matches).
bool digest(const uint8_t* salt, const VYRWCHAR* password, uint8_t out[32]) {
  std::u16string text = password ? vyr::core::wstr(password).substr(0, kPasswordWidth) : u"";
  for (char16_t& c : text) c = vyr::core::ascii_upper(c);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  unsigned int n = 0;
  const bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1 &&
                  EVP_DigestUpdate(ctx, salt, sizeof(Db2KeptSecret::salt)) == 1 &&
                  EVP_DigestUpdate(ctx, text.data(), text.size() * sizeof(char16_t)) == 1 &&
                  EVP_DigestFinal_ex(ctx, out, &n) == 1 && n == 32;
  EVP_MD_CTX_free(ctx);
  OPENSSL_cleanse(text.data(), text.size() * sizeof(char16_t));
  return ok;
}

}  // namespace

void db_dba_password_keep(DB_INSTANCE* inst, const VYRWCHAR* password) {
  Db2KeptSecret& kept = inst->dba_password;
  kept.set = RAND_bytes(kept.salt, int(sizeof kept.salt)) == 1 && digest(kept.salt, password, kept.digest);
}

bool db_dba_password_matches(const DB_INSTANCE* inst, const VYRWCHAR* password) {
  const Db2KeptSecret& kept = inst->dba_password;
  if (!kept.set) return false;
  uint8_t given[32];
  const bool same = digest(kept.salt, password, given) && CRYPTO_memcmp(given, kept.digest, sizeof given) == 0;
  OPENSSL_cleanse(given, sizeof given);
  return same;
}

}  // namespace vyr::db2
