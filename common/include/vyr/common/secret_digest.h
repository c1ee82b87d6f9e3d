// A password kept only as a salted SHA-256 digest (OpenSSL's libcrypto): the clear text is
// never kept, and a later check digests the text it is given with the same salt.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vyr::common {

constexpr size_t kSecretSaltSize = 16;
constexpr size_t kSecretDigestSize = 32;

// Draws a fresh salt and digests the salt, then the text's UTF-16 units (low byte first).
// False when libcrypto refuses: the caller then keeps nothing, so no text matches.
bool secret_digest_keep(const char16_t* text, size_t len, uint8_t salt[kSecretSaltSize],
                        uint8_t digest[kSecretDigestSize]);
// Whether the text digests, with the kept salt, to the kept digest (compared in constant
// time); false when libcrypto refuses.
bool secret_digest_matches(const char16_t* text, size_t len, const uint8_t salt[kSecretSaltSize],
                           const uint8_t digest[kSecretDigestSize]);
// Overwrites the bytes so that the compiler cannot drop the write.
void secret_wipe(void* bytes, size_t size);

}  // namespace vyr::common
