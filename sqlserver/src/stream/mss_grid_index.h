// The grid spatial index of binary layers: which cells of up to three grid levels a
// feature occupies (by its envelope, or by its shape), the overflow row of a feature
// with too many cells, and the index table's rebuild, upkeep and statistics. Envelopes,
// grid sizes and cells are in system units.
#pragma once

#include <cstdint>
#include <vector>

#include "connection/mss_stream.h"
#include "vyr/shape/shape.h"

namespace vyr::sqlserver {

constexpr int32_t kGridLevels = 3;
// Stored cells add the level's offset: a reader tells the level from gx alone.
constexpr int64_t kGridLevelOffsets[kGridLevels] = {0, 0x1000000, 0x2000000};
// The cell of the overflow row.
constexpr int64_t kGridOverflowCell = -1;
constexpr int32_t kDefaultMaxGridsPerFeature = 8000;
// Layer mask bit: cells are taken by the shape, not only by the envelope.
constexpr int32_t kLayerMaskShapeExactGrid = 0x20;
// Layer mask bit: feature ids are 64-bit.
constexpr int32_t kLayerMaskInt64Ids = 0x1000000;
// Layer flag bit: index values are 64-bit.
constexpr int32_t kLayerInt64GridValues = 0x80;

// One index row: feature id, cell (with the level offset), the feature's envelope.
struct MssGridCell {
  int64_t fid;
  int64_t gx, gy;
  int64_t eminx, eminy, emaxx, emaxy;
};

// The cells of an envelope at one level: columns minx..maxx, rows miny..maxy.
struct MssCellRange {
  int64_t minx, miny, maxx, maxy;
};

// Cells of a range, saturating at INT64_MAX.
int64_t db_spix_range_cells(const MssCellRange& range);

// Every cell of a range with the offset added, x outer, y inner, appended to out.
void db_spix_range_rows(const MssCellRange& range, int64_t offset, int64_t fid, const int64_t envelope[4],
                        std::vector<MssGridCell>* out);

// The level of a stored gx: 1 below the level-2 offset (the overflow value included).
int32_t db_spix_level_of(int64_t gx);

// For each level in order while its grid size is not 0: the envelope's cell range with
// the level offset added to all four bounds. Writes the three offsets; returns the
// number of levels (0 when gsize1 is 0).
int32_t db_spix_level_ranges(const int64_t grid[kGridLevels], const int64_t envelope[4],
                             int64_t offsets[kGridLevels], MssCellRange ranges[kGridLevels]);

// The overflow row is allowed from schema release 10.1 on.
bool db_spix_overflow_allowed(int32_t major, int32_t minor);

// What a cell computation needs beyond the feature: the grid sizes, the cell limit and
// whether the overflow row may be written.
struct MssGridRule {
  int64_t grid[kGridLevels];
  int32_t max_cells;  // MAXGRIDSPERFEAT
  bool overflow_allowed;
};

// Envelope method: the level whose range holds at most 4 cells (or the last level set),
// every cell of it, x outer; the overflow row past the limit or without a grid. Appends
// to out. 0, -60 when the overflow row is needed and not allowed, -12.
int db_spix_feature_cells(const MssGridRule& rule, int64_t fid, const int64_t envelope[4],
                          std::vector<MssGridCell>* out);

// Shape-exact method: the cells whose squares meet the shape (compared only when a level
// range holds 3 cells or more), moving to the next level at the fifth kept cell. Replaces
// out. 0, -60 as above, -12, or the shape library's mapped code.
int S_calc_sparse_cells(const MssGridRule& rule, int64_t fid, const int64_t envelope[4],
                        const COMPRESSED_FEATURE* shape, std::vector<MssGridCell>* out);

// The grid sizes of a layer in system units (origin 0, the layer's xy units); a level
// whose size is 0 stays 0. 0 or the mapped shape-library code.
int db_spix_grid_to_system(const QO_LAYER* layer, int64_t grid[kGridLevels]);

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
