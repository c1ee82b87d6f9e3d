// The statistics of a layer counted from its rows: each row's id, entity, number of
// points, envelope, area and length, as the build's SELECT gives them.
#pragma once

#include <cstdint>

#include "vyr/backend/statistics.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

// Reads every row of an executed statement (`rc` its execute's result; columns row id,
// entity, points, min x, min y, max x, max y, area, length) into *stats, which starts
// over. A failed read is returned, the counts so far not being the layer's; no row at
// all is an empty layer (its minima 0).
int db_layer_stats_scan(vyr::odbc::CliCursor& cursor, int rc, int32_t layer_id, DB_LAYER_STATS* stats);

}  // namespace vyr::cli
