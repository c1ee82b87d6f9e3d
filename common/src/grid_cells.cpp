// The cells a feature occupies in the grid index: levels, ranges, the two methods and the
// overflow row.
#include "vyr/common/grid_cells.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/relation.h"

namespace vyr::common {

namespace {

constexpr int32_t kLevelSwitchCells = 4;  // a range of more cells moves to the next level
constexpr int32_t kSparseStopCells = 5;   // kept cells that end a level when a finer one exists
constexpr int32_t kSparseTestFrom = 3;    // ranges of fewer cells are taken without a shape test

// Cell numbers by integer division, both ends included: size 100 turns 150 to 320 into cells 1 to
// 3. The caller must rule out a size of zero.
GridCellRange level_range(int64_t g, const int64_t e[4]) { return {e[0] / g, e[1] / g, e[2] / g, e[3] / g}; }

// A single row with the marker cell in both positions stands for the whole feature, which is then
// described by its envelope alone.
GridCell overflow_row(int64_t fid, const int64_t e[4]) {
  return {fid, kGridOverflowCell, kGridOverflowCell, e[0], e[1], e[2], e[3]};
}

int overflow_or_refuse(const GridRule& rule, int64_t fid, const int64_t e[4], std::vector<GridCell>* out) {
  if (!rule.overflow_allowed) return QO_GRID_SIZE_TOO_SMALL;
  out->push_back(overflow_row(fid, e));
  return 0;
}

// The bound is tested before the array is read, so callers may ask about k + 1 on the last level.
bool level_set(const GridRule& rule, int32_t k) { return k < kGridLevels && rule.grid[k] != 0; }

// The cell's square as an area of five points (system units).
int cell_square(int64_t x0, int64_t y0, int64_t g, COMPRESSED_FEATURE* square) {
  if (int rc = KxsShapeAllocate(square, 5, 1, KX_TYPE_AREA_FLAG)) return rc;
  // The ring runs around the cell and repeats its first point to close.
  const int64_t pts[10] = {x0, y0, x0 + g, y0, x0 + g, y0 + g, x0, y0 + g, x0, y0};
  for (int i = 0; i < 10; ++i) square->pts[i] = pts[i];
  // Each offset list holds a start and an end: one part covering subpart 0, and one subpart
  // covering points 0 to 4.
  square->part_offsets[0] = 0, square->part_offsets[1] = 1;
  square->subpart_offsets[0] = 0, square->subpart_offsets[1] = 5;
  square->numparts = square->numsubparts = 1;
  square->numofpts = 5;
  square->entity = KX_SHAPE_AREA;
  square->minx = x0, square->miny = y0, square->maxx = x0 + g, square->maxy = y0 + g;
  square->flags |= KX_SF_ACTIVE | KX_SF_EXTENT_VALID;
  return 0;
}

int map_shape_code(int32_t rc) {
  if (rc == KX_OUT_OF_MEMORY) return QO_OUT_OF_MEMORY;
  return MUB_map_shape_error_to_vyr(rc);
}

}  // namespace

// Adds one row per cell of an inclusive range. The level's offset goes onto both x and y, so the
// level can be told from the cell number later.
void db_spix_range_rows(const GridCellRange& r, int64_t offset, int64_t fid, const int64_t e[4],
                        std::vector<GridCell>* out) {
  for (int64_t x = r.minx; x <= r.maxx; ++x)
    for (int64_t y = r.miny; y <= r.maxy; ++y) out->push_back({fid, x + offset, y + offset, e[0], e[1], e[2], e[3]});
}

// The product is formed in 128 bits and capped at the int64_t maximum, so a huge range still
// compares as too large. Cells 2 to 4 by 5 to 6 give 3 * 2 = 6; an inverted range gives 0.
int64_t db_spix_range_cells(const GridCellRange& r) {
  const __int128 w = __int128(r.maxx) - r.minx + 1, h = __int128(r.maxy) - r.miny + 1;
  if (w <= 0 || h <= 0) return 0;
  const __int128 n = w * h;
  return n > std::numeric_limits<int64_t>::max() ? std::numeric_limits<int64_t>::max() : int64_t(n);
}

// Inverts the offsets added to gx: the answer is a level from 1 to 3, not an array index.
int32_t db_spix_level_of(int64_t gx) {
  if (gx < kGridLevelOffsets[1]) return 1;
  return gx < kGridLevelOffsets[2] ? 2 : 3;
}

// Returns the number of leading levels with a size, stopping at the first zero. All offsets are
// filled in, but ranges beyond the returned count are left unwritten.
int32_t db_spix_level_ranges(const int64_t grid[kGridLevels], const int64_t envelope[4],
                             int64_t offsets[kGridLevels], GridCellRange ranges[kGridLevels]) {
  int32_t levels = 0;
  for (int32_t k = 0; k < kGridLevels; ++k) offsets[k] = kGridLevelOffsets[k];
  for (int32_t k = 0; k < kGridLevels && grid[k] != 0; ++k, ++levels) {
    const GridCellRange r = level_range(grid[k], envelope);
    const int64_t o = offsets[k];
    ranges[k] = {r.minx + o, r.miny + o, r.maxx + o, r.maxy + o};
  }
  return levels;
}

// Compared as a pair: release 11.0 allows it as well as 10.1.
bool db_spix_overflow_allowed(int32_t major, int32_t minor) { return major > 10 || (major == 10 && minor >= 1); }

// Chooses a level from the envelope alone and appends its cells to out. With sizes 10 and 100, an
// envelope from 0 to 55 both ways covers 36 cells on the first level, so it moves to the second
// and takes one cell.
int db_spix_feature_cells(const GridRule& rule, int64_t fid, const int64_t e[4], std::vector<GridCell>* out) {
  try {
    if (rule.grid[0] == 0) return overflow_or_refuse(rule, fid, e, out);
    int32_t k = 0;
    GridCellRange r = level_range(rule.grid[0], e);
    while (db_spix_range_cells(r) > kLevelSwitchCells && level_set(rule, k + 1)) {
      ++k;
      r = level_range(rule.grid[k], e);
    }
    // The last level reached may still cover too many cells; the feature then gets one overflow
    // row, or is refused where that isn't allowed.
    if (db_spix_range_cells(r) > rule.max_cells) return overflow_or_refuse(rule, fid, e, out);
    db_spix_range_rows(r, kGridLevelOffsets[k], fid, e, out);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Keeps only the cells whose square meets the shape, so a long diagonal feature gets fewer rows
// than its envelope covers. Unlike db_spix_feature_cells, it empties out first.
int S_calc_sparse_cells(const GridRule& rule, int64_t fid, const int64_t e[4], const COMPRESSED_FEATURE* shape,
                        std::vector<GridCell>* out) {
  try {
    out->clear();
    if (rule.grid[0] == 0) return overflow_or_refuse(rule, fid, e, out);
    KxSearchRecord search{};
    search.shape = shape;
    search.method = KX_SM_INTERSECTS + 1;
    COMPRESSED_FEATURE square{};
    KxsShapeInit(shape ? shape->coordref : nullptr, &square);
    // Releases the search record and the square on every way out from here, including an
    // exception.
    struct Release {
      KxSearchRecord* s;
      COMPRESSED_FEATURE* q;
      ~Release() {
        KxsSearchRecordRelease(s);
        KxsShapeFree(q);
      }
    } release{&search, &square};
    for (int32_t k = 0; level_set(rule, k); ++k) {
      // Drops the cells collected on the level just abandoned, so rows of two levels don't mix.
      out->clear();
      const int64_t g = rule.grid[k];
      const GridCellRange r = level_range(g, e);
      if (db_spix_range_cells(r) < kSparseTestFrom) {
        db_spix_range_rows(r, kGridLevelOffsets[k], fid, e, out);
        return 0;
      }
      // The shape is needed only from here on; a small range above is accepted without one.
      if (!shape) return QO_INVALID_POINTER;
      bool next_level = false;
      for (int64_t x = r.minx; x <= r.maxx && !next_level; ++x) {
        for (int64_t y = r.miny; y <= r.maxy; ++y) {
          if (int rc = cell_square(x * g, y * g, g, &square)) return map_shape_code(rc);
          const int32_t rc = KxsSrchComp(&search, &square, KX_SM_INTERSECTS, nullptr, nullptr, 0);
          // A result of -1 leaves the cell out, while other nonzero results end the call as
          // errors.
          if (rc == -1) continue;
          if (rc != 0) return map_shape_code(rc);
          out->push_back({fid, x + kGridLevelOffsets[k], y + kGridLevelOffsets[k], e[0], e[1], e[2], e[3]});
          if (int64_t(out->size()) > rule.max_cells) {
            // The partial cells go first, so the overflow row is the feature's only one.
            out->clear();
            return overflow_or_refuse(rule, fid, e, out);
          }
          // The limit above is tested first, so this switch is reached only if max_cells is at
          // least five. The break ends the column, and next_level then stops the outer loop.
          if (out->size() >= size_t(kSparseStopCells) && level_set(rule, k + 1)) {
            next_level = true;
            break;
          }
        }
      }
      if (!next_level) return 0;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Converts the layer's three grid sizes to system units. A size that isn't positive becomes 0,
// which the other functions here read as an unset level.
int db_spix_grid_to_system(const QO_LAYER* layer, int64_t grid[kGridLevels]) {
  const double sizes[kGridLevels] = {layer->gsize1, layer->gsize2, layer->gsize3};
  const double units = layer->coordref ? layer->coordref->xyunits : 0;
  for (int32_t k = 0; k < kGridLevels; ++k) {
    grid[k] = 0;
    // Written as a negation so that a NaN size is skipped too.
    if (!(sizes[k] > 0)) continue;
    if (int32_t rc = KxsValueToSystem(0, units, sizes[k], &grid[k])) return map_shape_code(rc);
  }
  return 0;
}

// Fills a one-point feature and compresses it. Storage is allocated only when the shape lacks it,
// so one shape can serve many calls. The returned code is the shape library's own, not a mapped
// one.
int32_t db_spix_point_feature(int32_t eflags, int64_t fid, int64_t x, int64_t y, COMPRESSED_FEATURE* shape) {
  if (!shape->pts || shape->pts_capacity < 1 || !shape->part_offsets || !shape->subpart_offsets)
    if (int32_t rc = MUB_comp_feature_alloc(shape, 1, eflags, 1)) return rc;
  shape->fid = fid;
  shape->numofpts = 1;
  shape->entity = KX_SHAPE_POINT;
  shape->numparts = shape->numsubparts = 1;
  shape->part_offsets[0] = shape->subpart_offsets[0] = 0;
  shape->part_offsets[1] = shape->subpart_offsets[1] = 1;
  shape->pts[0] = x, shape->pts[1] = y;
  return MUB_feature_compress(shape, eflags);
}

// Turns a level's lowest and highest cell numbers into a rectangle. The mask keeps the low bits,
// and the maxima take one more cell to reach its far edge: size 100 with masked cells 2 to 4 gives
// 200 to 500.
void db_spix_level_rect(const int64_t cells[4], int64_t cell_size, int64_t mask, int64_t out[4]) {
  // Maxima beyond 2^53 would lose units in a double.
  constexpr int64_t kCap = int64_t{1} << 53;
  out[0] = cell_size * (cells[0] & mask);
  out[1] = cell_size * (cells[1] & mask);
  out[2] = std::min(cell_size * ((cells[2] & mask) + 1), kCap);
  out[3] = std::min(cell_size * ((cells[3] & mask) + 1), kCap);
}

// Estimates the layer's extent from its index cells, joining the rectangles of the levels that
// have any. The result is as coarse as the cells. If no level has cells, it returns 0 and leaves
// envelope untouched.
int db_spix_extent(const QO_LAYER* layer, const GridLevelCells& level_cells, double envelope[4]) {
  if (!layer || !layer->coordref) return QO_INVALID_POINTER;
  int64_t grid[kGridLevels];
  if (int rc = db_spix_grid_to_system(layer, grid)) return rc;
  constexpr int64_t kMasks[kGridLevels] = {0xFFFFFF, 0xFFFFFF, 0x1FFFFFF};
  // Zero is low enough to start the maxima because masked cell numbers can't be negative.
  int64_t low[2] = {INT64_MAX, INT64_MAX}, high[2] = {0, 0};
  bool any = false;
  for (int32_t k = 0; k < kGridLevels; ++k) {
    if (k > 0 && !(grid[k] > 0)) break;
    int64_t cells[4] = {};
    bool found = false;
    // The callback counts levels from 1, while the arrays here count from 0.
    if (int rc = level_cells(k + 1, cells, &found)) return rc;
    if (!found) continue;
    any = true;
    int64_t rect[4];
    db_spix_level_rect(cells, grid[k], kMasks[k], rect);
    low[0] = std::min(low[0], rect[0]), low[1] = std::min(low[1], rect[1]);
    high[0] = std::max(high[0], rect[2]), high[1] = std::max(high[1], rect[3]);
  }
  if (!any) return 0;
  const int64_t system[4] = {low[0], low[1], high[0], high[1]};
  if (int32_t rc = KxsEnvelopeToPlane(layer->coordref, system, envelope)) return map_shape_code(rc);
  return 0;
}

}  // namespace vyr::common
