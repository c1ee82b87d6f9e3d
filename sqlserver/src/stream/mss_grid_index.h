// The grid spatial index of binary layers on SQL Server: the rule its cells follow, and
// the index table's rebuild, upkeep and statistics. Envelopes, grid sizes and cells are
// in system units.
#pragma once

#include <cstdint>
#include <vector>

#include "connection/mss_stream.h"
#include "vyr/common/grid_cells.h"
#include "vyr/shape/shape.h"

namespace vyr::sqlserver {

// The cell rules are common's (vyr/common/grid_cells.h); SQL Server gives its rule.
using vyr::common::kDefaultMaxGridsPerFeature;
using vyr::common::kGridLevelOffsets;
using vyr::common::kGridLevels;
using vyr::common::kGridOverflowCell;
using vyr::common::kLayerMaskShapeExactGrid;
using MssGridCell = vyr::common::GridCell;
using MssCellRange = vyr::common::GridCellRange;
using MssGridRule = vyr::common::GridRule;
using vyr::common::db_spix_feature_cells;
using vyr::common::db_spix_grid_to_system;
using vyr::common::db_spix_level_of;
using vyr::common::db_spix_level_ranges;
using vyr::common::db_spix_overflow_allowed;
using vyr::common::db_spix_range_cells;
using vyr::common::db_spix_range_rows;
using vyr::common::S_calc_sparse_cells;

// Layer mask bit: feature ids are 64-bit.
constexpr int32_t kLayerMaskInt64Ids = 0x1000000;
// Layer flag bit: index values are 64-bit.
constexpr int32_t kLayerInt64GridValues = 0x80;

// The rule of the instance for a layer: the grid sizes, MAXGRIDSPERFEAT and the release
// rule (the schema release is read once per instance).
int db_spix_rule(DB_INSTANCE* inst, const QO_LAYER* layer, MssGridRule* rule);

// Index inserts buffer this many rows in their parameter array.
constexpr int32_t kSpixArrayRows = 250;

// One more index row into an insert's parameter array (the caller executes a full one);
// sp_fid is bound as a 32-bit integer unless wide_fid (a larger id is refused).
int db_spix_add_row(vyr::odbc::CliCursor& cursor, bool wide_fid, const MssGridCell& cell, int32_t* buffered);
// Executes the rows buffered in such an insert.
int db_spix_flush_rows(vyr::odbc::CliCursor& cursor, int32_t* buffered);

// Drops the key s<n>_pk and the index s<n>_ix2 of a layer's index table for loading; one
// already gone counts as dropped.
int db_layer_disable_spix_indices(DB_INSTANCE* inst, const QO_LAYER* layer);

// --- upkeep by the editing streams ---------------------------------------------------
// Row-array size of the grid search by the stream's query kind; the other counters 0.
void db_spix_init_counters(DB_STREAM* stream);
// Prepares the stream's index insert (a parameter array of 250 rows) for its layer.
int db_init_insert_spix(DB_STREAM* stream);
// Prepares the stream's index delete for n ids.
int db_init_delete_spix(DB_STREAM* stream, int32_t n);
// The index rows of one feature (id, envelope in system units, shape) by the layer's
// method; a full array is executed at once.
int db_insert_feature_spix(DB_STREAM* stream, const COMPRESSED_FEATURE* feature);
// Executes the buffered index rows (nothing when none is buffered).
int db_execute_insert_spix(DB_STREAM* stream);
// Deletes the index rows of n features.
int db_execute_delete_spix(DB_STREAM* stream, int32_t n, const int64_t* ids);

}  // namespace vyr::sqlserver
