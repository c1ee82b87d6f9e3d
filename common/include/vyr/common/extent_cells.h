// The cells of extent statistics: a regular grid over an extent in system units, and
// the cells a feature's envelope falls in, the same for every back-end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vyr::common {

using ExtentCell = std::array<int64_t, 4>;  // minx, miny, maxx, maxy in system units

// Cells of one extent: nx by ny, row by row from the bottom, left to right; widths are
// integer divisions of at least 1, the last column and row end at the maximum.
std::vector<ExtentCell> db_extent_cells(const int64_t extent[4], int32_t nx, int32_t ny);

// The grid cells of extent `e` (nx by ny, cells from index `first` on) that a feature's
// envelope `f` meets, clipped to `e`; calls `add(cell index)` for each. A feature ending
// left of or below `e` meets none.
template <class Add>
void db_extent_cells_of_feature(const int64_t e[4], int32_t nx, int32_t ny, size_t first, const int64_t f[4],
                                Add&& add) {
  if (f[2] < e[0] || f[3] < e[1] || f[0] > e[2] || f[1] > e[3]) return;
  if (nx <= 1 && ny <= 1) {
    add(first);
    return;
  }
  const int64_t c0 = f[0] > e[0] ? f[0] : e[0], c1 = f[1] > e[1] ? f[1] : e[1];
  const int64_t c2 = f[2] < e[2] ? f[2] : e[2], c3 = f[3] < e[3] ? f[3] : e[3];
  int64_t w = (e[2] - e[0]) / nx, h = (e[3] - e[1]) / ny;
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  auto clamp = [](int64_t v, int64_t last) { return v < last ? v : last; };
  const int64_t j0 = clamp((c0 - e[0]) / w, nx - 1), j1 = clamp((c2 - e[0]) / w, nx - 1);
  const int64_t i0 = clamp((c1 - e[1]) / h, ny - 1), i1 = clamp((c3 - e[1]) / h, ny - 1);
  for (int64_t i = i0; i <= i1; ++i)
    for (int64_t j = j0; j <= j1; ++j) add(first + size_t(i * nx + j));
}

}  // namespace vyr::common
