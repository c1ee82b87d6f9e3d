// Maintenance of a layer's storage: orphan feature, spatial-index and CAD rows removed,
// the layer truncated, feature statistics read from the feature table, and shape
// references of chosen entity types cleared.
#pragma once

#include <cstdint>
#include <string>

#include "connection/mss_instance.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend/stream_query.h"
#include "vyr/layer_record.h"
#include "vyr/logfile_record.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

// Feature and spatial-index rows no business (or adds) row refers to, over the layer or
// the ids of a log file (fewer than 5,000 ids join the spatial-index rows by a loop).
// Nothing is committed.
int db_layer_delete_orphan_shapes(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_REGINFO* registration,
                                  const DB_LOGFILE_INFO* log, int32_t id_count);
// CAD side-table rows no business (or adds) row refers to; nothing is committed.
int db_layer_delete_orphan_cad_rows(DB_INSTANCE* inst, DB_STREAM* stream, const DB_REGINFO* registration,
                                    const QO_LAYER* layer, const DB_LOGFILE_INFO* log);
// The SELECT of a binary layer's feature rows over a query's tables, a where clause and
// a log file; a versioned table stands as its versioned text.
int db_layer_make_stats_sql(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                            const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, std::u16string* sql);
// The feature statistics of those rows; a failed fetch is returned, never a partial count.
int db_layer_compute_stats(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                           const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, DB_LAYER_STATS* stats);
// The condition of the entity mask's types (0x40000: any multipart shape).
std::u16string db_layer_entity_condition(int32_t mask);

}  // namespace vyr::sqlserver
