// A column's statistics on DB2: the aggregates in one SELECT over the query's tables, the
// distinct values by one ordered scan, a log file's rows, and the codes DB2's failures and
// the column's type give.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "layer_stats_fixture.h"
#include "vyr/backend/statistics.h"

namespace {

using db2test::scripted_db2;

class Db2ColumnStats : public db2test::Db2LayerStatsTest {
 protected:
  void TearDown() override {
    DB_column_stats_free(&st_);
    Db2LayerStatsTest::TearDown();
  }
  int run(const char16_t* column, int32_t mask, int32_t limit = 0, const DB_LOGFILE_INFO* log = nullptr) {
    DB_column_stats_free(&st_);
    DB_QUERYINFO q{};
    q.table_count = 1, q.tables = one_, q.where = where_;
    return log ? DB_table_calculate_stats_by_logfile(inst_, column, mask, &q, nullptr, log, limit, &size_, &st_)
               : DB_table_calculate_stats(inst_, column, mask, &q, limit, &size_, &st_);
  }
  const VYRWCHAR* one_[1] = {u"GIS.PARCELS"};
  const char16_t* where_ = nullptr;
  int32_t size_ = 0;
  DB_COLUMN_STATS st_{};
};

// Every aggregate asked for in the request's order, the count included; the client's
// condition in its own parentheses; a log file's ids as their subquery, its data id bound.
TEST_F(Db2ColumnStats, TheAggregatesComeInOneSelect) {
  where_ = u"KIND = 2";
  scripted_db2().expect(
      "select  min (AREA), avg (AREA), max (AREA), stddev (AREA),count(*) FROM GIS.PARCELS where (KIND = 2)");
  for (const char* c : {"1", "2", "3", "4"}) scripted_db2().column(c, SQL_DOUBLE, 15, 0, true);
  scripted_db2().column("5", SQL_INTEGER, 10, 0, false);
  scripted_db2().row({"1.5", "2.5", "4", "1.25", "3"});
  ASSERT_EQ(run(u"AREA", DB_STATS_MIN | DB_STATS_AVG | DB_STATS_MAX | DB_STATS_STDDEV | DB_STATS_COUNT), 0);
  EXPECT_EQ(st_.row_count, 3);
  EXPECT_DOUBLE_EQ(st_.minimum, 1.5);
  EXPECT_DOUBLE_EQ(st_.average, 2.5);
  EXPECT_DOUBLE_EQ(st_.stddev, 1.25);
  EXPECT_EQ(st_.distinct, nullptr);
  next_case();

  where_ = nullptr;
  const DB_LOGFILE_INFO log = db2test::pooled_log(u"GIS.PARCELS", 12);
  scripted_db2().expect(
      "select  max (AREA) FROM (SELECT DISTINCT vyr_row_id FROM GISDB.VYR.VYR_LOGPOOL_5 WHERE logfile_data_id = ?) "
      "LF_, GIS.PARCELS where ( LF_.vyr_row_id = GIS.PARCELS.OBJECTID )");
  scripted_db2().column("1", SQL_DOUBLE, 15, 0, true);
  scripted_db2().binds({"41"});
  scripted_db2().row({"9"});
  ASSERT_EQ(run(u"AREA", DB_STATS_MAX, 0, &log), 0);
  EXPECT_DOUBLE_EQ(st_.maximum, 9);
  next_case();
}

// The distinct values of a sorted scan: NULLs make no entry; a DECIMAL(10,0) beyond 32
// bits keeps its values; past the limit -1003 keeps the first entries; BIGINT has none.
TEST_F(Db2ColumnStats, DistinctValuesByTheColumnsType) {
  struct Case {
    const char* name;
    int sql_type;
    long size;
    std::vector<const char*> values;
    int32_t limit;
    int rc;
    std::vector<double> entries;
    std::vector<int32_t> counts;
  } cases[] = {
      {"DECIMAL(10,0)", SQL_DECIMAL, 10, {"3000000000", "3000000000", nullptr, "3000000001"}, 0, 0,
       {3000000000.0, 3000000001.0}, {2, 1}},
      {"INTEGER past the limit", SQL_INTEGER, 10, {"1", "2", "2", "3"}, 2, QO_TOO_MANY_DISTINCT, {1, 2}, {1, 2}},
      {"BIGINT", SQL_BIGINT, 19, {}, 0, QO_NO_DISTINCT_VALUES, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scripted_db2().expect("select KIND  FROM GIS.PARCELS order by KIND");
    scripted_db2().column("KIND", c.sql_type, c.size, 0, true);
    for (const char* v : c.values) scripted_db2().row({v});
    EXPECT_EQ(run(u"KIND", DB_STATS_DISTINCT, c.limit), c.rc);
    if (c.entries.empty()) {
      EXPECT_EQ(st_.distinct, nullptr);
    } else {
      ASSERT_NE(st_.distinct, nullptr);
      ASSERT_EQ(st_.distinct->count, int32_t(c.entries.size()));
      for (size_t i = 0; i < c.entries.size(); ++i) {
        const DB_DISTINCT_ENTRY& e = st_.distinct->entries[i];
        EXPECT_DOUBLE_EQ(st_.distinct->kind == DB_DISTINCT_DOUBLE ? e.value.number : e.value.integer, c.entries[i]);
        EXPECT_EQ(e.count, c.counts[i]);
      }
    }
    next_case();
  }
}

// A layer's spatial column and a missing column are refused before any statement; DB2's
// failures of the aggregates by their SQLSTATE, HY009 among the DBMS failures.
TEST_F(Db2ColumnStats, FailuresByTheirSqlstate) {
  EXPECT_EQ(run(u"SHAPE", DB_STATS_MAX), QO_NOT_AGGREGATABLE);
  EXPECT_EQ(run(u"GIS.PARCELS.SHAPE", DB_STATS_DISTINCT), QO_NOT_AGGREGATABLE);
  EXPECT_EQ(run(nullptr, DB_STATS_MAX), QO_COLUMN_NOEXIST);
  EXPECT_EQ(run(u"AREA)--", DB_STATS_MAX), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(scripted_db2().statements(), "");
  struct Case {
    const char* state;
    int rc;
  } cases[] = {{"07006", QO_NOT_AGGREGATABLE}, {"42S02", QO_TABLE_NOEXIST}, {"37000", QO_SQL_SYNTAX_ERROR},
               {"HY009", QO_DB_IO_ERROR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    scripted_db2().expect("select  max (AREA) FROM GIS.PARCELS");
    scripted_db2().column("1", SQL_DOUBLE, 15, 0, true);
    scripted_db2().fail(c.state, -99999, "refused");
    EXPECT_EQ(run(u"AREA", DB_STATS_MAX), c.rc);
    if (c.rc == QO_DB_IO_ERROR) EXPECT_EQ(inst_->common.xerr.dbms_code, -99999);
    next_case();
  }
}

}  // namespace
