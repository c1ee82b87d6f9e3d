/*
 * Splits an integer extent into nx by ny cells, row by row from its minimum corner.
 */
#include "vyr/common/extent_cells.h"

namespace vyr::common {

std::vector<ExtentCell> db_extent_cells(const int64_t e[4], int32_t nx, int32_t ny) {
  std::vector<ExtentCell> out;
  if (nx <= 1 && ny <= 1) {
    out.push_back({e[0], e[1], e[2], e[3]});
    return out;
  }
  // Division drops the remainder, which the last cell takes: 0 to 10 with nx 3 gives 0-3, 3-6 and
  // 6-10.
  int64_t w = (e[2] - e[0]) / nx, h = (e[3] - e[1]) / ny;
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  for (int32_t i = 0; i < ny; ++i)
    for (int32_t j = 0; j < nx; ++j)
      out.push_back({e[0] + j * w, e[1] + i * h, j == nx - 1 ? e[2] : e[0] + (j + 1) * w,
                     i == ny - 1 ? e[3] : e[1] + (i + 1) * h});
  return out;
}

}  // namespace vyr::common
