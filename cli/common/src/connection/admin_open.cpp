#include "vyr/cli/connection/admin_open.h"

#include "vyr/errors.h"

namespace vyr::cli {

void KeptSecret::assign(std::u16string_view secret) {
  wipe();
  held_ = vyr::common::secret_digest_keep(secret.data(), secret.size(), salt_, digest_);
}

int KeptSecret::check(const VYRWCHAR* given) const {
  if (!held_) return QO_FAILURE;
  return matches(given) ? 0 : QO_LOGIN_REFUSED;
}

bool KeptSecret::matches(const VYRWCHAR* given) const {
  if (!held_ || !given) return false;
  size_t n = 0;
  while (given[n]) ++n;
  return vyr::common::secret_digest_matches(given, n, salt_, digest_);
}

void KeptSecret::wipe() {
  vyr::common::secret_wipe(salt_, sizeof salt_);
  vyr::common::secret_wipe(digest_, sizeof digest_);
  held_ = false;
}

void wipe_text(std::u16string* text) {
  vyr::common::secret_wipe(text->data(), text->size() * sizeof(char16_t));
  text->clear();
}

}  // namespace vyr::cli
