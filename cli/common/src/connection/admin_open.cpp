#include "vyr/cli/connection/admin_open.h"

#include "vyr/core/config.h"
#include "vyr/core/env.h"
#include "vyr/core/wstring.h"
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

std::u16string admin_setting(int32_t dbms_id, const char* name, const char* fallback) {
  std::string value = fallback;
  char home[4096];
  if (get_home_path(home, sizeof home) == 0) {
    VYR_CONFIG* cfg = nullptr;
    std::string file = vyr::core::path_join(vyr::core::path_join(home, "etc"), "pemvar.defs");
    if (read_configuration(&cfg, file.c_str(), dbms_id, 1) == 0) {
      const char* v = vyr_config_get(cfg, name);
      if (v && *v) value = v;
    }
    vyr_config_free(cfg);
  }
  return vyr::core::widen(value);
}

}  // namespace vyr::cli
