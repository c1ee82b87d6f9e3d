#include "vyr/common/admin_settings.h"

#include "vyr/core/config.h"
#include "vyr/core/env.h"
#include "vyr/core/wstring.h"

namespace vyr::common {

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

}  // namespace vyr::common
