/*
 * Turns a layer's grid settings into a GridRule and passes that rule, with one feature's envelope
 * or shape, to the common cell routines. db_ora_grid_rule has to succeed first; db_add_spix_rows
 * then takes the rule for each feature and picks the method by the layer mask. Nothing is kept
 * here between calls, as the rows gather in the caller's vector.
 */
#include "stream/ora_grid_cells.h"

#include <new>

#include "vyr/errors.h"

namespace vyr::ora {

int db_ora_grid_rule(const DB_SERVER_CONFIG* config, const QO_LAYER* layer, int32_t release_major,
                     int32_t release_minor, vyr::common::GridRule* rule) {
  *rule = {};
  if (int rc = vyr::common::db_spix_grid_to_system(layer, rule->grid)) return rc;
  // A configured limit of 0 or less counts as not set and gives the default too, so 0 does not
  // mean "no cells".
  rule->max_cells = config && config->maxgridsperfeat > 0 ? config->maxgridsperfeat
                                                          : vyr::common::kDefaultMaxGridsPerFeature;
  rule->overflow_allowed = vyr::common::db_spix_overflow_allowed(release_major, release_minor);
  return 0;
}

int S_add_spix_rows(const vyr::common::GridRule& rule, int64_t fid, const int64_t envelope[4],
                    std::vector<vyr::common::GridCell>* out) {
  return vyr::common::db_spix_feature_cells(rule, fid, envelope, out);
}

int S_add_sparse_spix_rows(const vyr::common::GridRule& rule, int64_t fid, const int64_t envelope[4],
                           const COMPRESSED_FEATURE* shape, std::vector<vyr::common::GridCell>* out) {
  try {
    // The method fills a list of its own: the rows gathered before stay.
    std::vector<vyr::common::GridCell> cells;
    if (int rc = vyr::common::S_calc_sparse_cells(rule, fid, envelope, shape, &cells)) return rc;
    out->insert(out->end(), cells.begin(), cells.end());
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_add_spix_rows(const vyr::common::GridRule& rule, int32_t layer_mask, int64_t fid, const int64_t envelope[4],
                     const COMPRESSED_FEATURE* shape, std::vector<vyr::common::GridCell>* out) {
  if (layer_mask & vyr::common::kLayerMaskShapeExactGrid) return S_add_sparse_spix_rows(rule, fid, envelope, shape, out);
  // The envelope method takes no shape, so `shape` matters only when the mask bit is set.
  return S_add_spix_rows(rule, fid, envelope, out);
}

}  // namespace vyr::ora
