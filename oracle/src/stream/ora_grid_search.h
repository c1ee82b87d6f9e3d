// The grid condition of a binary layer's search statement on Oracle: the window's cells on
// each grid level as named placeholders, the overflow rows, and the envelope test; and
// the values bound to them in their order. The cell ranges are common's
// (vyr/common/grid_cells.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/common/grid_cells.h"

namespace vyr::ora {

// The grid levels of a layer: up to the first grid size of 0 (0 when gsize1 is 0).
int32_t db_ora_grid_levels(const int64_t grid[vyr::common::kGridLevels]);

// The condition on the index alias SP_ for `levels` levels (1 to 3): four cell
// placeholders per level from :1, the overflow rows (gx and gy below 0), then the four
// envelope placeholders. *grid_markers gets the cell placeholders' count (4, 8 or 12).
std::u16string S_add_grid_condition(int32_t levels, int32_t* grid_markers);

// The values of the condition's placeholders in order: per level the window's lowest
// and highest gx, lowest and highest gy (level offsets added), then the window's maximum
// x, maximum y, minimum x and minimum y (system units). Without a grid the one level's
// cells are an empty range: only the overflow rows answer.
std::vector<int64_t> db_ora_grid_search_values(const int64_t grid[vyr::common::kGridLevels], const int64_t window[4]);

// The window's cells per level whose grid size is not 0: lowest gx, lowest gy, highest
// gx, highest gy (level offsets added), four a level; the three level offsets. Returns
// the number of levels.
int32_t db_spix_window_cells(const int64_t grid[vyr::common::kGridLevels], const int64_t window[4],
                             int64_t offsets[vyr::common::kGridLevels], int64_t cells[4 * vyr::common::kGridLevels]);

// Bytes of one bound Oracle number.
constexpr int kSpixNumberSlot = 24;
// The four cell numbers of each level whose grid size is not 0 as Oracle numbers, one
// 24-byte slot each, for binding. Returns the slots written.
int32_t db_spix_window_numbers(const int64_t cells[4 * vyr::common::kGridLevels],
                               const int64_t grid[vyr::common::kGridLevels],
                               uint8_t out[4 * vyr::common::kGridLevels][kSpixNumberSlot]);

}  // namespace vyr::ora
