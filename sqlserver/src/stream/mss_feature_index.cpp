// The grid index rows of written features. The grid index's own statements (its insert
// of a feature's cells and its delete by ids) answer these calls; until they are joined
// here no index row is written.
#include "stream/mss_feature_index.h"

namespace vyr::sqlserver {

int db_feature_index_prepare_insert(DB_STREAM*) { return 0; }

int db_feature_index_prepare_delete(DB_STREAM*, int32_t) { return 0; }

int db_feature_index_write(DB_STREAM*, const COMPRESSED_FEATURE*) { return 0; }

int db_feature_index_delete(DB_STREAM*, int32_t, const int64_t*) { return 0; }

}  // namespace vyr::sqlserver
