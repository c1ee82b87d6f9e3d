#include "vyr/common/layer_point_grid.h"

#include "vyr/backend/statistics.h"
#include "vyr/common/grid_stats.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"

namespace vyr::common {
namespace {

bool envelope_empty(double minx, double miny, double maxx, double maxy) { return minx > maxx || miny > maxy; }

}  // namespace

int db_layer_point_grid(DB_INSTANCE* inst, const QO_LAYER* layer, const std::function<int(int64_t* rows)>& count_rows,
                        double* g1) {
  double env[4] = {layer->minx, layer->miny, layer->maxx, layer->maxy};
  if (envelope_empty(env[0], env[1], env[2], env[3])) {
    double zmin = 0, zmax = 0;
    if (int rc = DB_layer_calculate_envelope(inst, layer, nullptr, nullptr, 0, env, &zmin, &zmax)) return rc;
  }
  const double w = env[2] - env[0], h = env[3] - env[1];
  if (w > 0 && h > 0) {
    int64_t rows = 0;
    if (int rc = count_rows(&rows)) return rc;
    if (int rc = db_spix_point_density_grid(w, h, rows, layer->coordref ? layer->coordref->xyunits : 0, g1)) return rc;
    if (*g1 != 0) return 0;
  }
  return envelope_empty(layer->minx, layer->miny, layer->maxx, layer->maxy) ? int(QO_NO_SPATIAL_COLUMN) : 0;
}

}  // namespace vyr::common
