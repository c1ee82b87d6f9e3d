// The grid index rows of written features, through the grid index's own statements: its
// insert of a feature's cells and its delete by ids.
#include "stream/mss_feature_index.h"

#include "stream/mss_grid_index.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

int db_feature_index_prepare_insert(DB_STREAM* stream) { return db_init_insert_spix(stream); }

int db_feature_index_prepare_delete(DB_STREAM* stream, int32_t n) { return db_init_delete_spix(stream, n); }

int db_feature_index_write(DB_STREAM* stream, const COMPRESSED_FEATURE* feature) {
  if (!feature) return QO_INVALID_POINTER;
  // A nil shape has no cells, and an id not yet given (0 or below) has no row to index.
  if (feature->entity == KX_SHAPE_NIL || feature->fid <= 0) return 0;
  if (int rc = db_insert_feature_spix(stream, feature)) return rc;
  return db_execute_insert_spix(stream);
}

int db_feature_index_delete(DB_STREAM* stream, int32_t n, const int64_t* ids) {
  return db_execute_delete_spix(stream, n, ids);
}

}  // namespace vyr::sqlserver
