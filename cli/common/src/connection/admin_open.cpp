#include "vyr/cli/connection/admin_open.h"

#include "vyr/core/config.h"
#include "vyr/core/env.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

void KeptSecret::assign(std::u16string_view secret) {
  wipe();
  // Room first, so that no copy is left behind by the string's growth.
  text_.reserve(secret.size());
  text_.assign(secret);
  held_ = true;
}

int KeptSecret::check(const VYRWCHAR* given) const {
  if (!held_) return QO_FAILURE;
  return matches(given) ? 0 : QO_LOGIN_REFUSED;
}

bool KeptSecret::matches(const VYRWCHAR* given) const {
  size_t n = 0;
  while (given[n]) ++n;
  uint32_t diff = text_.size() == n ? 0 : 1;
  for (size_t i = 0; i < text_.size(); ++i) diff |= uint32_t(text_[i] ^ (i < n ? given[i] : 0));
  return diff == 0;
}

void KeptSecret::wipe() {
  wipe_text(&text_);
  held_ = false;
}

void wipe_text(std::u16string* text) {
  volatile char16_t* p = text->data();
  for (size_t i = 0; i < text->size(); ++i) p[i] = 0;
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
