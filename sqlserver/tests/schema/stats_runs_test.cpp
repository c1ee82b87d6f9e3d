// Column statistics pieces: the value kind of the statistics column by its SQL type, and
// the wide-text run collector over a sorted column.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../mss_scripted.h"
#include "schema/mss_stats_runs.h"
#include "vyr/common/stats_runs.h"
#include "vyr/errors.h"

namespace {

using msstest::N;

// A collector's state as the statistics code keeps it: the previous value (the letter z
// repeated to the column's length at the start), the capacity and the runs.
struct WideRuns {
  // The fill constructor writes z into the last place as well, so the terminator is set by hand.
  // For length 8 the buffer holds eight z's and a null at index 8.
  explicit WideRuns(int32_t length) : previous(size_t(length) + 1, u'z') { previous[size_t(length)] = 0; }
  // The array is freed by its capacity and not by the run count, so this field must still hold
  // what the collector last wrote there.
  ~WideRuns() { vyr::common::db_stats_free_value_array(runs.entries, capacity, vyr::common::kStatsKindWideText); }
  int add(const char16_t* text, int32_t length, int32_t max_runs = 0) {
    // The collector gets pointers to the three fields and carries its state in them from one call
    // to the next, so one WideRuns serves one column.
    return vyr::sqlserver::db_stats_run_wide_text(text, length, max_runs, previous.data(), &capacity, &runs);
  }
  std::u16string previous;
  int32_t capacity = 0;
  DB_DISTINCT_VALUES runs{};
};

TEST(MssStatsRuns, WideTextRunsCountRepeatsAndStopAtTheLimit) {
  WideRuns equal(8);
  // The value equals the initial previous value, so a comparison with previous alone would see a
  // repeat while no run exists yet. The first call has to open a run, and the ten calls then leave
  // one run with count 10.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(equal.add(u"zzzzzzzz", 8), 0) << "the first value starts a run";
  ASSERT_EQ(equal.runs.count, 1);
  EXPECT_EQ(equal.runs.entries[0].count, 10);

  WideRuns limited(8);
  for (const char16_t* t : {u"alpha", u"beta", u"beta", u"gamma"}) ASSERT_EQ(limited.add(t, 8, 3), 0);
  // alpha, beta and gamma already fill the three permitted runs, so delta would open a fourth. The
  // refusal leaves the collected runs as they were, with beta still counted twice.
  EXPECT_EQ(limited.add(u"delta", 8, 3), QO_TOO_MANY_DISTINCT);
  ASSERT_EQ(limited.runs.count, 3);
  EXPECT_EQ(limited.runs.entries[1].count, 2);

  WideRuns cut(4);
  ASSERT_EQ(cut.add(u"parcels", 4), 0);
  EXPECT_EQ(N(cut.runs.entries[0].value.text), "parc") << "texts are cut at the column's length";

  WideRuns many(6);
  std::vector<int32_t> capacities;
  // The values v1001 to v1051 are distinct and ascending. capacities[i - 1] is the capacity after
  // the i-th value, so index 49 shows the state after the 50th.
  for (int i = 1; i <= 51; ++i) {
    ASSERT_EQ(many.add(msstest::W("v" + std::to_string(1000 + i)).c_str(), 6), 0);
    capacities.push_back(many.capacity);
  }
  EXPECT_EQ(capacities[0], 50) << "the first distinct value allocates 50 entries";
  EXPECT_EQ(capacities[48], 50);
  EXPECT_EQ(capacities[49], 100) << "the 50th distinct value grows the array";
  // Index 50 lies beyond the first allocation of 50 entries, so this text can be stored there only
  // after the array has grown.
  EXPECT_EQ(N(many.runs.entries[50].value.text), "v1051");
}

TEST(MssStatsRuns, KindsBySqlType) {
  // The codes are plain ODBC numbers: -9 is SQL_WVARCHAR and -5 is SQL_BIGINT, which the fixture
  // test below uses by name with the same results.
  struct Case {
    int32_t sql_type;
    int rc;
    int32_t kind;
  } cases[] = {
      {4, 0, 2},  {5, 0, 2},  {6, 0, 4},  {7, 0, 4},   {12, 0, 5}, {91, 0, 7}, {93, 0, 7}, {-154, 0, 7},
      {-9, 0, 14}, {8, QO_NO_DISTINCT_VALUES, 0}, {-5, QO_NO_DISTINCT_VALUES, 0}, {-1, QO_NO_DISTINCT_VALUES, 0},
  };
  for (const Case& c : cases) {
    int32_t kind = 0;
    EXPECT_EQ(vyr::sqlserver::db_stats_kind_of_sql_type(c.sql_type, &kind), c.rc) << c.sql_type;
    if (c.rc == 0) EXPECT_EQ(kind, c.kind) << c.sql_type;
  }
}

class MssStatsColumn : public msstest::Scripted {};

// The statement's first column decides; a BIGINT column has no distinct values here.
TEST_F(MssStatsColumn, TheStatementsFirstColumnGivesKindAndSize) {
  open_ready();
  struct Case {
    int sql_type;
    long size;
    int rc;
    int32_t kind;
  } cases[] = {{SQL_WVARCHAR, 40, 0, 14}, {SQL_INTEGER, 10, 0, 2}, {SQL_BIGINT, 19, QO_NO_DISTINCT_VALUES, 0}};
  for (const Case& c : cases) {
    // The statement and its column are scripted before prepare, because the kind and size are read
    // from the prepared cursor's column description.
    odbc_.expect("SELECT owner_name FROM gisdb.gis.parcels ORDER BY owner_name");
    odbc_.column("owner_name", c.sql_type, c.size, 0, true);
    vyr::odbc::CliCursor cursor;
    ASSERT_EQ(cursor.prepare(inst_, nullptr, u"SELECT owner_name FROM gisdb.gis.parcels ORDER BY owner_name",
                             vyr::sqlserver::kCursorPrimary),
              0);
    int32_t kind = 0, size = 0;
    EXPECT_EQ(vyr::sqlserver::db_stats_column_kind(inst_, cursor, &kind, &size), c.rc) << c.sql_type;
    if (c.rc == 0) {
      EXPECT_EQ(kind, c.kind) << c.sql_type;
      // The size follows the described column: 40 for the wide text and 10 for the integer. For
      // BIGINT neither output is checked, as the call is refused.
      EXPECT_EQ(size, c.sql_type == SQL_WVARCHAR ? 40 : 10) << c.sql_type;
    }
  }
}

}  // namespace
