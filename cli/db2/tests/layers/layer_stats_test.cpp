// A layer's feature statistics on DB2: each row's registered id and the Spatial
// Extender's measures of its shape, over the layer, a log file's rows and a versioned
// read, counted into the record; and the largest row id of the layer's table.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "layer_stats_fixture.h"
#include "vyr/backend/statistics.h"

namespace {

using db2test::scripted_db2;

std::string stats_head(const std::string& q, const std::string& id = "") {
  const std::string shape = q + ".SHAPE)";
  return "SELECT " + (id.empty() ? q + ".OBJECTID" : id) + ", DB2GSE.VyrEntity(" + shape + ", DB2GSE.VyrNumPoints(" + shape +
         ", DB2GSE.ST_MinX(" + shape + ", DB2GSE.ST_MinY(" + shape + ", DB2GSE.ST_MaxX(" + shape +
         ", DB2GSE.ST_MaxY(" + shape + ", DB2GSE.ST_Area(" + shape + ", DB2GSE.VyrLength(" + shape + " FROM ";
}

void stats_columns() {
  scripted_db2().column("OBJECTID", SQL_BIGINT, 19, 0, true);
  for (const char* c : {"ENTITY", "POINTS"}) scripted_db2().column(c, SQL_INTEGER, 10, 0, true);
  for (const char* c : {"MINX", "MINY", "MAXX", "MAXY", "AREA", "LEN"}) scripted_db2().column(c, SQL_DOUBLE, 15, 0, true);
}

class Db2LayerStats : public db2test::Db2LayerStatsTest {
 protected:
  DB_LAYER_STATS st_{};
};

// Rows counted by kind: a row without an id is no feature; an unknown entity counts among
// the features and their ids only; averages are over every feature; ids above 32 bits
// keep their minimum; an area's length counts among the lengths.
TEST_F(Db2LayerStats, TheLayersRowsAreCountedByKind) {
  scripted_db2().expect((stats_head("GIS.PARCELS") + "GIS.PARCELS").c_str());
  stats_columns();
  scripted_db2().row({"3000000004", "8", "5", "0", "0", "10", "10", "100", "40"});
  scripted_db2().row({nullptr, "8", "9", "-50", "-50", "50", "50", "1000", "1"});
  scripted_db2().row({"3000000009", "2", "3", "-5", "2", "3", "20", "0", "12"});
  scripted_db2().row({"3000000001", "77", "7", "-90", "-90", "90", "90", "0", "0"});
  ASSERT_EQ(DB_layer_get_stats(inst_, 7, &st_), 0);
  EXPECT_EQ(st_.layer_id, 7);
  EXPECT_EQ(st_.total_count, 3);
  EXPECT_EQ(st_.polygon_count, 1);
  EXPECT_EQ(st_.line_count, 1);
  EXPECT_EQ(st_.min_row_id, 3000000001);
  EXPECT_EQ(st_.max_row_id, 3000000009);
  EXPECT_DOUBLE_EQ(st_.xmin, -5);
  EXPECT_DOUBLE_EQ(st_.ymax, 20);
  EXPECT_EQ(st_.min_points, 3);
  EXPECT_EQ(st_.max_points, 5);
  EXPECT_DOUBLE_EQ(st_.avg_points, 8.0 / 3);
  EXPECT_DOUBLE_EQ(st_.max_area, 100);
  EXPECT_DOUBLE_EQ(st_.min_length, 12);
  EXPECT_DOUBLE_EQ(st_.avg_length, 52.0 / 3);
  next_case();

  // An empty layer: nothing but its id; points alone leave the area and length minima 0.
  struct Case {
    const char* name;
    std::vector<std::vector<const char*>> rows;
    int64_t total, min_points;
  } cases[] = {
      {"no rows", {}, 0, 0},
      {"points", {{"4", "1", "1", "2", "2", "2", "2", "0", "0"}, {"6", "257", "3", "0", "1", "5", "6", "0", "0"}}, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scripted_db2().expect((stats_head("GIS.PARCELS") + "GIS.PARCELS").c_str());
    stats_columns();
    for (const auto& r : c.rows) scripted_db2().row(r);
    ASSERT_EQ(DB_layer_get_stats(inst_, 7, &st_), 0);
    EXPECT_EQ(st_.layer_id, 7);
    EXPECT_EQ(st_.total_count, c.total);
    EXPECT_EQ(st_.min_points, c.min_points);
    EXPECT_EQ(st_.min_row_id, c.total ? 4 : 0);
    EXPECT_DOUBLE_EQ(st_.min_area, 0);
    EXPECT_DOUBLE_EQ(st_.min_length, 0);
    EXPECT_DOUBLE_EQ(st_.avg_area, 0);
    next_case();
  }

  // A table without a row-id column: every row with its shape is a feature, ids 0.
  inst_->common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR*, DB_REGINFO* out) -> int32_t {
    *out = DB_REGINFO{};
    return 0;
  };
  scripted_db2().expect((stats_head("GIS.PARCELS", "0") + "GIS.PARCELS").c_str());
  stats_columns();
  scripted_db2().row({"0", "8", "4", "1", "1", "5", "5", "8", "12"});
  scripted_db2().row({"0", "8", "4", "10", "10", "20", "20", "50", "30"});
  ASSERT_EQ(DB_layer_get_stats(inst_, 7, &st_), 0);
  EXPECT_EQ(st_.total_count, 2);
  EXPECT_EQ(st_.polygon_count, 2);
  EXPECT_EQ(st_.max_row_id, 0);
  EXPECT_DOUBLE_EQ(st_.xmax, 20);
  next_case();
}

// A log file's rows: its ids' subquery comes first in the FROM list, its data id bound
// there (none for a session log file of its own table), its rows matched after the
// client's condition; a versioned read's derived table binds its own markers after it,
// in the text's order; a log file of the versioned table itself is the derived table's;
// the condition names a versioned table by its derived table's alias.
TEST_F(Db2LayerStats, ALogFileAndAVersionedReadBindInTheTextsOrder) {
  db2test::VersionedParcelsRead v(inst_);
  DB_LOGFILE_INFO on_parcels = db2test::pooled_log(u"GIS.PARCELS", 12);
  DB_LOGFILE_INFO on_roads = db2test::pooled_log(u"GIS.ROADS", 20);
  DB_LOGFILE_INFO session = db2test::pooled_log(u"GIS.PARCELS", 12);
  session.flags = DB_LOG_STANDALONE, session.pool_table = 0;
  vyr::core::wcopy(session.data_owner, DB_LOG_PART_LEN, u"GIS");
  vyr::core::wcopy(session.data_table, DB_LOG_PART_LEN, u"SEL1_IDS");
  const std::string own_table = vyr::core::narrow(vyr::db2::db_layer_query_log_names()(inst_, session));
  const std::string plain = v.derived(inst_, nullptr);
  const std::string joined = v.derived(inst_, &on_parcels);
  std::vector<std::string> after_log = {"41"};
  for (const std::string& s : db2test::VersionedParcelsRead::values(plain)) after_log.push_back(s);
  const VYRWCHAR* one[] = {u"GIS.PARCELS"};
  const VYRWCHAR* two[] = {u"GIS.PARCELS", u"GIS.ROADS"};
  struct Case {
    const char* name;
    const VYRWCHAR** tables;
    int32_t count;
    const char16_t* where;
    bool versioned;
    const DB_LOGFILE_INFO* log;
    std::string sql;
    std::vector<std::string> binds;
  } cases[] = {
      {"a pooled log file under a condition", one, 1, u"where NAME = 'x'", false, &on_parcels,
       stats_head("GIS.PARCELS") +
           "(SELECT DISTINCT vyr_row_id FROM GISDB.VYR.VYR_LOGPOOL_5 WHERE logfile_data_id = ?) LF_, GIS.PARCELS "
           "where (NAME = 'x') and ( LF_.vyr_row_id = GIS.PARCELS.OBJECTID )",
       {"41"}},
      {"a standalone log file's own table", one, 1, nullptr, false, &session,
       stats_head("GIS.PARCELS") + "(SELECT DISTINCT vyr_row_id FROM " + own_table +
           ") LF_, GIS.PARCELS where ( LF_.vyr_row_id = GIS.PARCELS.OBJECTID )",
       {}},
      {"another table's log file before the versioned layer", two, 2, nullptr, true, &on_roads,
       stats_head("V12") +
           "(SELECT DISTINCT vyr_row_id FROM GISDB.VYR.VYR_LOGPOOL_5 WHERE logfile_data_id = ?) LF_, GIS.ROADS, " +
           plain + " where ( LF_.vyr_row_id = GIS.ROADS.OBJECTID )",
       after_log},
      {"the versioned layer's own log file", one, 1, nullptr, true, &on_parcels, stats_head("V12") + joined,
       db2test::VersionedParcelsRead::values(joined)},
      {"the versioned table's qualifiers in the condition", one, 1, u"GIS.PARCELS.AREA > 5 AND parcels.KIND = 2",
       true, nullptr, stats_head("V12") + plain + " where (V12.AREA > 5 AND V12.KIND = 2)",
       db2test::VersionedParcelsRead::values(plain)},
  };
  DB_STATE_SELECT_TABLE entries[2] = {v.entry, DB_STATE_SELECT_TABLE{}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DB_QUERYINFO q{};
    q.table_count = c.count, q.tables = c.tables, q.where = c.where;
    DB_STATE_SELECT select = v.select;
    select.table_count = c.count;
    select.tables = entries;
    scripted_db2().expect(c.sql.c_str());
    stats_columns();
    if (!c.binds.empty()) scripted_db2().binds(c.binds);
    scripted_db2().row({"5", "1", "1", "1", "1", "1", "1", "0", "0"});
    DB_LAYER_STATS st{};
    ASSERT_EQ(DB_layer_get_stats_by_logfile(inst_, 7, &q, c.versioned ? &select : nullptr, c.log, &st), 0);
    EXPECT_EQ(st.point_count, 1);
    next_case();
  }
}

// What stops a count: a condition that is not one piece, a log file of a table the
// statement does not read, before any statement; DB2's failure as -51 with its code kept.
TEST_F(Db2LayerStats, FailuresStopTheCount) {
  const VYRWCHAR* one[] = {u"GIS.PARCELS"};
  DB_QUERYINFO q{};
  q.table_count = 1, q.tables = one, q.where = u"1 = 1) OR (1 = 1";
  EXPECT_EQ(DB_layer_get_stats_by_logfile(inst_, 7, &q, nullptr, nullptr, &st_), QO_SQL_SYNTAX_ERROR);
  q.where = u"NAME = ?";
  EXPECT_EQ(DB_layer_get_stats_by_logfile(inst_, 7, &q, nullptr, nullptr, &st_), QO_INVALID_PARAM_VALUE)
      << "no value for the client's marker";
  q.where = nullptr;
  DB_LOGFILE_INFO roads = db2test::pooled_log(u"GIS.ROADS", 20);
  EXPECT_EQ(DB_layer_get_stats_by_logfile(inst_, 7, &q, nullptr, &roads, &st_), QO_WRONG_LAYER_OR_TABLE);
  EXPECT_EQ(scripted_db2().statements(), "");

  scripted_db2().expect((stats_head("GIS.PARCELS") + "GIS.PARCELS").c_str());
  scripted_db2().fail("57011", -904, "resource unavailable");
  EXPECT_EQ(DB_layer_get_stats(inst_, 7, &st_), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -904);
  next_case();
}

// The largest registered row id: NULL for an empty table is 0; a table without a row-id
// column is -186 before any statement; DB2's failure -51.
TEST_F(Db2LayerStats, TheLargestRowIdOfTheLayersTable) {
  struct Case {
    const char* value;
    const char* state;
    int rc;
    int64_t max;
  } cases[] = {
      {"3000000000", nullptr, 0, 3000000000},
      {nullptr, nullptr, 0, 0},
      {"1", "57011", QO_DB_IO_ERROR, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "NULL");
    scripted_db2().expect("SELECT MAX(OBJECTID) FROM GIS.PARCELS");
    scripted_db2().column("1", SQL_BIGINT, 19, 0, true);
    if (c.state) scripted_db2().fail(c.state, -904, "resource unavailable");
    else scripted_db2().row({c.value});
    int64_t max = -1;
    EXPECT_EQ(DB_layer_get_max_fid(inst_, 7, &max), c.rc);
    EXPECT_EQ(max, c.max);
    next_case();
  }
  inst_->common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR*, DB_REGINFO* out) -> int32_t {
    *out = DB_REGINFO{};
    return 0;
  };
  int64_t max = -1;
  EXPECT_EQ(DB_layer_get_max_fid(inst_, 7, &max), QO_LOG_NO_ROWID_COLUMN);
  EXPECT_EQ(scripted_db2().statements(), "");
}

}  // namespace
