// What an administrator's open of a CLI back-end keeps and reads: the password given,
// kept as a salted digest for a later check, and the administration settings of the
// installation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vyr/common/admin_settings.h"
#include "vyr/common/secret_digest.h"
#include "vyr/types.h"

namespace vyr::cli {

// A password a later check compares with, kept only as a salted digest (the clear text
// is never kept); wiped whichever way it goes.
class KeptSecret {
 public:
  KeptSecret() = default;
  KeptSecret(const KeptSecret&) = delete;
  KeptSecret& operator=(const KeptSecret&) = delete;
  ~KeptSecret() { wipe(); }

  void assign(std::u16string_view secret);
  // Compared in constant time.
  bool matches(const VYRWCHAR* given) const;
  // The check of a password given again: 0 for the kept one, -93 for another, -1 when
  // none is kept.
  int check(const VYRWCHAR* given) const;
  void wipe();

 private:
  uint8_t salt_[vyr::common::kSecretSaltSize] = {};
  uint8_t digest_[vyr::common::kSecretDigestSize] = {};
  bool held_ = false;
};

// Wipes a text that held a password.
void wipe_text(std::u16string* text);

// A setting of the installation's administration (vyr/common/admin_settings.h).
using vyr::common::admin_setting;

}  // namespace vyr::cli
