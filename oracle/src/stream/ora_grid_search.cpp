/*
 * Builds the grid part of a binary layer's search statement and the numbers bound to it.
 * S_add_grid_condition writes the text for a number of levels, and db_ora_grid_search_values turns
 * a window into values in that text's placeholder order, so the two must change together.
 * db_spix_window_cells and db_spix_window_numbers give the same cell ranges in another order,
 * first as integers and then as Oracle numbers. No state is kept between calls.
 */
#include "stream/ora_grid_search.h"

#include <cstring>
#include <string>

#include "stream/ora_codecs.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;

Text number(int32_t n) {
  Text out;
  for (char c : std::to_string(n)) out += char16_t(c);
  return out;
}

// "SP_.gx >= :n AND SP_.gx <= :n+1 AND SP_.gy >= :n+2 AND SP_.gy <= :n+3"
Text cells(int32_t first) {
  return u"SP_.gx >= :" + number(first) + u" AND SP_.gx <= :" + number(first + 1) + u" AND SP_.gy >= :" +
         number(first + 2) + u" AND SP_.gy <= :" + number(first + 3);
}

// The test is crossed because two boxes overlap when each one starts before the other ends. The
// first pair of placeholders therefore takes the window's maxima and the second pair its minima.
Text envelope(int32_t first) {
  return u"SP_.eminx <= :" + number(first) + u" AND SP_.eminy <= :" + number(first + 1) + u" AND SP_.emaxx >= :" +
         number(first + 2) + u" AND SP_.emaxy >= :" + number(first + 3);
}

constexpr char16_t kOverflow[] = u"SP_.gx < 0 AND SP_.gy < 0";

}  // namespace

// A gap ends the count: sizes 100, 0, 500 give 1 level.
int32_t db_ora_grid_levels(const int64_t grid[vyr::common::kGridLevels]) {
  int32_t levels = 0;
  while (levels < vyr::common::kGridLevels && grid[levels] != 0) ++levels;
  return levels;
}

// Levels of 0 and 1 share one text, and anything above 2 gets the three-level text. With 2 levels
// the cells take :1 to :8 and the envelope :9 to :12.
Text S_add_grid_condition(int32_t levels, int32_t* grid_markers) {
  if (levels <= 1) {
    *grid_markers = 4;
    return u"((" + cells(1) + u") OR (" + kOverflow + u")) AND " + envelope(5);
  }
  // The texts of several levels keep their spacing; the overflow term comes again after
  // the third level's cells.
  Text sql = u" ((" + cells(1) + u"  ) OR (" + cells(5) + u") OR (" + kOverflow;
  if (levels == 2) {
    sql += u"))";
    *grid_markers = 8;
  } else {
    sql += u" ) OR ( " + cells(9) + u") OR (" + kOverflow + u"))";
    *grid_markers = 12;
  }
  return sql + u" AND " + envelope(*grid_markers + 1);
}

std::vector<int64_t> db_ora_grid_search_values(const int64_t grid[vyr::common::kGridLevels],
                                               const int64_t window[4]) {
  int64_t offsets[vyr::common::kGridLevels];
  vyr::common::GridCellRange ranges[vyr::common::kGridLevels];
  const int32_t levels = vyr::common::db_spix_level_ranges(grid, window, offsets, ranges);
  std::vector<int64_t> values;
  // Without a grid every feature is an overflow row: an empty cell range.
  if (levels == 0) values.insert(values.end(), {1, 0, 1, 0});
  for (int32_t k = 0; k < levels; ++k)
    values.insert(values.end(), {ranges[k].minx, ranges[k].maxx, ranges[k].miny, ranges[k].maxy});
  // Maxima come first, to match envelope(). A two-level grid thus yields 8 cell values and these
  // 4.
  values.insert(values.end(), {window[2], window[3], window[0], window[1]});
  return values;
}

int32_t db_spix_window_cells(const int64_t grid[vyr::common::kGridLevels], const int64_t window[4],
                             int64_t offsets[vyr::common::kGridLevels], int64_t cells[4 * vyr::common::kGridLevels]) {
  vyr::common::GridCellRange ranges[vyr::common::kGridLevels];
  const int32_t levels = vyr::common::db_spix_level_ranges(grid, window, offsets, ranges);
  for (int32_t k = 0; k < levels; ++k) {
    // The order here is both minima, then both maxima, unlike the search values, which pair the
    // bounds by axis.
    cells[4 * k] = ranges[k].minx, cells[4 * k + 1] = ranges[k].miny;
    cells[4 * k + 2] = ranges[k].maxx, cells[4 * k + 3] = ranges[k].maxy;
  }
  return levels;
}

int32_t db_spix_window_numbers(const int64_t cells[4 * vyr::common::kGridLevels],
                               const int64_t grid[vyr::common::kGridLevels],
                               uint8_t out[4 * vyr::common::kGridLevels][kSpixNumberSlot]) {
  int32_t slots = 0;
  for (int32_t k = 0; k < vyr::common::kGridLevels && grid[k] != 0; ++k)
    for (int32_t i = 0; i < 4; ++i, ++slots) {
      // A number can be shorter than its slot, so clearing first leaves no old bytes behind it.
      std::memset(out[slots], 0, kSpixNumberSlot);
      db_int64_to_oracle_number(cells[4 * k + i], out[slots]);
    }
  return slots;
}

}  // namespace vyr::ora
