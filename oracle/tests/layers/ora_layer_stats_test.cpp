// Layer statistics: the accumulation as a table of shapes (each entity's count, the
// 64-bit id range, what lines and areas add, unknown entities, no shapes at all) and the
// whole-layer SELECT by storage kind.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <string>
#include <vector>

#include "layers/ora_layer_stats.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "../ora_grammar_check.h"

namespace {

using namespace vyr::ora;

// Feeds rows to the statistics accumulator in the order it needs, start, then add for each row,
// then finish, and hands back the result for comparison. The tests after that check the SELECT
// that supplies such rows: first for a whole layer by storage kind, then restricted by a query and
// a log file, and at last through the exported call, where the scripted client returns rows and
// the totals are checked. The later fixtures share one layer, number 12 on GIS.ROADS, and the
// exported call finds it in the layer cache, so it has to be stored there first. Statement texts
// are also passed to a grammar check, since the script compares them without parsing them.
DB_LAYER_STATS run(const std::vector<OraStatsRow>& rows) {
  OraStatsAccumulator acc;
  db_layer_stats_start(&acc, 12);
  for (const OraStatsRow& r : rows) db_layer_stats_add(&acc, r);
  db_layer_stats_finish(&acc);
  return acc.stats;
}

TEST(OraLayerStatsTest, AccumulationByEntity) {
  const int64_t big = int64_t(1) << 40;  // beyond 32 bits: the minimum must not start at 2^31 - 1
  // The values follow the SELECT's columns: id, entity, number of points, min x, min y, max x, max
  // y, area, length. A multipart entity is its single form plus 256, so 257 is 256 + 1 and 264 is
  // 256 + 8.
  const std::vector<OraStatsRow> rows = {
      {big + 5, 1, 1, 10, 20, 10, 20, 0, 0},         // point
      {big + 2, 257, 3, 0, 5, 4, 9, 0, 0},           // multipoint
      {big + 9, 2, 4, -5, 0, 5, 1, 0, 12.5},         // line
      {big + 7, 260, 6, 1, 1, 2, 2, 0, 3.5},         // multipart simple line
      {big + 3, 8, 5, 0, 0, 10, 10, 100, 40},        // area
      {big + 4, 264, 10, 2, -8, 3, 30, 7, 22},       // multipart area
      {big + 1, 0, 0, 0, 0, 0, 0, 0, 0},             // nil shape
      {big + 100, 99, 1000, -999, -999, 999, 999, 1e9, 1e9},  // unknown: features and ids only
  };
  const DB_LAYER_STATS s = run(rows);
  EXPECT_EQ(s.layer_id, 12);
  EXPECT_EQ(s.total_count, 8);
  EXPECT_EQ(s.generic_count, 1);
  // The nil shape is the one counted here. The unknown entity 99 raises total_count but none of
  // the counts by kind, which therefore add up to 7 of 8.
  EXPECT_EQ(s.point_count, 1);
  EXPECT_EQ(s.multipoint_count, 1);
  EXPECT_EQ(s.line_count, 1);
  EXPECT_EQ(s.multiline_count, 0);
  EXPECT_EQ(s.simple_line_count, 0);
  EXPECT_EQ(s.multi_simple_line_count, 1);
  EXPECT_EQ(s.polygon_count, 1);
  EXPECT_EQ(s.multipolygon_count, 1);
  // The lowest id belongs to the nil shape and the highest to the unknown entity, so both take
  // part in the id range although neither has a usable geometry.
  EXPECT_EQ(s.min_row_id, big + 1);
  EXPECT_EQ(s.max_row_id, big + 100);
  // Taken from the line (-5) and the multipart area (-8 and 30). The unknown row's -999 and 999
  // must not get in, or they would swamp the extent.
  EXPECT_EQ(s.xmin, -5);
  EXPECT_EQ(s.ymin, -8);
  EXPECT_EQ(s.xmax, 10);
  EXPECT_EQ(s.ymax, 30);
  // The nil shape's 0 points do count for the minimum, while the unknown row's 1000 points don't
  // count for the maximum.
  EXPECT_EQ(s.min_points, 0);
  EXPECT_EQ(s.max_points, 10);
  // The smaller of the two areas, 7 and 100. Points, lines and the nil shape carry an area of 0
  // and are kept out, or the minimum would be 0.
  EXPECT_EQ(s.min_area, 7);
  EXPECT_EQ(s.max_area, 100);
  EXPECT_EQ(s.min_length, 3.5);
  // An area's length takes part too: 40 comes from the area, more than the 12.5 of the longest
  // line.
  EXPECT_EQ(s.max_length, 40);
  // Sums over the known shapes, divided by every feature read.
  EXPECT_DOUBLE_EQ(s.avg_points, 29.0 / 8);
  // The sums are 1 + 3 + 4 + 6 + 5 + 10 = 29 points, 100 + 7 = 107 of area and 12.5 + 3.5 + 40 +
  // 22 = 78 of length. The divisor 8 includes the nil and the unknown row.
  EXPECT_DOUBLE_EQ(s.avg_area, 107.0 / 8);
  EXPECT_DOUBLE_EQ(s.avg_length, 78.0 / 8);
  // The accumulation sets no date of its own.
  EXPECT_EQ(s.stats_date, 0);
}

TEST(OraLayerStatsTest, PointsOnlyAndNothing) {
  const DB_LAYER_STATS points = run({{3, 1, 1, 1, 1, 1, 1, 0, 0}, {4, 1, 1, 2, 2, 2, 2, 0, 0}});
  // No row had an area or a length, so the minimum keeps its starting value while the maximum
  // stays 0. A reader of these fields must expect a minimum above the maximum for a layer of
  // points.
  EXPECT_EQ(points.min_area, DBL_MAX);
  EXPECT_EQ(points.min_length, DBL_MAX);
  EXPECT_EQ(points.max_area, 0);
  EXPECT_EQ(points.max_length, 0);
  EXPECT_EQ(points.min_row_id, 3);
  // With no rows at all the starting extremes are replaced by 0. A zero extent alone therefore
  // doesn't tell an empty layer from a point at the origin; total_count does.
  const DB_LAYER_STATS none = run({});
  EXPECT_EQ(none.min_row_id, 0);
  EXPECT_EQ(none.min_points, 0);
  EXPECT_EQ(none.xmin, 0);
  EXPECT_EQ(none.ymax, 0);
  EXPECT_EQ(none.min_area, 0);
  EXPECT_EQ(none.min_length, 0);
  EXPECT_EQ(none.avg_points, 0);
  EXPECT_EQ(none.layer_id, 12);
  EXPECT_EQ(none.total_count, 0);
  EXPECT_EQ(none.max_row_id, 0);
  EXPECT_EQ(none.max_area, 0);
  EXPECT_EQ(none.max_length, 0);
  // An unknown entity alone still counts as a feature with its id.
  const DB_LAYER_STATS odd = run({{7, 300, 5, 1, 1, 1, 1, 1, 1}});
  EXPECT_EQ(odd.total_count, 1);
  EXPECT_EQ(odd.min_row_id, 7);
  // The row was counted, so the clearing for an empty layer doesn't apply, yet its 5 points were
  // ignored. The minimum is left at its start and the average is 0 / 1.
  EXPECT_EQ(odd.min_points, INT32_MAX);
  EXPECT_EQ(odd.avg_points, 0);
}

TEST(OraLayerStatsTest, WholeLayerSelect) {
  QO_LAYER l{};
  l.layer_id = 12;
  vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"GIS");
  vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  std::u16string sql;
  l.eflags = 0x10000000;
  // The binary kind reads the feature table, named F plus the layer id. It has its own fid column,
  // so the row id column may be passed empty.
  ASSERT_EQ(db_layer_stats_sql(l, u"", &sql), 0);
  EXPECT_EQ(vyr::core::narrow(sql),
            "SELECT  SHAPE.fid, SHAPE.entity, SHAPE.numofpts, SHAPE.eminx, SHAPE.eminy, SHAPE.emaxx, SHAPE.emaxy, "
            "SHAPE.area, SHAPE.len  FROM GIS.F12 SHAPE");
  const std::string binary = vyr::core::narrow(sql);
  l.eflags = 0x4000000;
  // The ST_Geometry kind reads the business table, so it needs the name of the row id column. It
  // also filters out nil shapes, which the binary statement leaves in.
  ASSERT_EQ(db_layer_stats_sql(l, u"OBJECTID", &sql), 0);
  EXPECT_EQ(vyr::core::narrow(sql),
            "SELECT  ROADS.OBJECTID, ROADS.SHAPE.entity, ROADS.SHAPE.numpts, ROADS.SHAPE.minx, ROADS.SHAPE.miny, "
            "ROADS.SHAPE.maxx, ROADS.SHAPE.maxy, ROADS.SHAPE.area, ROADS.SHAPE.len  FROM GIS.ROADS ROADS where  "
            "ROADS.SHAPE.entity != 0");
  // Copied out because the calls that follow use the same output string again.
  const std::string st = vyr::core::narrow(sql);
  // The column name goes into the statement as plain text, where a semicolon would end it, so such
  // a name is refused.
  EXPECT_EQ(db_layer_stats_sql(l, u"OBJ;ECTID", &sql), QO_INVALID_NAME);
  l.eflags = 0x8000000;
  // There is no statement for this storage kind, and the caller gets an error instead of an empty
  // text.
  EXPECT_EQ(db_layer_stats_sql(l, u"", &sql), QO_UNSUPPORTED_STORAGE);
  // The statements are not sent here: the grammar reads them directly.
  std::string why;
  EXPECT_TRUE(vyr::ora::testing::oracle_grammar_accepts(binary + "\n" + st + "\n", &why)) << why;
}

}  // namespace

#include "../statement/ora_test_instance.h"

namespace {

using namespace vyr::ora;

// Adds an instance and a described layer to the statement tests, which the builder for restricted
// statements takes as arguments. The layer starts as a binary kind; the derived fixture overrides
// the flags on a copy.
class OraLayerStatsSqlTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    l.layer_id = 12;
    l.eflags = 0x1000000;
    vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  }
  QO_LAYER l{};
};

// Restricted to a query and a log file: the log file's ids first as LF_ (bound by data
// id in a shared table), the feature table, the business table joined for the query's
// condition, which stays in its parentheses; a condition that could close them is
// refused.
TEST_F(OraLayerStatsSqlTest, AQueryAndALogFile) {
  const VYRWCHAR* names[] = {u"ROADS"};
  DB_QUERYINFO q{};
  q.table_count = 1;
  q.tables = names;
  // The condition may come with its leading keyword. The expected text shows it removed, leaving
  // (CODE = 3).
  q.where = u"where CODE = 3";
  DB_LOGFILE_INFO log{};
  log.flags = DB_LOG_LAYER;
  log.data_id = 55;
  vyr::core::wcopy(log.name, DB_LOG_NAME_LEN, u"GIS.SEL");
  std::u16string sql;
  // Tells the caller whether the text holds :lf_data_id and so has to be given the log file's data
  // id before it runs.
  bool bind = false;
  ASSERT_EQ(S_layer_stats_build_sql(&inst, l, &q, &log, &sql, &bind), 0);
  EXPECT_TRUE(bind);
  const std::string s = vyr::core::narrow(sql);
  // Compared from FROM onwards, since the hint and the columns before it are checked separately.
  // LF_ has to stand first because the ORDERED hint makes Oracle join in the order of the FROM
  // list.
  EXPECT_EQ(s.substr(s.find(" FROM ")),
            " FROM (SELECT DISTINCT vyr_row_id FROM GIS.vyr_logfile_data  WHERE GIS.vyr_logfile_data.logfile_data_id = "
            ":lf_data_id) LF_, GIS.F12 SHAPE, GIS.ROADS where (CODE = 3) and  LF_.vyr_row_id = SHAPE.fid  and  "
            "SHAPE.fid = GIS.ROADS.SHAPE");
  EXPECT_EQ(s.rfind("SELECT /*+ ORDERED INDEX(", 0), 0u) << s;
  std::string why;
  EXPECT_TRUE(vyr::ora::testing::oracle_grammar_accepts(s + "\n", &why)) << why;
  // The parentheses balance overall, but inside the wrapper the text would read (CODE = 3) OR (1 =
  // 1) and so on. The joins would then restrict only the second half.
  q.where = u"CODE = 3) OR (1 = 1";
  EXPECT_NE(S_layer_stats_build_sql(&inst, l, &q, &log, &sql, &bind), 0);
  // Cleared so that the table name is the sole reason left for the error.
  q.where = nullptr;
  const VYRWCHAR* bad[] = {u"ROADS; DROP TABLE X"};
  q.tables = bad;
  EXPECT_EQ(S_layer_stats_build_sql(&inst, l, &q, nullptr, &sql, &bind), QO_INVALID_NAME);
}

}  // namespace

#include "vyr/backend/layers.h"
#include "vyr/common/layer_cache.h"
#include "logfile/ora_log.h"
#include "stream/ora_versioned_read.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace {

using namespace vyr::ora;

// Builds the derived table for a version's rows, with the alias taken from the state's entry at
// the given index and a flag telling the caller to bind the lineage. A different table, another
// index or a null layer is refused, so a wrong argument shows up as a failed export.
int32_t stats_versioned_table(DB_INSTANCE*, const DB_STATE_SELECT* select, const QO_LAYER* layer,
                              const VYRWCHAR* table, int32_t index, vyr::ora::OraGridJoin*, std::u16string* text,
                              int32_t* binds, bool) {
  if (std::u16string(table) != u"GIS.ROADS" || index != 0 || !layer) return QO_INVALID_PARAM_VALUE;
  *text = u"(SELECT * FROM GIS.ROADS WHERE :source_lineage_name > 0 AND :source_state_id > 0) " +
          std::u16string(select->tables[index].alias);
  *binds = vyr::ora::kBindSourceLineage;
  return 0;
}

// The statistics of a version's rows and of an ST_Geometry layer under a query or a log
// file: the layer's table read through the state's derived table, its alias standing for
// the table in the condition and the joins, the lineage bound by name; an ST_Geometry
// layer's ids are its registration's row ids and its nil shapes are left out.
class OraLayerStatsExportTest : public OraLayerStatsSqlTest {
 protected:
  void SetUp() override {
    OraLayerStatsSqlTest::SetUp();
    inst.common.backend = services();
    // A constant stamp, so nothing suggests that the layer has changed since it was cached.
    inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
    inst.common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR* table, DB_REGINFO* out) {
      // The cast makes both returns of the lambda an int, as its deduced return type requires.
      if (std::u16string(table) != u"GIS.ROADS") return int(QO_TABLE_NOREGISTERED);
      *out = DB_REGINFO{};
      vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
      return 0;
    };
    inst.versioned_table_sql = &stats_versioned_table;
    // The cache is set up on the instance once the hooks are in place, and TearDown frees it
    // before the base class takes the instance down.
    ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  }
  void TearDown() override {
    db_layer_cache_free(&inst);
    OraLayerStatsSqlTest::TearDown();
  }
  // Swaps the cached entry of layer 12 for one with the given storage flags, which lets one test
  // run the same layer as two storage kinds. The old entry is removed first because the new one is
  // stored with the add option.
  void cache(int32_t eflags) {
    db_layer_cache_remove(&inst, 12);
    QO_LAYER row = l;
    row.eflags = eflags;
    // A failed ASSERT in a helper leaves just the helper, so the test itself would run on.
    ASSERT_EQ(db_coordref_create_with_text(&row.coordref, 1024), 0);
    QO_LAYER* cached = nullptr;
    ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &row, &cached, LAYER_STORE_ADD), 0);
    db_coordref_free_with_text(row.coordref);
  }
};

TEST_F(OraLayerStatsExportTest, AVersionsRowsAndAnStGeometryLayersRestrictedRows) {
  // Has to match, letter for letter, what stats_versioned_table writes for the alias V__4.
  const std::string derived =
      "(SELECT * FROM GIS.ROADS WHERE :source_lineage_name > 0 AND :source_state_id > 0) V__4";
  const std::string lineage = ":source_lineage_name 6/22=5; :source_state_id 6/22=9";
  const VYRWCHAR* own[1] = {u"GIS.ROADS"};
  DB_QUERYINFO q{};
  // The condition names the table with its owner. In a version's statement that prefix must turn
  // into the alias, giving V__4.CODE, because the derived table hides the original name.
  q.table_count = 1, q.tables = own, q.where = u"GIS.ROADS.CODE = 3";
  DB_STATE_SELECT_TABLE entry{};
  entry.registration_id = 4;
  vyr::core::wcopy(entry.alias, DB_STATE_SELECT_ALIAS_LEN, u"V__4");
  DB_STATE_SELECT state{};
  state.filter_type = 2;
  state.state_id = 9;
  state.lineage_name = 5;
  state.table_count = 1;
  state.tables = &entry;
  DB_LOGFILE_INFO log{};
  log.flags = DB_LOG_ROWID;
  log.data_id = 55;
  vyr::core::wcopy(log.name, DB_LOG_NAME_LEN, u"GIS.SEL");
  vyr::core::wcopy(log.table_name, DB_LOG_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(log.reginfo.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  // The hint is taken from the function that makes it, so the test fixes its place in the
  // statement and not its wording.
  const std::string hint = vyr::core::narrow(vyr::ora::db_log_get_index_hint(&inst, log).c_str());
  // Starts at the dot because the case text puts the first alias in front of it.
  const std::string st_columns =
      ".OBJECTID, V__4.SHAPE.entity, V__4.SHAPE.numpts, V__4.SHAPE.minx, V__4.SHAPE.miny, V__4.SHAPE.maxx, "
      "V__4.SHAPE.maxy, V__4.SHAPE.area, V__4.SHAPE.len  FROM ";
  struct Case {
    const char* what;
    int32_t eflags;
    // Choose whether the call gets the state and the log file. No case sets both.
    bool versioned, with_log;
    std::string sql, binds;
    const VYRWCHAR* log_table = u"ROADS";
  } cases[] = {
      {"a binary layer's version", 0x1000000, true, false,
       "SELECT  SHAPE.fid, SHAPE.entity, SHAPE.numofpts, SHAPE.eminx, SHAPE.eminy, SHAPE.emaxx, SHAPE.emaxy, "
       "SHAPE.area, SHAPE.len  FROM " +
           derived + ", GIS.F12 SHAPE where (V__4.CODE = 3) and  SHAPE.fid = V__4.SHAPE",
       lineage},
      {"an ST_Geometry layer's version", 0x4000000, true, false,
       "SELECT  V__4" + st_columns + derived + " where (V__4.CODE = 3) and  V__4.SHAPE.entity != 0", lineage},
      {"an ST_Geometry layer's log file under a condition", 0x4000000, false, true,
       "SELECT /*+ ORDERED " + hint +
           " */ ROADS.OBJECTID, ROADS.SHAPE.entity, ROADS.SHAPE.numpts, ROADS.SHAPE.minx, ROADS.SHAPE.miny, "
           "ROADS.SHAPE.maxx, ROADS.SHAPE.maxy, ROADS.SHAPE.area, ROADS.SHAPE.len  FROM (SELECT DISTINCT vyr_row_id "
           "FROM GIS.vyr_logfile_data  WHERE GIS.vyr_logfile_data.logfile_data_id = :lf_data_id) LF_, GIS.ROADS "
           "ROADS where (CODE = 3) and  ( LF_.vyr_row_id = ROADS.OBJECTID )  and  ROADS.SHAPE.entity != 0",
       ":lf_data_id 3/4=55"},
      // The log file names the table with its owner, as a log file read back keeps it:
      // the business table is aliased, so its rows are named by the alias.
      {"an ST_Geometry layer's log file of its owner's table", 0x4000000, false, true,
       "SELECT /*+ ORDERED " + hint +
           " */ ROADS.OBJECTID, ROADS.SHAPE.entity, ROADS.SHAPE.numpts, ROADS.SHAPE.minx, ROADS.SHAPE.miny, "
           "ROADS.SHAPE.maxx, ROADS.SHAPE.maxy, ROADS.SHAPE.area, ROADS.SHAPE.len  FROM (SELECT DISTINCT vyr_row_id "
           "FROM GIS.vyr_logfile_data  WHERE GIS.vyr_logfile_data.logfile_data_id = :lf_data_id) LF_, GIS.ROADS "
           "ROADS where (CODE = 3) and  ( LF_.vyr_row_id = ROADS.OBJECTID )  and  ROADS.SHAPE.entity != 0",
       ":lf_data_id 3/4=55", u"GIS.ROADS"},
  };
  std::string sent;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vyr::core::wcopy(log.table_name, DB_LOG_TABLE_LEN, c.log_table);
    cache(c.eflags);
    // Without a version the condition is passed unqualified and must come through unchanged.
    q.where = c.versioned ? u"GIS.ROADS.CODE = 3" : u"CODE = 3";
    script.expect(c.sql.c_str());
    script.binds({c.binds});
    // The higher id comes first, so a minimum simply taken from the first row would be wrong. The
    // point in the second row supplies the xmin of -2.
    script.row({"7", "8", "5", "0", "0", "10", "10", "100", "40"});
    script.row({"3", "1", "1", "-2", "4", "-2", "4", "0", "0"});
    // Gathers the texts so that the grammar check can read them in one go after the loop.
    sent += c.sql + "\n";
    DB_LAYER_STATS s{};
    ASSERT_EQ(DB_layer_get_stats_by_logfile(&inst, 12, &q, c.versioned ? &state : nullptr, c.with_log ? &log : nullptr,
                                            &s),
              0)
        << vyr::core::narrow(inst.common.xerr.message) << script.faults();
    EXPECT_EQ(s.total_count, 2);
    EXPECT_EQ(s.polygon_count, 1);
    EXPECT_EQ(s.point_count, 1);
    EXPECT_EQ(s.min_row_id, 3);
    EXPECT_EQ(s.max_row_id, 7);
    EXPECT_EQ(s.xmin, -2);
    EXPECT_EQ(script.faults(), "") << script.params_log();
    script.reset();
  }
  std::string why;
  EXPECT_TRUE(vyr::ora::testing::oracle_grammar_accepts(sent, &why)) << why;

  // A failed fetch is -51.
  cache(0x1000000);
  // The loop ended on an unqualified condition and an ST_Geometry layer, so both are set back to
  // what the first case's statement expects.
  q.where = u"GIS.ROADS.CODE = 3";
  script.expect(cases[0].sql.c_str());
  script.fail(1555, "ORA-01555: snapshot too old");
  DB_LAYER_STATS s{};
  EXPECT_EQ(DB_layer_get_stats_by_logfile(&inst, 12, &q, &state, nullptr, &s), QO_DB_IO_ERROR);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
