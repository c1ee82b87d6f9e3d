// Column statistics over known aggregate rows: the count alone, an integer column's
// average in double precision, a text column refused for its minimum, distinct values up
// to a maximum; and a spatial column emptied in committed batches.
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "layer_fixture.h"
#include "vyr/backend/statistics.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/reginfo.h"

namespace {

using msstest::N;
using msstest::Scripted;

class MssColumnStats : public Scripted {
 protected:
  void ready() {
    open_ready();
    // Without the engine's tables no table is a layer: no layer query runs.
    inst_->system_tables = 0;
    ASSERT_EQ(db_layer_cache_init(inst_, 8), 0);
  }
  // The table's layer looked for among the geometry and geography columns: none.
  void expect_no_layer() {
    odbc_.expect(
        "SELECT TABLE_CATALOG,TABLE_SCHEMA,TABLE_NAME,COLUMN_NAME,DATA_TYPE    FROM INFORMATION_SCHEMA.COLUMNS    WHERE "
        "(DATA_TYPE = 'geography' OR DATA_TYPE = 'geometry') AND    TABLE_CATALOG = ? AND TABLE_NAME = ? AND "
        "COLUMN_NAME = ? AND TABLE_SCHEMA = ?");
    odbc_.binds({"gisdb", "parcels", "", "editor1"});
    for (const char* c : {"a", "b", "c", "d", "e"}) odbc_.column(c, SQL_WVARCHAR, 128, 0, true);
  }
};

DB_QUERYINFO parcels_query(const VYRWCHAR* const* names, const VYRWCHAR* where) {
  DB_QUERYINFO q{};
  q.table_count = 1, q.tables = names, q.where = where;
  return q;
}

TEST_F(MssColumnStats, AggregatesOverKnownRows) {
  ready();
  const VYRWCHAR* names[1] = {u"parcels"};
  DB_QUERYINFO q = parcels_query(names, u" where area > 0");
  DB_COLUMN_STATS st{};
  st.minimum = 7;

  // The count alone.
  expect_no_layer();
  odbc_.expect("select count_big(*) from  [EDITOR1].[PARCELS] where (area > 0)");
  odbc_.column("n", SQL_BIGINT, 19, 0, false);
  odbc_.row({"25000"});
  ASSERT_EQ(DB_table_calculate_stats(inst_, u"area", DB_STATS_COUNT, &q, 0, nullptr, &st), 0);
  EXPECT_EQ(st.row_count, 25000);
  EXPECT_EQ(st.minimum, 0) << "the record is cleared first";

  // An integer column: the minimum read as an integer, the average over doubles.
  const int32_t mask = DB_STATS_MIN | DB_STATS_AVG | DB_STATS_MAX | DB_STATS_STDDEV | DB_STATS_COUNT;
  expect_no_layer();
  odbc_.expect("select  min (lot), avg (lot), max (lot), stdev (lot),count_big(*) from  [EDITOR1].[PARCELS] where "
               "(area > 0)");
  for (const char* c : {"a", "b", "c"}) odbc_.column(c, SQL_INTEGER, 10, 0, true);
  odbc_.column("d", SQL_DOUBLE, 53, 0, true);
  odbc_.column("e", SQL_BIGINT, 19, 0, true);
  expect_no_layer();
  odbc_.expect("select  min (lot), avg (cast ((lot) as double precision)), max (lot), stdev (lot),count_big(*) from "
               " [EDITOR1].[PARCELS] where (area > 0)");
  odbc_.column("a", SQL_INTEGER, 10, 0, true);
  odbc_.column("b", SQL_DOUBLE, 53, 0, true);
  odbc_.column("c", SQL_INTEGER, 10, 0, true);
  odbc_.column("d", SQL_DOUBLE, 53, 0, true);
  odbc_.column("e", SQL_BIGINT, 19, 0, true);
  odbc_.row({"3", "4.5", "9", nullptr, "4"});
  ASSERT_EQ(DB_table_calculate_stats(inst_, u"lot", mask, &q, 0, nullptr, &st), 0);
  EXPECT_EQ(st.minimum, 3);
  EXPECT_EQ(st.average, 4.5);
  EXPECT_EQ(st.maximum, 9);
  EXPECT_EQ(st.stddev, 0) << "NULL leaves 0";
  EXPECT_EQ(st.row_count, 4);

  // No row is an empty record; a text column has no minimum.
  expect_no_layer();
  odbc_.expect("select  max (lot) from  [EDITOR1].[PARCELS] where (area > 0)");
  odbc_.column("a", SQL_DOUBLE, 53, 0, true);
  ASSERT_EQ(DB_table_calculate_stats(inst_, u"lot", DB_STATS_MAX, &q, 0, nullptr, &st), 0);
  EXPECT_EQ(st.maximum, 0);
  expect_no_layer();
  odbc_.expect("select  min (name) from  [EDITOR1].[PARCELS] where (area > 0)");
  odbc_.column("a", SQL_WVARCHAR, 40, 0, true);
  EXPECT_EQ(DB_table_calculate_stats(inst_, u"name", DB_STATS_MIN, &q, 0, nullptr, &st), QO_NOT_AGGREGATABLE);

  // Refused before any statement: no column for an aggregate, texts that would leave
  // their expression, a table of another database.
  EXPECT_EQ(DB_table_calculate_stats(inst_, u"", DB_STATS_MIN, &q, 0, nullptr, &st), QO_COLUMN_NOEXIST);
  EXPECT_EQ(DB_table_calculate_stats(inst_, u"lot) from t; drop table t --", DB_STATS_MIN, &q, 0, nullptr, &st),
            QO_INVALID_PARAM_VALUE);
  DB_QUERYINFO bad = parcels_query(names, u"1=1; delete from parcels");
  EXPECT_EQ(DB_table_calculate_stats(inst_, u"lot", DB_STATS_MIN, &bad, 0, nullptr, &st), QO_INVALID_PARAM_VALUE);
}

// A versioned read: the table stands as its versioned text and the where clause names it
// by its alias; the log file of the versioned table is left to that text, another one
// keeps its own restriction.
TEST_F(MssColumnStats, VersionedReadsStandForTheirTables) {
  ready();
  msstest::VersionedParcels v({u"OBJECTID", u"area"});
  DB_STATE_SELECT& state = v.state;
  DB_LOGFILE_INFO log{};
  vyr::core::wcopy(log.name, DB_LOG_NAME_LEN, u"editor1.sel1");
  vyr::core::wcopy(log.reginfo.owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(log.reginfo.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  vyr::core::wcopy(log.reginfo.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  log.data_id = 4;
  log.flags = DB_LOG_ROWID;
  const VYRWCHAR* names[1] = {u"parcels"};
  DB_QUERYINFO q = parcels_query(names, u"parcels.area > 0");
  struct Case {
    const char* what;
    int32_t log_registration;  // 0: no log file
    std::string tail;
  };
  const Case cases[] = {
      {"no log file", 0, " where (v.area > 0)"},
      {"the log file of the versioned table", 7, " where (v.area > 0)"},
      {"a log file of another table", 8, " where (v.area > 0) and  LF_.vyr_row_id = editor1.parcels.OBJECTID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.registration_id = c.log_registration;
    state.log = c.log_registration ? &log : nullptr;
    const std::string head =
        c.log_registration == 8
            ? "select count_big(*) from  (SELECT DISTINCT vyr_row_id FROM gisdb.editor1.VYR_logfile_data WHERE "
              "gisdb.editor1.VYR_logfile_data.logfile_data_id = 4) LF_,  "
            : "select count_big(*) from  ";
    expect_no_layer();
    odbc_.expect((head + v.text(inst_) + c.tail).c_str());
    odbc_.column("n", SQL_BIGINT, 19, 0, false);
    odbc_.row({"12"});
    DB_COLUMN_STATS st{};
    ASSERT_EQ(DB_table_calculate_stats_by_logfile(inst_, u"area", DB_STATS_COUNT, &q, &state,
                                                  c.log_registration ? &log : nullptr, 0, nullptr, &st),
              0);
    EXPECT_EQ(st.row_count, 12);
  }
}

TEST_F(MssColumnStats, DistinctValuesUpToTheMaximum) {
  ready();
  const VYRWCHAR* names[1] = {u"parcels"};
  DB_QUERYINFO q = parcels_query(names, nullptr);
  DB_COLUMN_STATS st{};
  expect_no_layer();
  odbc_.expect("select name  from  [EDITOR1].[PARCELS] order by name");
  odbc_.column("name", SQL_WVARCHAR, 40, 0, true);
  for (const char* v : std::vector<const char*>{"a", "a", nullptr, "b", "c", "d"}) odbc_.row({v});
  int32_t size = 0;
  ASSERT_EQ(DB_table_calculate_stats(inst_, u"name", DB_STATS_DISTINCT, &q, 3, &size, &st), QO_TOO_MANY_DISTINCT);
  ASSERT_NE(st.distinct, nullptr);
  EXPECT_EQ(size, 40);
  ASSERT_EQ(st.distinct->count, 3) << "the items found so far stay";
  EXPECT_EQ(st.distinct->kind, DB_DISTINCT_STRING);
  EXPECT_EQ(N(st.distinct->entries[0].value.text), "a");
  EXPECT_EQ(st.distinct->entries[0].count, 2);
  EXPECT_EQ(N(st.distinct->entries[2].value.text), "c");
  DB_column_stats_free(&st);
  EXPECT_EQ(st.distinct, nullptr);

  // The largest integer first is an item of its own.
  expect_no_layer();
  odbc_.expect("select lot  from  [EDITOR1].[PARCELS] order by lot");
  odbc_.column("lot", SQL_INTEGER, 10, 0, true);
  for (const char* v : {"2147483647", "5", "5"}) odbc_.row({v});
  ASSERT_EQ(DB_table_calculate_stats(inst_, u"lot", DB_STATS_DISTINCT, &q, 0, &size, &st), 0);
  ASSERT_EQ(st.distinct->count, 2);
  EXPECT_EQ(st.distinct->entries[0].value.integer, INT_MAX);
  EXPECT_EQ(st.distinct->entries[0].count, 1);
  EXPECT_EQ(st.distinct->entries[1].count, 2);
  DB_column_stats_free(&st);
  // A binary column has no item form.
  expect_no_layer();
  odbc_.expect("select doc  from  [EDITOR1].[PARCELS] order by doc");
  odbc_.column("doc", SQL_VARBINARY, 100, 0, true);
  EXPECT_EQ(DB_table_calculate_stats(inst_, u"doc", DB_STATS_DISTINCT, &q, 0, &size, &st), QO_NO_DISTINCT_VALUES);
  EXPECT_EQ(st.distinct, nullptr);
}

QO_LAYER null_layer(int32_t storage, int32_t mask) {
  QO_LAYER l = msstest::parcels_layer(storage);
  l.layer_mask = mask;
  return l;
}

// 25,000 feature ids cleared 10,000 at a time, each batch committed, until a batch
// changes nothing.
TEST_F(MssColumnStats, NullingASpatialColumnInCommittedBatches) {
  ready();
  const QO_LAYER binary = null_layer(0, 0);
  odbc_.expect("UPDATE gisdb.editor1.parcels SET shape = NULL FROM gisdb.editor1.parcels INNER JOIN (SELECT TOP 10000 "
               "shape FROM gisdb.editor1.parcels WHERE shape IS NOT NULL AND (zone = 4)) _T1 ON "
               "gisdb.editor1.parcels.shape = _T1.shape");
  odbc_.row_counts({10000, 10000, 5000, 0});
  const int commits = odbc_.counts().commits;
  ASSERT_EQ(DB_layer_null_spatial_column(inst_, &binary, nullptr, u"where zone = 4"), 0);
  EXPECT_EQ(odbc_.counts().executes >= 4, true);
  EXPECT_EQ(odbc_.counts().commits - commits, 4);

  // Native storage with the shape attributes beside it; a multiversioned table's adds
  // table too.
  const QO_LAYER native = null_layer(QO_STORAGE_GEOMETRY_TYPE, 0x2000000);
  DB_REGINFO reg = msstest::parcels_registration(DB_REG_MULTIVERSION);
  odbc_.expect("UPDATE gisdb.editor1.parcels SET shape = NULL, KWX_GEOMATTR_DATA = NULL WHERE shape IS NOT NULL");
  odbc_.row_counts({3, 0});
  odbc_.expect("UPDATE gisdb.editor1.a7 SET shape = NULL, KWX_GEOMATTR_DATA = NULL WHERE shape IS NOT NULL");
  odbc_.row_counts({0});
  ASSERT_EQ(DB_layer_null_spatial_column(inst_, &native, &reg, nullptr), 0);
  // The first failure ends it.
  odbc_.expect("UPDATE gisdb.editor1.parcels SET shape = NULL WHERE shape IS NOT NULL");
  odbc_.fail("42000", 229, "The UPDATE permission was denied");
  const QO_LAYER plain = null_layer(QO_STORAGE_GEOMETRY_TYPE, 0);
  EXPECT_NE(DB_layer_null_spatial_column(inst_, &plain, &reg, nullptr), 0);
  EXPECT_EQ(DB_layer_null_spatial_column(inst_, &plain, nullptr, u"1=1; drop table t"), QO_INVALID_PARAM_VALUE);
}

}  // namespace
