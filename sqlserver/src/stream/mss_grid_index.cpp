// SQL Server's rule for the grid cells (common/grid_cells.h): its MAXGRIDSPERFEAT and the
// schema release read once per instance.
#include "stream/mss_grid_index.h"

#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/server_config.h"

namespace vyr::sqlserver {

int db_spix_rule(DB_INSTANCE* inst, const QO_LAYER* layer, MssGridRule* rule) {
  *rule = {};
  if (int rc = db_spix_grid_to_system(layer, rule->grid)) return rc;
  rule->max_cells = inst->server_config && inst->server_config->maxgridsperfeat > 0
                        ? inst->server_config->maxgridsperfeat
                        : kDefaultMaxGridsPerFeature;
  if (!inst->schema_release_known) {
    RELEASE_RECORD release{};
    if (int rc = DB_instance_get_release(inst, &release)) return rc;
    inst->schema_release[0] = release.major;
    inst->schema_release[1] = release.minor;
    inst->schema_release_known = 1;
  }
  rule->overflow_allowed = db_spix_overflow_allowed(inst->schema_release[0], inst->schema_release[1]);
  return 0;
}

}  // namespace vyr::sqlserver
