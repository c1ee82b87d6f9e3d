// The counting behind DB_stream_calculate_extent_stats on a CLI back-end: the stored
// totals of the queried layers, or the rows of a layer query of each table run on a
// stream of its own and spread over the cells of every extent. What the statements
// select, where the totals are kept and how a stream is made are the build's policy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/backend/stream_query.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/backend_api.h"
#include "vyr/common/extent_work.h"
#include "vyr/layer_record.h"

namespace vyr::cli {

constexpr int32_t kExtentMethodCount = 1, kExtentMethodCountPoints = 2, kExtentMethodScan = 3;

// One table of the request as its layer query reads it.
struct ExtentTable : vyr::common::ExtentTableRead {
  std::u16string reference;  // the qualifier of the spatial column
  bool binary = false;       // the layer keeps its shapes in a feature table
};

struct ExtentRunPolicy {
  // The layer keeps its shapes in a feature table (no aggregate over a window).
  bool (*binary_layer)(const QO_LAYER& layer);
  // The select list of a method over one table: the count (1); the count and the points
  // (2); per feature its points and envelope (3). An error for storage it cannot read.
  int (*method_columns)(int32_t method, const ExtentTable& table, std::vector<std::u16string>* out);
  // The stored totals of a layer (version 0: the base table); -267 without a row.
  int (*layer_stats)(DB_INSTANCE* instance, int32_t layer_id, int32_t version_id, int64_t* features,
                     int64_t* points);
  // The database a table names is one the connection may use.
  bool (*database_usable)(DB_INSTANCE* instance, const VYRWCHAR* table);
  // A new stream on the caller's connection with the caller's user and settings.
  int (*open_stream)(DB_STREAM* caller, DB_STREAM** out);
  // The owner of the DEFAULT version whose totals a versioned read takes.
  std::u16string (*admin_owner)(DB_INSTANCE* instance);
};

// The spatial functions a build's select lists call, each written before "(<shape>)".
struct ExtentSqlFunctions {
  const char16_t* points;                // the shape's number of points
  const char16_t* envelope[4];           // its minimum x and y, maximum x and y
};
// The select list of a method over one table (ExtentRunPolicy::method_columns) in the
// build's functions: count(<row id>) (1); that and the sum of the points (2); per feature
// its points and envelope (3).
void db_extent_method_columns(const ExtentSqlFunctions& functions, int32_t method, const ExtentTable& table,
                              std::vector<std::u16string>* out);
// A layer that keeps no shapes in feature tables (ExtentRunPolicy::binary_layer of a
// build whose layers are all of the DBMS's spatial type).
inline bool db_extent_no_binary_layer(const QO_LAYER&) { return false; }

// The cells of every extent by the method (0 the stored totals in one cell, 1 to 3 the
// counted rows), in plane coordinates.
int db_extent_stats_compute(const ExtentRunPolicy& policy, DB_STREAM* stream, const DB_QUERYINFO* query,
                            const DB_STATE_SELECT* state_select, int32_t flags, int32_t method, int32_t count,
                            const DB_EXTENT_REQUEST* extents, std::vector<DB_EXTENT_CELL>* cells);
// A window over a layer kept in feature tables is scanned: the method the request takes.
int32_t db_extent_stats_binary_method(int32_t method, int32_t count, const DB_EXTENT_REQUEST* extents);
// Whether any queried table's layer keeps its shapes in feature tables.
bool db_extent_stats_any_binary(const ExtentRunPolicy& policy, DB_STREAM* stream, const DB_QUERYINFO* query);

}  // namespace vyr::cli
