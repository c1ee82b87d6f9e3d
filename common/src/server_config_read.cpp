// DB_server_config_read's body for a back-end that keeps the SERVER_CONFIG table: apart
// from the rows' rules (server_config_rows.cpp), since it asks the layer count.
#include <cstdlib>

#include "vyr/backend/layers.h"
#include "vyr/common/backend.h"
#include "vyr/common/server_config_defaults.h"
#include "vyr/common/server_config_rows.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::common {

int db_server_config_read_with(DB_INSTANCE* inst, const ServerConfigReadPolicy& policy, bool check_temp,
                               DB_SERVER_CONFIG* cfg) {
  if (!inst || !cfg) return QO_INVALID_POINTER;
  db_server_config_fill_defaults(backend_facts(), cfg);
  const char* dir = nullptr;
  for (const char* name : {"VYRTMP", "TEMP", "TMP"})
    if ((dir = std::getenv(name)) != nullptr) break;
  vyr::core::wcopy_utf8(cfg->temp, DB_SERVER_CONFIG_TEMP_LEN, dir ? dir : policy.temp_default);
  if (!policy.has_tables(inst)) return 0;
  int rc = policy.read_rows(inst, check_temp, cfg);
  if (rc != 0) return rc;
  if (cfg->defaultprecision == 0) cfg->defaultprecision = 64;
  if (policy.after_rows) policy.after_rows(cfg);
  int64_t layers = 0;
  if ((rc = DB_instance_get_layer_count(inst, &layers)) != 0) {
    MUB_print_vyrerr(db_instance_get_log(inst), VYR_LOG_ERROR, "Error %d in getting layer count for instance.\n", rc);
    return rc;
  }
  cfg->layer_cache_size = static_cast<int32_t>((layers / 5) * 5 + 10);
  return 0;
}

}  // namespace vyr::common
