// A column's statistics on Informix: one SELECT of what the mask asks, the distinct values
// by one ordered scan, and none on a layer's spatial column.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "layer_rows_fixture.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend/stream_query.h"
#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"
#include "vyr/logfile_record.h"

namespace {

class InformixColumnStats : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    ASSERT_EQ(db_layer_cache_init(inst_, 16), 0);
    q_.table_count = 1, q_.tables = names_, q_.where = u"where code > 2";
  }
  void TearDown() override {
    DB_column_stats_free(&stats_);
    ScriptedEngine::TearDown();
  }
  const VYRWCHAR* names_[1] = {u"ann.parcels"};
  DB_QUERYINFO q_{};
  DB_COLUMN_STATS stats_{};
  int32_t size_ = 0;
};

const std::string kLayerByName =
    ifxtest::layer_select("ly.srid = sr.srid AND ly.database_name = ? AND ly.table_name = ? AND ly.owner = ?");

TEST_F(InformixColumnStats, OneSelectReadsWhatTheMaskAsksAndTheDistinctValuesTheirOwnScan) {
  // ann.parcels is no layer.
  const auto no_layer = [&] {
    expect(kLayerByName.c_str());
    odbc_.binds({"VYRSCRIPT", "parcels", "ann"});
    odbc_.column("layer_id", SQL_INTEGER, 10, 0, false);
  };
  no_layer();
  expect("select  min (code),count(*) FROM ann.parcels where (code > 2)");
  odbc_.column("min", SQL_INTEGER, 10, 0, true);
  odbc_.column("count", SQL_INTEGER, 10, 0, false);
  odbc_.row({"3", "4"});
  ASSERT_EQ(DB_table_calculate_stats(inst_, u"code", 0x1 | 0x10, &q_, 0, &size_, &stats_), 0);
  EXPECT_DOUBLE_EQ(stats_.minimum, 3);
  EXPECT_EQ(stats_.row_count, 4);
  EXPECT_EQ(stats_.distinct, nullptr);
  odbc_.reset();

  // The distinct values alone: only their scan runs; NULL is no value, equal neighbours
  // add up, a new value past the limit ends the scan.
  struct Case {
    std::vector<const char*> rows;
    int32_t limit;
    int rc;
    std::vector<std::pair<int64_t, int64_t>> entries;
  } cases[] = {
      {{"3", "3", "5", nullptr}, 0, 0, {{3, 2}, {5, 1}}},
      {{"3", "3", "5", "7"}, 2, QO_TOO_MANY_DISTINCT, {{3, 2}, {5, 1}}},
      {{"2147483647", "2147483647"}, 0, 0, {{2147483647, 2}}},  // the largest value first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    no_layer();
    expect("select code  FROM ann.parcels where (code > 2) order by 1");
    odbc_.column("code", SQL_INTEGER, 10, 0, true);
    for (const char* v : c.rows) odbc_.row({v});
    EXPECT_EQ(DB_table_calculate_stats(inst_, u"code", 0x20, &q_, c.limit, &size_, &stats_), c.rc);
    ASSERT_NE(stats_.distinct, nullptr);
    ASSERT_EQ(stats_.distinct->count, int32_t(c.entries.size()));
    for (size_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(stats_.distinct->entries[i].value.integer, c.entries[i].first);
      EXPECT_EQ(stats_.distinct->entries[i].count, c.entries[i].second);
    }
    DB_column_stats_free(&stats_);
    EXPECT_EQ(stats_.distinct, nullptr);
    odbc_.reset();
  }
}

// A text column's distinct values are the client's to free, by the list alone or with
// the statistics that hold it; freeing twice or nothing is harmless.
TEST_F(InformixColumnStats, TheClientFreesTheDistinctValuesItWasHanded) {
  for (bool list_first : {false, true}) {
    SCOPED_TRACE(list_first);
    expect(kLayerByName.c_str());
    odbc_.binds({"VYRSCRIPT", "parcels", "ann"});
    odbc_.column("layer_id", SQL_INTEGER, 10, 0, false);
    expect("select name  FROM ann.parcels where (code > 2) order by 1");
    odbc_.column("name", SQL_WVARCHAR, 40, 0, true);
    for (const char* v : {"ash", "ash", "elm"}) odbc_.row({v});
    ASSERT_EQ(DB_table_calculate_stats(inst_, u"name", 0x20, &q_, 0, &size_, &stats_), 0);
    ASSERT_NE(stats_.distinct, nullptr);
    ASSERT_EQ(stats_.distinct->kind, DB_DISTINCT_STRING);
    ASSERT_EQ(stats_.distinct->count, 2);
    EXPECT_EQ(std::u16string(stats_.distinct->entries[1].value.text), u"elm");
    if (list_first) {
      DB_distinct_values_free(stats_.distinct);
      EXPECT_EQ(stats_.distinct->count, 0);
      EXPECT_EQ(stats_.distinct->entries, nullptr);
      DB_distinct_values_free(stats_.distinct);
    }
    DB_column_stats_free(&stats_);
    EXPECT_EQ(stats_.distinct, nullptr);
    DB_column_stats_free(&stats_);
    DB_column_stats_free(nullptr);
    DB_distinct_values_free(nullptr);
    EXPECT_EQ(odbc_.faults(), "");
    odbc_.reset();
  }
}

// A failed prepare of the statistics SELECT by the state the driver manager hands on.
TEST_F(InformixColumnStats, AFailedPrepareIsReadByItsState) {
  struct Case {
    const char* sqlstate;
    int rc;
  } cases[] = {
      {"42000", QO_SQL_SYNTAX_ERROR}, {"42601", QO_SQL_SYNTAX_ERROR}, {"42S02", QO_TABLE_NOEXIST},
      {"42S22", QO_COLUMN_NOEXIST},   {"HY000", QO_NOT_AGGREGATABLE}, {"HY003", QO_NOT_AGGREGATABLE},
      {"22018", QO_NOT_AGGREGATABLE}, {"22005", QO_NOT_AGGREGATABLE},  // renamed 22018 on its way
      {"42884", QO_NOT_AGGREGATABLE}, {"HY009", QO_DB_IO_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sqlstate);
    expect(kLayerByName.c_str());
    odbc_.binds({"VYRSCRIPT", "parcels", "ann"});
    odbc_.column("layer_id", SQL_INTEGER, 10, 0, false);
    expect("select  min (code) FROM ann.parcels where (code > 2)");
    odbc_.fail_prepare(c.sqlstate, -201, "refused");
    EXPECT_EQ(DB_table_calculate_stats(inst_, u"code", 0x1, &q_, 0, &size_, &stats_), c.rc);
    EXPECT_EQ(odbc_.faults(), "");
    odbc_.reset();
  }
}

TEST_F(InformixColumnStats, ALayersSpatialColumnHasNoStatisticsAndNoStatementRuns) {
  expect(kLayerByName.c_str());
  odbc_.binds({"VYRSCRIPT", "parcels", "ann"});
  ifxtest::declare_layer_columns(odbc_);
  std::vector<const char*> row = ifxtest::listed_row("3", "ann", "134479888");
  odbc_.row(row);
  expect(ifxtest::kTableGrants);
  odbc_.binds({"ann", "parcels", "editor1", "editor1", "editor1", "editor1"});
  odbc_.column("tabauth", SQL_WVARCHAR, 20, 0, true);
  odbc_.row({"s--------"});
  EXPECT_EQ(DB_table_calculate_stats(inst_, u"parcels.shape", 0x1, &q_, 0, &size_, &stats_), QO_NOT_AGGREGATABLE);
  EXPECT_EQ(odbc_.faults(), "");
  odbc_.reset();

  // Another column of the layer's table (the layer now cached) under a log file's ids:
  // the ids' table joined as LF_ with the data id bound where its marker stands.
  DB_LOGFILE_INFO log{};
  std::memcpy(log.name, u"ann.sel1", 18);
  std::memcpy(log.table_name, u"vyrscript.ann.parcels", 44);
  std::memcpy(log.reginfo.rowid_column, u"objectid", 18);
  log.registration_id = 5, log.data_id = 12, log.flags = DB_LOG_ROWID;
  expect("select  min (code) FROM  (SELECT DISTINCT vyr_row_id FROM VYRSCRIPT:ann_vyr_logfile_data  WHERE "
         "logfile_data_id = ?) LF_, ann.parcels where (code > 2) and  LF_.vyr_row_id = ann.parcels.objectid");
  odbc_.binds({"12"});
  odbc_.column("min", SQL_INTEGER, 10, 0, true);
  odbc_.row({"7"});
  ASSERT_EQ(DB_table_calculate_stats_by_logfile(inst_, u"code", 0x1, &q_, nullptr, &log, 0, &size_, &stats_), 0);
  EXPECT_DOUBLE_EQ(stats_.minimum, 7);
}

}  // namespace
