// The grid condition of Oracle's search statement: its goldens per level count, its
// placeholders numbered in order and parsed by the Oracle grammar inside a statement, and
// the values bound to them.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "../ora_grammar_check.h"
#include "stream/ora_codecs.h"
#include "stream/ora_grid_search.h"

namespace ora_grid_search_test {

using namespace vyr::ora;

// Cell numbers of the second and third grid level start at these offsets, so one gx or gy value
// also tells its level: cell 2 of level two is stored as L2 + 2.
constexpr int64_t L2 = 0x1000000, L3 = 0x2000000;

// Cuts each UTF-16 unit to one char, which keeps the text intact only while the SQL is plain
// ASCII.
std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Returns the numbers in the order they stand in the text, repeats included, so a gap, a swap or a
// reused number shows up in a comparison.
std::vector<int> placeholders(const std::string& sql) {
  std::vector<int> out;
  const std::regex re(":([0-9]+)");
  for (auto it = std::sregex_iterator(sql.begin(), sql.end(), re); it != std::sregex_iterator(); ++it)
    out.push_back(std::stoi((*it)[1]));
  return out;
}

TEST(OraGridSearch, ConditionPerLevelCount) {
  const struct {
    int32_t levels;
    // Counts the cell bounds alone, four a level; the four envelope placeholders that follow are
    // not in it.
    int32_t markers;
    // Compared character by character, so the leading blank of the longer texts and the uneven
    // spacing around brackets count.
    const char* sql;
  } cases[] = {
      {1, 4,
       "((SP_.gx >= :1 AND SP_.gx <= :2 AND SP_.gy >= :3 AND SP_.gy <= :4) OR (SP_.gx < 0 AND SP_.gy < 0)) AND "
       "SP_.eminx <= :5 AND SP_.eminy <= :6 AND SP_.emaxx >= :7 AND SP_.emaxy >= :8"},
      {2, 8,
       " ((SP_.gx >= :1 AND SP_.gx <= :2 AND SP_.gy >= :3 AND SP_.gy <= :4  ) OR (SP_.gx >= :5 AND SP_.gx <= :6 AND "
       "SP_.gy >= :7 AND SP_.gy <= :8) OR (SP_.gx < 0 AND SP_.gy < 0)) AND SP_.eminx <= :9 AND SP_.eminy <= :10 AND "
       "SP_.emaxx >= :11 AND SP_.emaxy >= :12"},
      {3, 12,
       " ((SP_.gx >= :1 AND SP_.gx <= :2 AND SP_.gy >= :3 AND SP_.gy <= :4  ) OR (SP_.gx >= :5 AND SP_.gx <= :6 AND "
       "SP_.gy >= :7 AND SP_.gy <= :8) OR (SP_.gx < 0 AND SP_.gy < 0 ) OR ( SP_.gx >= :9 AND SP_.gx <= :10 AND "
       "SP_.gy >= :11 AND SP_.gy <= :12) OR (SP_.gx < 0 AND SP_.gy < 0)) AND SP_.eminx <= :13 AND SP_.eminy <= :14 "
       "AND SP_.emaxx >= :15 AND SP_.emaxy >= :16"},
  };
  std::string statements;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.levels);
    int32_t markers = -1;
    const std::string sql = narrow(S_add_grid_condition(c.levels, &markers));
    EXPECT_EQ(sql, c.sql);
    EXPECT_EQ(markers, c.markers);
    if (c.levels == 1) EXPECT_EQ(sql.size(), 178u);
    std::vector<int> want;
    // With three levels, 12 markers and the 4 envelope bounds give 1 to 16.
    for (int i = 1; i <= c.markers + 4; ++i) want.push_back(i);
    EXPECT_EQ(placeholders(sql), want);
    statements += "SELECT SP_.sp_fid FROM EDITOR1.S7 SP_ WHERE " + sql + "\n";
  }
  std::string why;
  EXPECT_TRUE(vyr::ora::testing::oracle_grammar_accepts(statements, &why)) << why;
}

// The window is min x, min y, max x, max y. With grid 100, x runs over cells 150/100 = 1 to
// 950/100 = 9 and y over 2 to 12. The envelope values come maxima first, because eminx and eminy
// are compared with the window's far corner.
TEST(OraGridSearch, ValuesInThePlaceholdersOrder) {
  const int64_t window[4] = {150, 250, 950, 1250};
  const struct {
    int64_t grid[3];
    std::vector<int64_t> values;
  } cases[] = {
      {{100, 0, 0}, {1, 9, 2, 12, 950, 1250, 150, 250}},
      {{100, 400, 0}, {1, 9, 2, 12, L2, L2 + 2, L2, L2 + 3, 950, 1250, 150, 250}},
      {{100, 400, 1000}, {1, 9, 2, 12, L2, L2 + 2, L2, L2 + 3, L3, L3, L3, L3 + 1, 950, 1250, 150, 250}},
      // No grid: an empty cell range, only the overflow rows answer.
      {{0, 400, 0}, {1, 0, 1, 0, 950, 1250, 150, 250}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.grid[0] * 1000000 + c.grid[1] * 1000 + c.grid[2]);
    EXPECT_EQ(db_ora_grid_search_values(c.grid, window), c.values);
    int32_t markers = 0;
    const std::string sql = narrow(S_add_grid_condition(db_ora_grid_levels(c.grid), &markers));
    // Ties the two functions together: a first grid of 0 still needs eight values, since the
    // condition keeps one level's placeholders.
    EXPECT_EQ(placeholders(sql).size(), c.values.size()) << "one value a placeholder";
  }
}

// Cells come as low x, low y, high x, high y, unlike the bind order, which pairs both x bounds
// before y.
TEST(OraGridSearch, WindowCellsAndTheirNumbersPerLevel) {
  const int64_t window[4] = {150, 250, 950, 1250};
  const struct {
    int64_t grid[3];
    int32_t levels;
    std::vector<int64_t> cells;
  } cases[] = {
      {{100, 0, 0}, 1, {1, 2, 9, 12}},
      {{100, 400, 1000}, 3, {1, 2, 9, 12, L2, L2, L2 + 2, L2 + 3, L3, L3, L3, L3 + 1}},
      {{0, 400, 0}, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.levels);
    // The -7 shows whether an offset was written; the offsets of levels two and three are expected
    // even when no level is in use.
    int64_t offsets[3] = {-7, -7, -7}, cells[12] = {};
    ASSERT_EQ(db_spix_window_cells(c.grid, window, offsets, cells), c.levels);
    EXPECT_EQ(offsets[1], L2);
    EXPECT_EQ(offsets[2], L3);
    EXPECT_EQ(std::vector<int64_t>(cells, cells + 4 * c.levels), c.cells);
    uint8_t numbers[12][kSpixNumberSlot];
    ASSERT_EQ(db_spix_window_numbers(cells, c.grid, numbers), 4 * c.levels);
    for (int32_t i = 0; i < 4 * c.levels; ++i) {
      int64_t back = -1;
      // Decoding each number back checks its value without fixing its bytes.
      ASSERT_EQ(db_oracle_number_to_int64(numbers[i], &back), 1) << i;
      EXPECT_EQ(back, c.cells[size_t(i)]) << i;
    }
  }
}

}  // namespace ora_grid_search_test
