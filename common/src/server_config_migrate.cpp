// DB_svr_config_table_migrate's body for a back-end whose older SERVER_CONFIG table lacks
// the MAXGRIDSPERFEAT row.
#include "vyr/backend_api.h"
#include "vyr/common/server_config_rows.h"
#include "vyr/common/state.h"
#include "vyr/errors.h"

namespace vyr::common {

int db_server_config_migrate_with(DB_INSTANCE* inst, int (*has_grid_row)(DB_INSTANCE* instance, bool* found),
                                  SERVER_CONFIG_PROPERTY* failed) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&common_state(inst)->xerr);
  bool found = false;
  // A failed probe is the upgrade's failure, not a reason to skip it.
  if (int rc = has_grid_row(inst, &found)) return rc;
  if (found) return 0;
  DB_SERVER_CONFIG cfg;
  if (int rc = DB_server_config_read(inst, 1, &cfg)) return rc;
  return DB_instance_load_svr_config_table(inst, &cfg, failed);
}

}  // namespace vyr::common
