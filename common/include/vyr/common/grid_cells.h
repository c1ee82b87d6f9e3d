// The grid spatial index of binary layers, the same for every back-end: which cells of up
// to three grid levels a feature occupies (by its envelope, or by its shape) and the
// overflow row of a feature with too many cells. Envelopes, grid sizes and cells are in
// system units. A back-end fills GridRule by its own policy (its release, its
// MAXGRIDSPERFEAT) and writes the rows with its own statements.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "vyr/layer_record.h"
#include "vyr/shape/shape.h"

namespace vyr::common {

constexpr int32_t kGridLevels = 3;
// Stored cells add the level's offset: a reader tells the level from gx alone.
constexpr int64_t kGridLevelOffsets[kGridLevels] = {0, 0x1000000, 0x2000000};
// The cell of the overflow row.
constexpr int64_t kGridOverflowCell = -1;
constexpr int32_t kDefaultMaxGridsPerFeature = 8000;
// Layer mask bit: cells are taken by the shape, not only by the envelope.
constexpr int32_t kLayerMaskShapeExactGrid = 0x20;

// One index row: feature id, cell (with the level offset), the feature's envelope.
struct GridCell {
  int64_t fid;
  int64_t gx, gy;
  int64_t eminx, eminy, emaxx, emaxy;
};

// The cells of an envelope at one level: columns minx..maxx, rows miny..maxy.
struct GridCellRange {
  int64_t minx, miny, maxx, maxy;
};

// Cells of a range, saturating at INT64_MAX.
int64_t db_spix_range_cells(const GridCellRange& range);

// Every cell of a range with the offset added, x outer, y inner, appended to out.
void db_spix_range_rows(const GridCellRange& range, int64_t offset, int64_t fid, const int64_t envelope[4],
                        std::vector<GridCell>* out);

// The level of a stored gx: 1 below the level-2 offset (the overflow value included).
int32_t db_spix_level_of(int64_t gx);

// For each level in order while its grid size is not 0: the envelope's cell range with
// the level offset added to all four bounds. Writes the three offsets; returns the
// number of levels (0 when gsize1 is 0).
int32_t db_spix_level_ranges(const int64_t grid[kGridLevels], const int64_t envelope[4],
                             int64_t offsets[kGridLevels], GridCellRange ranges[kGridLevels]);

// The overflow row is allowed from release 10.1 on, compared as (major, minor).
bool db_spix_overflow_allowed(int32_t major, int32_t minor);

// What a cell computation needs beyond the feature: the grid sizes, the cell limit and
// whether the overflow row may be written.
struct GridRule {
  int64_t grid[kGridLevels];
  int32_t max_cells;  // MAXGRIDSPERFEAT
  bool overflow_allowed;
};

// Envelope method: the level whose range holds at most 4 cells (or the last level set),
// every cell of it, x outer; the overflow row past the limit or without a grid. Appends
// to out. 0, -60 when the overflow row is needed and not allowed, -12.
int db_spix_feature_cells(const GridRule& rule, int64_t fid, const int64_t envelope[4], std::vector<GridCell>* out);

// Shape-exact method: the cells whose squares meet the shape (compared only when a level
// range holds 3 cells or more), moving to the next level at the fifth kept cell. Replaces
// out. 0, -60 as above, -12, or the shape library's mapped code.
int S_calc_sparse_cells(const GridRule& rule, int64_t fid, const int64_t envelope[4], const COMPRESSED_FEATURE* shape,
                        std::vector<GridCell>* out);

// The grid sizes of a layer in system units (origin 0, the layer's xy units); a level
// whose size is 0 stays 0. 0 or the mapped shape-library code.
int db_spix_grid_to_system(const QO_LAYER* layer, int64_t grid[kGridLevels]);

// The extent of a grid index without reading a shape: each level in use (level 1 always,
// 2 with a second grid size, 3 with a third too) gives the least and greatest gx and gy
// of its rows (`level_cells`, *found false for none). A level's cells are masked to
// its numbers (0xFFFFFF for levels 1 and 2, 0x1FFFFFF for 3) and multiplied by its size,
// the maxima one cell on and at most 2^53; the union goes to the layer's units. With no
// cell at any level the envelope is left as it was. 0, the reader's failure, or the
// shape library's mapped code.
using GridLevelCells = std::function<int(int32_t level, int64_t cells[4], bool* found)>;
// One level's rectangle (system units) from its least and greatest cells: masked, times
// the cell size, the maxima one cell on and at most 2^53.
void db_spix_level_rect(const int64_t cells[4], int64_t cell_size, int64_t mask, int64_t out[4]);
int db_spix_extent(const QO_LAYER* layer, const GridLevelCells& level_cells, double envelope[4]);

// A points-only layer's feature as its index row holds it: one point at (x, y) with the
// feature id, compressed with the layer's flags (the point arrays made when the shape has
// none). The shape library's code, -999 out of memory.
int32_t db_spix_point_feature(int32_t eflags, int64_t fid, int64_t x, int64_t y, COMPRESSED_FEATURE* shape);

}  // namespace vyr::common
