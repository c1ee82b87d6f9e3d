#include "stream/ora_grid_cells.h"

namespace vyr::ora {

int db_ora_grid_rule(const DB_SERVER_CONFIG* config, const QO_LAYER* layer, int32_t release_major,
                     int32_t release_minor, vyr::common::GridRule* rule) {
  *rule = {};
  if (int rc = vyr::common::db_spix_grid_to_system(layer, rule->grid)) return rc;
  rule->max_cells = config && config->maxgridsperfeat > 0 ? config->maxgridsperfeat
                                                          : vyr::common::kDefaultMaxGridsPerFeature;
  rule->overflow_allowed = vyr::common::db_spix_overflow_allowed(release_major, release_minor);
  return 0;
}

int db_ora_feature_cells(const vyr::common::GridRule& rule, int32_t layer_mask, int64_t fid,
                         const int64_t envelope[4], const COMPRESSED_FEATURE* shape,
                         std::vector<vyr::common::GridCell>* out) {
  return vyr::common::db_spix_cells_for_mask(rule, layer_mask, fid, envelope, shape, out);
}

}  // namespace vyr::ora
