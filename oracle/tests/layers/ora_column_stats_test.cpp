// Column statistics over the scripted client: the aggregate query, the distinct values
// with their kinds by Oracle type and the cap, the spatial column refused, the caller's
// condition checked, the log file's rows, and a version's view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "logfile/ora_log.h"
#include "stream/ora_versioned_read.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend/stream_query.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/logfile_record.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace {

using namespace vyr::ora;

const std::string kStatsLayerByName =
    "SELECT layer_id, ly.description, gsize1, gsize2, gsize3, minx, miny, maxx, maxy, minz, minm, maxz, maxm, "
    "eflags, layer_mask, ly.database_name, ly.table_name, ly.owner, spatial_column, cdate, layer_config, "
    "optimal_array_size, stats_date, ly.minimum_id, base_layer_id, sr.falsex, sr.falsey, sr.xyunits, sr.falsez,"
    "sr.zunits, sr.falsem, sr.munits, sr.srtext, ly.srid,sr.object_flags,sr.xycluster_tol, sr.zcluster_tol, "
    "sr.mcluster_tol,sr2.falsex, sr2.falsey, sr2.xyunits, sr2.falsez,sr2.zunits, sr2.falsem, sr2.munits, "
    "ly.secondary_srid,sr2.object_flags FROM VYR.LAYERS ly LEFT OUTER JOIN VYR.spatial_references sr2 ON "
    "ly.secondary_srid = sr2.srid, VYR.spatial_references sr WHERE ly.srid = sr.srid AND ly.table_name = :table_name "
    "AND ly.owner = :owner_name";

class OraColumnStatsTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.common.backend = services();
    inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
    ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
    QO_LAYER row{};
    row.layer_id = 7;
    row.eflags = 0x1000000 | 0x10;
    vyr::core::wcopy(row.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(row.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(row.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    ASSERT_EQ(db_coordref_create_with_text(&row.coordref, 1024), 0);
    QO_LAYER* cached = nullptr;
    ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &row, &cached, LAYER_STORE_ADD), 0);
    db_coordref_free_with_text(row.coordref);
  }
  void TearDown() override {
    db_layer_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  // CITIES is no layer: the lookup reads the layers table and finds no row.
  void no_layer(const char* table = "CITIES") {
    script.expect(kStatsLayerByName.c_str());
    script.binds({":table_name 1/" + std::to_string(std::string(table).size() * 2) + "=" + table,
                  ":owner_name 1/6=GIS"});
    for (int i = 1; i <= 47; ++i) script.column(("C" + std::to_string(i)).c_str(), SQLT_CHR, 4000);
  }
  DB_QUERYINFO query(const VYRWCHAR* where = nullptr) {
    DB_QUERYINFO q{};
    q.table_count = 1;
    q.tables = tables;
    q.where = where;
    return q;
  }
  const VYRWCHAR* tables[2] = {u"cities", u"GIS.ROADS"};
};

// Every aggregate in one query, in the fixed order, the count last; NULL aggregates are
// 0. The caller's condition follows a leading "where".
TEST_F(OraColumnStatsTest, AggregatesInOneQuery) {
  no_layer();
  script.expect(
      "select min (POP),avg (POP),max (POP),stddev (POP),count(*) from GIS.CITIES where POP > 10");
  script.row({"11", "20.5", "30", nullptr, "4"});
  const DB_QUERYINFO q = query(u"where POP > 10");
  DB_COLUMN_STATS s{};
  ASSERT_EQ(DB_table_calculate_stats(&inst, u"POP", 0x1f, &q, 0, nullptr, &s), 0);
  EXPECT_EQ(s.minimum, 11);
  EXPECT_EQ(s.average, 20.5);
  EXPECT_EQ(s.maximum, 30);
  EXPECT_EQ(s.stddev, 0);
  EXPECT_EQ(s.row_count, 4);
  EXPECT_EQ(s.distinct, nullptr);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // The count alone needs no column.
  no_layer();
  script.expect("select count(*) from GIS.CITIES");
  script.row({"3000000000"});
  const DB_QUERYINFO all = query();
  ASSERT_EQ(DB_table_calculate_stats(&inst, nullptr, 0x10, &all, 0, nullptr, &s), 0);
  EXPECT_EQ(s.row_count, 3000000000LL);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // Oracle's refusals by code.
  struct Failure {
    int ora, rc;
  } failures[] = {{932, QO_NOT_AGGREGATABLE}, {1722, QO_NOT_AGGREGATABLE}, {942, QO_TABLE_NOEXIST},
                  {904, QO_COLUMN_NOEXIST}, {1031, QO_DB_IO_ERROR}};
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.ora);
    no_layer();
    script.expect("select min (NAME),count(*) from GIS.CITIES");
    script.fail(f.ora, "ORA-failure");
    EXPECT_EQ(DB_table_calculate_stats(&inst, u"NAME", 0x1, &all, 0, nullptr, &s), f.rc);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

// Refused before any statement: the layer's spatial column, a column statistic without
// a column, a column or a condition that would leave its place; a version's view
// without the generator of its derived tables.
TEST_F(OraColumnStatsTest, RefusalsBeforeTheQuery) {
  DB_QUERYINFO roads{};
  roads.table_count = 1;
  roads.tables = tables + 1;
  DB_COLUMN_STATS s{};
  EXPECT_EQ(DB_table_calculate_stats(&inst, u"SHAPE", 0x1, &roads, 0, nullptr, &s), QO_NOT_AGGREGATABLE);
  EXPECT_EQ(DB_table_calculate_stats(&inst, u"GIS.ROADS.SHAPE", 0x20, &roads, 0, nullptr, &s), QO_NOT_AGGREGATABLE);
  EXPECT_EQ(DB_table_calculate_stats(&inst, nullptr, 0x3, &roads, 0, nullptr, &s), QO_COLUMN_NOEXIST);
  EXPECT_EQ(DB_table_calculate_stats(&inst, nullptr, 0x20, &roads, 0, nullptr, &s), QO_COLUMN_NOEXIST);
  EXPECT_EQ(DB_table_calculate_stats(&inst, u"LEN) FROM DUAL --", 0x1, &roads, 0, nullptr, &s), QO_SQL_SYNTAX_ERROR);
  EXPECT_EQ(DB_table_calculate_stats(&inst, u"A.B.C.D", 0x1, &roads, 0, nullptr, &s), QO_INVALID_NAME);
  DB_QUERYINFO bad = roads;
  bad.where = u"LEN > 1) UNION (SELECT 1 FROM DUAL";
  EXPECT_EQ(DB_table_calculate_stats(&inst, u"LEN", 0x1, &bad, 0, nullptr, &s), QO_SQL_SYNTAX_ERROR);
  DB_STATE_SELECT_TABLE entry{};
  entry.registration_id = 12;
  DB_STATE_SELECT versioned{};
  versioned.filter_type = 3;
  versioned.table_count = 1;
  versioned.tables = &entry;
  inst.versioned_table_sql = nullptr;
  EXPECT_EQ(DB_table_calculate_stats_by_logfile(&inst, u"LEN", 0x1, &roads, &versioned, nullptr, 0, nullptr, &s),
            QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(DB_table_calculate_stats(nullptr, u"LEN", 0x1, &roads, 0, nullptr, &s), QO_INVALID_POINTER);
  EXPECT_EQ(script.statements(), "");
}

// The distinct values of the sorted column: the kind by Oracle type (NUMBER(10) a
// double, NUMBER(9) and NUMBER(38) integers), NULLs skipped, equal neighbours counted,
// the width handed back; three values under a cap of two give -1003 with two complete
// entries.
TEST_F(OraColumnStatsTest, DistinctValuesByType) {
  struct Case {
    const char* what;
    int type, size, precision, scale;
    std::vector<const char*> rows;
    int32_t max;
    int rc;
    int32_t kind, width;
    std::vector<int32_t> counts;
  } cases[] = {
      {"NUMBER(9)", SQLT_NUM, 22, 9, 0, {"1", "1", "2", nullptr, "5"}, 0, 0, DB_DISTINCT_INTEGER, 9, {2, 1, 1}},
      {"NUMBER(38)", SQLT_NUM, 22, 38, 0, {"4", "4", "4"}, 0, 0, DB_DISTINCT_INTEGER, 38, {3}},
      {"NUMBER(10)", SQLT_NUM, 22, 10, 0, {"1", "2"}, 0, 0, DB_DISTINCT_DOUBLE, 10, {1, 1}},
      {"NUMBER(8,2)", SQLT_NUM, 22, 8, 2, {"1.25", "1.25", "2.5"}, 0, 0, DB_DISTINCT_DOUBLE, 8, {2, 1}},
      {"VARCHAR2(12)", SQLT_CHR, 12, 0, 0, {"ash", "ash", "elm", "oak", "oak"}, 2, QO_TOO_MANY_DISTINCT,
       DB_DISTINCT_STRING, 12, {2, 1}},
      {"only NULLs", SQLT_CHR, 12, 0, 0, {nullptr, nullptr}, 0, 0, DB_DISTINCT_STRING, 12, {}},
  };
  const DB_QUERYINFO q = query();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    no_layer();
    script.expect("select KIND  from GIS.CITIES order by KIND");
    script.column("KIND", c.type, c.size, c.precision, c.scale);
    for (const char* r : c.rows) script.row({r});
    DB_COLUMN_STATS s{};
    int32_t width = 0;
    ASSERT_EQ(DB_table_calculate_stats(&inst, u"KIND", 0x20, &q, c.max, &width, &s), c.rc);
    ASSERT_NE(s.distinct, nullptr);
    EXPECT_EQ(s.distinct->kind, c.kind);
    EXPECT_EQ(width, c.width);
    ASSERT_EQ(s.distinct->count, int32_t(c.counts.size()));
    for (size_t i = 0; i < c.counts.size(); ++i) EXPECT_EQ(s.distinct->entries[i].count, c.counts[i]) << i;
    if (c.kind == DB_DISTINCT_INTEGER) EXPECT_EQ(s.distinct->entries[0].value.integer, std::stoi(c.rows[0]));
    if (c.kind == DB_DISTINCT_STRING && !c.counts.empty()) {
      EXPECT_EQ(vyr::core::narrow(s.distinct->entries[0].value.text), "ash");
      EXPECT_EQ(vyr::core::narrow(s.distinct->entries[1].value.text), "elm");
    }
    DB_column_stats_free(&s);
    EXPECT_EQ(s.distinct, nullptr);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  // A type without distinct values, and a LOB column.
  no_layer();
  script.expect("select KIND  from GIS.CITIES order by KIND");
  script.column("KIND", SQLT_CLOB, 4000);
  DB_COLUMN_STATS s{};
  EXPECT_EQ(DB_table_calculate_stats(&inst, u"KIND", 0x20, &q, 0, nullptr, &s), QO_NO_DISTINCT_VALUES);
  EXPECT_EQ(s.distinct, nullptr);
  EXPECT_EQ(script.faults(), "");
}

// A binary layer's shape attribute is its feature table's: when Oracle does not find the
// column in the layer's table, the statement runs again with the feature table joined by
// the feature id, the caller's condition in parentheses.
TEST_F(OraColumnStatsTest, ShapeAttributeThroughTheFeatureTable) {
  DB_QUERYINFO roads{};
  roads.table_count = 1;
  roads.tables = tables + 1;
  script.expect("select max (AREA),count(*) from GIS.ROADS");
  script.fail(904, "ORA-00904: \"AREA\": invalid identifier");
  script.expect("select max (AREA),count(*) from GIS.ROADS,GIS.F7 SHAPE where SHAPE.FID = GIS.ROADS.SHAPE");
  script.row({"12.5", "3"});
  DB_COLUMN_STATS s{};
  ASSERT_EQ(DB_table_calculate_stats(&inst, u"AREA", 0x14, &roads, 0, nullptr, &s), 0);
  EXPECT_EQ(s.maximum, 12.5);
  EXPECT_EQ(s.row_count, 3);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  roads.where = u"CODE = 2 OR CODE = 3";
  script.expect("select LEN  from GIS.ROADS where CODE = 2 OR CODE = 3 order by LEN");
  script.fail(904, "ORA-00904: \"LEN\": invalid identifier");
  script.expect(
      "select LEN  from GIS.ROADS,GIS.F7 SHAPE where SHAPE.FID = GIS.ROADS.SHAPE and (CODE = 2 OR CODE = 3) order by "
      "LEN");
  script.column("LEN", SQLT_NUM, 22, 0, -127);
  script.row({"1.5"});
  script.row({"1.5"});
  ASSERT_EQ(DB_table_calculate_stats(&inst, u"LEN", 0x20, &roads, 0, nullptr, &s), 0);
  ASSERT_NE(s.distinct, nullptr);
  EXPECT_EQ(s.distinct->kind, DB_DISTINCT_DOUBLE);
  ASSERT_EQ(s.distinct->count, 1);
  EXPECT_EQ(s.distinct->entries[0].count, 2);
  DB_column_stats_free(&s);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // Not there either: the column does not exist.
  roads.where = nullptr;
  script.expect("select min (NOPE),count(*) from GIS.ROADS");
  script.fail(904, "ORA-00904: invalid identifier");
  script.expect("select min (NOPE),count(*) from GIS.ROADS,GIS.F7 SHAPE where SHAPE.FID = GIS.ROADS.SHAPE");
  script.fail(904, "ORA-00904: invalid identifier");
  EXPECT_EQ(DB_table_calculate_stats(&inst, u"NOPE", 0x1, &roads, 0, nullptr, &s), QO_COLUMN_NOEXIST);
  EXPECT_EQ(script.faults(), "");
}

// A log file's rows: its data table joined with the index hint, its data id bound, the
// registered table's row-id column matched.
TEST_F(OraColumnStatsTest, RowsOfALogFile) {
  DB_LOGFILE_INFO log{};
  vyr::core::wcopy(log.table_name, DB_LOG_TABLE_LEN, u"GIS.CITIES");
  vyr::core::wcopy(log.reginfo.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  log.data_id = 42;
  log.flags = 0;
  const DB_QUERYINFO q = query();
  no_layer();
  script.expect(
      "select /*+ ORDERED INDEX(VYR_LOGFILE_DATA GIS.VYR_LOGFILE_DATA_IDX1) INDEX(VYR_LOGFILE_DATA "
      "GIS.VYR_LOGFILE_DATA_IDX2) */ count(*) from (SELECT DISTINCT vyr_row_id FROM GIS.vyr_logfile_data  WHERE "
      "GIS.vyr_logfile_data.logfile_data_id = :lf_data_id) LF_, GIS.CITIES where LF_.vyr_row_id = "
      "GIS.CITIES.OBJECTID");
  script.binds({":lf_data_id 3/4=42"});
  script.row({"2"});
  DB_COLUMN_STATS s{};
  DB_STATE_SELECT plain{};
  ASSERT_EQ(DB_table_calculate_stats_by_logfile(&inst, nullptr, 0x10, &q, &plain, &log, 0, nullptr, &s), 0);
  EXPECT_EQ(s.row_count, 2);
  EXPECT_EQ(script.faults(), "");
  EXPECT_EQ(script.counts().commits + script.counts().rollbacks, 0);
}

// A version's view: each versioned table stands in the FROM list as the state's derived
// table, its alias for the table in the condition, the log file's match and the feature
// table's join; the state's lineage is bound by name as NUMBERs in every statement,
// after the log file's data id. A kind below the version's view reads the tables as they
// are.
int32_t stats_versioned_table(DB_INSTANCE*, const DB_STATE_SELECT* select, const QO_LAYER*, const VYRWCHAR* table,
                              int32_t index, vyr::ora::OraGridJoin*, std::u16string* text, int32_t* binds,
                              bool) {
  const std::u16string name(table);
  if (index != 0 || (name != u"cities" && name != u"GIS.ROADS")) return QO_INVALID_PARAM_VALUE;
  *text = u"(SELECT * FROM " + std::u16string(name == u"cities" ? u"GIS.CITIES" : u"GIS.ROADS") +
          u" WHERE :source_lineage_name > 0 AND :source_state_id > 0) " + std::u16string(select->tables[index].alias);
  *binds = vyr::ora::kBindSourceLineage;
  return 0;
}

TEST_F(OraColumnStatsTest, AVersionsViewReadsTheStatesRows) {
  inst.versioned_table_sql = &stats_versioned_table;
  const std::string cities = "(SELECT * FROM GIS.CITIES WHERE :source_lineage_name > 0 AND :source_state_id > 0) V__12";
  const std::string roads = "(SELECT * FROM GIS.ROADS WHERE :source_lineage_name > 0 AND :source_state_id > 0) V__12";
  const std::string lineage = ":source_lineage_name 6/22=5; :source_state_id 6/22=9";
  DB_STATE_SELECT_TABLE entry{};
  entry.registration_id = 12;
  vyr::core::wcopy(entry.alias, DB_STATE_SELECT_ALIAS_LEN, u"V__12");
  DB_STATE_SELECT state{};
  state.state_id = 9;
  state.lineage_name = 5;
  state.table_count = 1;
  state.tables = &entry;
  DB_LOGFILE_INFO log{};
  vyr::core::wcopy(log.table_name, DB_LOG_TABLE_LEN, u"GIS.CITIES");
  vyr::core::wcopy(log.reginfo.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  log.data_id = 42;
  const std::string hint = vyr::core::narrow(db_log_get_index_hint(&inst, log).c_str());
  struct Statement {
    std::string sql, binds;
    int fail;  // Oracle's refusal, 0 for a row
  };
  struct Case {
    const char* what;
    int32_t filter_type;
    bool roads, with_log;
    int32_t mask;
    const VYRWCHAR* column;
    std::vector<Statement> statements;
    std::vector<const char*> row;
  } cases[] = {
      {"the aggregates", 3, false, false, 0x11, u"POP",
       {{"select min (POP),count(*) from " + cities + " where V__12.POP > 10", lineage, 0}},
       {"11", "4"}},
      {"the distinct values", 3, false, false, 0x20, u"POP",
       {{"select POP  from " + cities + " where V__12.POP > 10 order by POP", lineage, 0}},
       {"11"}},
      {"a log file's rows", 3, false, true, 0x10, nullptr,
       {{"select /*+ ORDERED " + hint +
             " */ count(*) from (SELECT DISTINCT vyr_row_id FROM GIS.vyr_logfile_data  WHERE "
             "GIS.vyr_logfile_data.logfile_data_id = :lf_data_id) LF_, " +
             cities + " where V__12.POP > 10 and LF_.vyr_row_id = V__12.OBJECTID",
         ":lf_data_id 3/4=42; " + lineage, 0}},
       {"4"}},
      {"a shape attribute through the feature table", 3, true, false, 0x14, u"AREA",
       // Refused at its describe, before anything is bound.
       {{"select max (AREA),count(*) from " + roads + " where V__12.POP > 10", "", 904},
        {"select max (AREA),count(*) from " + roads +
             ",GIS.F7 SHAPE where SHAPE.FID = V__12.SHAPE and (V__12.POP > 10)",
         lineage, 0}},
       {"12.5", "4"}},
      {"a kind below the version's view", 1, false, false, 0x10, nullptr,
       {{"select count(*) from GIS.CITIES where GIS.CITIES.POP > 10", "", 0}},
       {"4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    state.filter_type = c.filter_type;
    const VYRWCHAR* names[1] = {c.roads ? u"GIS.ROADS" : u"cities"};
    DB_QUERYINFO q{};
    q.table_count = 1;
    q.tables = names;
    q.where = c.roads ? u"GIS.ROADS.POP > 10" : u"GIS.CITIES.POP > 10";
    if (!c.roads) no_layer();
    for (const Statement& st : c.statements) {
      script.expect(st.sql.c_str());
      if (!st.binds.empty()) script.binds({st.binds});
      if (st.fail) {
        script.fail(st.fail, "ORA-00904: invalid identifier");
        continue;
      }
      if (c.mask == 0x20) script.column("POP", SQLT_NUM, 22, 9, 0);
      script.row(c.row);
    }
    DB_COLUMN_STATS s{};
    ASSERT_EQ(DB_table_calculate_stats_by_logfile(&inst, c.column, c.mask, &q, &state, c.with_log ? &log : nullptr, 0,
                                                  nullptr, &s),
              0)
        << vyr::core::narrow(inst.common.xerr.message);
    if (c.mask == 0x20) {
      ASSERT_NE(s.distinct, nullptr);
      ASSERT_EQ(s.distinct->count, 1);
      EXPECT_EQ(s.distinct->entries[0].value.integer, 11);
    } else {
      EXPECT_EQ(s.row_count, 4);
    }
    DB_column_stats_free(&s);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

}  // namespace
