// A layer query's described select list from the connection's describe cache: the
// stream's entry found or made, the describe answered from it, and the statement's
// prepare left to the execution.
#pragma once

#include <cstdint>

#include "connection/mss_stream.h"
#include "stream/mss_layer_sql.h"
#include "stream/mss_query_info.h"

namespace vyr::sqlserver {

// Finds or makes the stream's describe-cache entry for its query (the tables of the copy,
// an alias of a single table cut): 0 with the entry set; -1 when a table is not
// registered (the unregistered keyset table of a join excepted), which leaves the query
// to the DBMS's describe at prepare; or the cache's error, the instance's extended error
// copied into the stream's.
int db_stream_lookup_query_description(DB_STREAM* stream, const MssQueryInfo& query, int32_t options);
// Prepares the layer query's statement with its markers' types on the stream's statement
// (kind 6), its select list described by the first execution.
int db_stream_prepare_query_late(DB_STREAM* stream, const MssLayerSql& q);
// The caller's select list from the stream's entry: new definitions and, when asked for,
// one null value pointer per column; the stream's shape and raster columns placed (-133
// for two shape columns) and the row sizes of the statement's columns kept for its
// rowsets.
int db_stream_describe_layer_query(DB_STREAM* stream, int16_t* count, DB_COLUMN_DEF** defs, QO_LAYER*** layers);

}  // namespace vyr::sqlserver
