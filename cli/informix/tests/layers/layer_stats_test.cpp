// A layer's statistics on Informix: each row's id, entity, points, envelope, area and
// length read by one SELECT over the query's tables and a log file's ids, then counted.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "layer_rows_fixture.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend/stream_query.h"
#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"
#include "vyr/logfile_record.h"

namespace {

int32_t parcels_registration(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  if (std::u16string(table) != u"ann.parcels") return QO_TABLE_NOREGISTERED;
  out->registration_id = 5;
  std::memcpy(out->rowid_column, u"objectid", 18);
  return 0;
}

constexpr const char* kStatsHead =
    "SELECT parcels.objectid, QO_VyrEntity(parcels.shape), ST_NumPoints(parcels.shape), QO_Xmin(parcels.shape), "
    "QO_Ymin(parcels.shape), QO_Xmax(parcels.shape), QO_Ymax(parcels.shape), QO_Area(parcels.shape), "
    "QO_Length(parcels.shape) FROM ";

class InformixLayerStats : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    ASSERT_EQ(db_layer_cache_init(inst_, 16), 0);
    inst_->common.hooks.registration_by_name_hook = parcels_registration;
  }
  // The layer read into the cache, with the user's grants on its table.
  void expect_layer() {
    expect(ifxtest::kLayerById);
    odbc_.binds({"3"});
    ifxtest::declare_layer_columns(odbc_);
    odbc_.row(ifxtest::listed_row("3", "ann", "134479888"));
    expect(ifxtest::kTableGrants);
    odbc_.binds({"ann", "parcels", "editor1", "editor1", "editor1", "editor1"});
    odbc_.column("tabauth", SQL_WVARCHAR, 20, 0, true);
    odbc_.row({"s--------"});
  }
  void stats_columns() {
    odbc_.column("objectid", SQL_BIGINT, 19, 0, false);
    for (const char* c : {"entity", "points"}) odbc_.column(c, SQL_INTEGER, 10, 0, false);
    for (const char* c : {"xmin", "ymin", "xmax", "ymax", "area", "len"}) odbc_.column(c, SQL_DOUBLE, 15, 0, false);
  }
  DB_LAYER_STATS st_{};
};

// The whole layer's rows counted by kind: an area and a line, their extent, points and
// sizes; an area's length counts among the lengths.
TEST_F(InformixLayerStats, TheLayersRowsAreCountedByKind) {
  expect_layer();
  expect((std::string(kStatsHead) + "ann.parcels").c_str());
  stats_columns();
  odbc_.row({"4", "8", "5", "0", "0", "10", "10", "100", "40"});
  odbc_.row({"9", "2", "3", "-5", "2", "3", "20", "0", "12"});
  ASSERT_EQ(DB_layer_get_stats(inst_, 3, &st_), 0);
  EXPECT_EQ(st_.layer_id, 3);
  EXPECT_EQ(st_.total_count, 2);
  EXPECT_EQ(st_.polygon_count, 1);
  EXPECT_EQ(st_.line_count, 1);
  EXPECT_EQ(st_.min_row_id, 4);
  EXPECT_EQ(st_.max_row_id, 9);
  EXPECT_DOUBLE_EQ(st_.xmin, -5);
  EXPECT_DOUBLE_EQ(st_.ymax, 20);
  EXPECT_EQ(st_.min_points, 3);
  EXPECT_DOUBLE_EQ(st_.avg_points, 4);
  EXPECT_DOUBLE_EQ(st_.max_area, 100);
  EXPECT_DOUBLE_EQ(st_.min_length, 12);
}

// A layer's table registered without a row-id column holds its shapes all the same: each
// row is counted, without an id; a log file's ids have no row ids to meet there.
TEST_F(InformixLayerStats, ATableWithoutARowIdColumnIsCountedOverItsShapes) {
  inst_->common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR* table, DB_REGINFO* out) -> int32_t {
    *out = DB_REGINFO{};
    if (std::u16string(table) != u"ann.parcels") return QO_TABLE_NOREGISTERED;
    out->registration_id = 5;
    return 0;
  };
  expect_layer();
  expect(
      "SELECT 0, QO_VyrEntity(parcels.shape), ST_NumPoints(parcels.shape), QO_Xmin(parcels.shape), "
      "QO_Ymin(parcels.shape), QO_Xmax(parcels.shape), QO_Ymax(parcels.shape), QO_Area(parcels.shape), "
      "QO_Length(parcels.shape) FROM ann.parcels");
  stats_columns();
  odbc_.row({"0", "8", "5", "0", "0", "10", "10", "100", "40"});
  odbc_.row({"0", "8", "4", "1", "2", "20", "30", "50", "30"});
  ASSERT_EQ(DB_layer_get_stats(inst_, 3, &st_), 0);
  EXPECT_EQ(st_.total_count, 2);
  EXPECT_EQ(st_.polygon_count, 2);
  EXPECT_DOUBLE_EQ(st_.ymax, 30);
  EXPECT_EQ(st_.max_row_id, 0);
  DB_LOGFILE_INFO log{};
  std::memcpy(log.name, u"ann.sel1", 18);
  std::memcpy(log.table_name, u"vyrscript.ann.parcels", 44);
  log.registration_id = 5, log.data_id = 12;
  const VYRWCHAR* names[] = {u"ann.parcels"};
  DB_QUERYINFO q{};
  q.table_count = 1, q.tables = names;
  // A layer's log file meets the table's row ids; another its own table's.
  for (const auto& [flags, code] : {std::pair{DB_LOG_LAYER, QO_NO_VYR_ROWID_COLUMN}, {DB_LOG_ROWID, QO_LOG_NO_ROWID_COLUMN}}) {
    log.flags = flags;
    EXPECT_EQ(DB_layer_get_stats_by_logfile(inst_, 3, &q, nullptr, &log, &st_), code) << flags;
  }
  EXPECT_EQ(odbc_.faults(), "");
}

// A log file's ids as a derived table LF_ (its data id bound there), the rows matched by
// the log file's table's row ids, or, for a layer's log file, by the layer's; the client's
// condition first. A standalone table of its own selects by no data id.
TEST_F(InformixLayerStats, ALogFilesIdsRestrictTheRows) {
  struct Case {
    const char* name;
    int32_t flags;
    const char16_t* where;
    std::string tail;
    std::vector<std::string> binds;
  } cases[] = {
      {"a table's rows", DB_LOG_ROWID, nullptr,
       " (SELECT DISTINCT vyr_row_id FROM VYRSCRIPT:ann_vyr_logfile_data  WHERE logfile_data_id = ?) LF_, "
       "ann.parcels where  ( LF_.vyr_row_id = ann.parcels.objectid)",
       {"12"}},
      {"a layer's rows under a condition", DB_LOG_LAYER, u"where kind = 2",
       " (SELECT DISTINCT vyr_row_id FROM VYRSCRIPT:ann_vyr_logfile_data  WHERE logfile_data_id = ?) LF_, "
       "ann.parcels where  (kind = 2) and  LF_.vyr_row_id = parcels.objectid ",
       {"12"}},
  };
  bool cached = false;  // the layer is read once, then cached
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DB_LOGFILE_INFO log{};
    std::memcpy(log.name, u"ann.sel1", 18);
    std::memcpy(log.table_name, u"vyrscript.ann.parcels", 44);
    std::memcpy(log.reginfo.rowid_column, u"objectid", 18);
    log.registration_id = 5, log.data_id = 12, log.flags = c.flags;
    const VYRWCHAR* names[] = {u"ann.parcels"};
    DB_QUERYINFO q{};
    q.table_count = 1, q.tables = names, q.where = c.where;
    if (!cached) expect_layer();
    cached = true;
    expect((std::string(kStatsHead) + c.tail).c_str());
    odbc_.binds(c.binds);
    stats_columns();
    ASSERT_EQ(DB_layer_get_stats_by_logfile(inst_, 3, &q, nullptr, &log, &st_), 0);
    EXPECT_EQ(st_.total_count, 0);
    EXPECT_EQ(st_.min_row_id, 0) << "an empty selection keeps its minima 0";
    EXPECT_EQ(odbc_.faults(), "");
    odbc_.reset();
  }
}

// What stops a run before or while it reads: a table without registration has no row ids;
// a failed fetch is the caller's, the counts so far not being the layer's.
TEST_F(InformixLayerStats, FailuresStopTheCount) {
  inst_->common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR*, DB_REGINFO*) -> int32_t {
    return QO_TABLE_NOREGISTERED;
  };
  expect_layer();
  EXPECT_EQ(DB_layer_get_stats(inst_, 3, &st_), QO_TABLE_NOREGISTERED);
  EXPECT_EQ(odbc_.faults(), "");

  inst_->common.hooks.registration_by_name_hook = parcels_registration;
  expect((std::string(kStatsHead) + "ann.parcels").c_str());
  odbc_.fail("HY000", -243, "Could not position within a table");
  EXPECT_EQ(DB_layer_get_stats(inst_, 3, &st_), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -243);
}

}  // namespace
