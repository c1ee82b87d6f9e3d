// Envelopes of a layer over the scripted Oracle client: the aggregate's text for the
// whole layer, a query's tables and condition, ST_Geometry bounds, the grid index's
// levels, feature ids in batches of 150, and the refusals made before anything is sent.
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "logfile/ora_log.h"
#include "stream/ora_stream.h"
#include "stream/ora_versioned_read.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"

namespace ora_layer_envelope_test {

using vyr::ora::testing::OraInstanceTest;

// The six aggregates in the order the results are read: the first four fill env as min x, min y,
// max x, max y, the last two are the z range. SHAPE before the dots is the alias of the feature
// table GIS.F7, not the spatial column, so the FROM texts that follow must give the table that
// alias.
const std::string kBinarySelect =
    "SELECT MIN(SHAPE.eminx), MIN(SHAPE.eminy), MAX(SHAPE.emaxx), MAX(SHAPE.emaxy), MIN(SHAPE.eminz), "
    "MAX(SHAPE.emaxz) FROM ";

// Fixture for layer 7 on GIS.PARCELS with the spatial column SHAPE. The layer record is handed to
// the calls directly, so no layer cache is set up. A test sets eflags to choose the storage kind,
// queues the expected statements with their binds and rows, makes the call and compares the
// envelope.
class OraLayerEnvelopeTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    ASSERT_EQ(db_coordref_create_with_text(&layer.coordref, 64), 0);
    // Origins of 0 and units of 1 make system units equal to coordinates, so the integer envelopes
    // of the id lists can be compared with the same plain numbers the scripted rows give.
    ASSERT_EQ(KxCoordRefSetOriginsUnits(layer.coordref, 0, 0, 1, 0, 1, 0, 1), 0);
    layer.layer_id = 7;
    layer.eflags = 0x1000000;
    vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  }
  void TearDown() override {
    db_coordref_free_with_text(layer.coordref);
    OraInstanceTest::TearDown();
  }
  // Closes one step. The faults have to be read before reset clears the script; the reset also
  // sets the counts back, so a later count of executes starts from here.
  void next() {
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  QO_LAYER layer{};
};

TEST_F(OraLayerEnvelopeTest, TheAggregateOverTheLayersTablesAndCondition) {
  const VYRWCHAR* own[1] = {u"PARCELS"};
  const VYRWCHAR* two[2] = {u"GIS.PARCELS", u"GIS.OWNERS"};
  struct Case {
    int32_t eflags;
    int32_t table_count;
    // For a feature-table layer, its own table goes last in FROM, after the feature table: in the
    // third case it is given first and still follows GIS.OWNERS and GIS.F7.
    const VYRWCHAR* const* tables;
    // May begin with the word where or not. Either way the condition lands in its own parentheses,
    // so an OR inside it can't take in the join and the entity test that follow.
    const VYRWCHAR* where;
    std::string sql;
  } cases[] = {
      // The whole layer: the feature table alone, its live rows.
      {0x1000000, 0, nullptr, nullptr, kBinarySelect + "GIS.F7 SHAPE where SHAPE.entity != 0"},
      // Naming the layer's table joins it by the feature id.
      {0x1000000, 1, own, nullptr,
       kBinarySelect + "GIS.F7 SHAPE, GIS.PARCELS where SHAPE.fid = GIS.PARCELS.SHAPE and SHAPE.entity != 0"},
      {0x10000000, 2, two, u"where GIS.OWNERS.ID = GIS.PARCELS.OWNER_ID",
       kBinarySelect +
           "GIS.OWNERS, GIS.F7 SHAPE, GIS.PARCELS  where (GIS.OWNERS.ID = GIS.PARCELS.OWNER_ID) and SHAPE.fid = "
           "GIS.PARCELS.SHAPE and SHAPE.entity != 0"},
      // ST_Geometry keeps its bounds in the column; the layer's table is read as a.
      {0x4000000, 1, own, u"GIS.PARCELS.AREA > 10",
       "SELECT MIN(a.SHAPE.minx), MIN(a.SHAPE.miny), MAX(a.SHAPE.maxx), MAX(a.SHAPE.maxy), MIN(a.SHAPE.minz), "
       "MAX(a.SHAPE.maxz) FROM GIS.PARCELS a  where (a.AREA > 10) and a.SHAPE.entity != 0"},
  };
  for (const Case& c : cases) {
    layer.eflags = c.eflags;
    script.expect(c.sql.c_str());
    script.row({"1.5", "2", "30", "40", "-1", "5"});
    DB_QUERYINFO q{};
    q.table_count = c.table_count, q.tables = c.tables, q.where = c.where;
    double env[4] = {}, zmin = 9, zmax = 9;
    // Without tables the query pointer itself is null, which asks for the whole layer. The z
    // outputs start at 9, so the -1 and 5 checked below can't be left over from before.
    ASSERT_EQ(DB_layer_calculate_envelope(&inst, &layer, c.tables ? &q : nullptr, nullptr, 0, env, &zmin, &zmax), 0)
        << c.sql;
    EXPECT_EQ(env[0], 1.5);
    EXPECT_EQ(env[3], 40);
    EXPECT_EQ(zmin, -1);
    EXPECT_EQ(zmax, 5);
    next();
  }
  // No row: the empty envelope, and 0.
  layer.eflags = 0x1000000;
  script.expect((kBinarySelect + "GIS.F7 SHAPE where SHAPE.entity != 0").c_str());
  // Aggregates without GROUP BY return one row of NULLs when nothing matches, so emptiness shows
  // in the values and not as a missing row.
  script.row({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
  double env[4] = {};
  ASSERT_EQ(DB_layer_calculate_envelope(&inst, &layer, nullptr, nullptr, 0, env, nullptr, nullptr), 0);
  EXPECT_EQ(env[0], DB_ENVELOPE_EMPTY_MIN);
  EXPECT_EQ(env[2], DB_ENVELOPE_EMPTY_MAX);
  next();
  // A failure is the instance's DBMS error.
  script.expect((kBinarySelect + "GIS.F7 SHAPE where SHAPE.entity != 0").c_str());
  script.fail(942, "ORA-00942: table or view does not exist");
  // 942 has an answer of its own, QO_TABLE_NOEXIST, while the raw number stays in xerr for the
  // caller.
  EXPECT_EQ(DB_layer_calculate_envelope(&inst, &layer, nullptr, nullptr, 0, env, nullptr, nullptr), QO_TABLE_NOEXIST);
  EXPECT_EQ(inst.common.xerr.dbms_code, 942);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraLayerEnvelopeTest, TheGridIndexLevelsReadNoShape) {
  // Two non-zero sizes give two statements, one a level. A cell number times the size is the
  // cell's lower edge and the next cell's is its upper one, so a maximum counts as (cell + 1) *
  // size.
  layer.gsize1 = 100, layer.gsize2 = 1000;
  const std::string head = "SELECT /*+ INDEX(S7 S7_IX1) */  MIN(GX),MIN(GY),MAX(GX),MAX(GY) FROM GIS.S7 WHERE ";
  script.expect((head + "gx < 16777216").c_str());
  // Level 1 has cells of 100: x runs from 2 * 100 = 200 to (4 + 1) * 100 = 500, y from 3 * 100 =
  // 300 to (9 + 1) * 100 = 1000.
  script.row({"2", "3", "4", "9"});
  // Level 2's cells are masked to the level: 0x1000005 is cell 5.
  script.expect((head + "gx >= 16777216 and gx < 33554432").c_str());
  // Less 16777216, the cells are x 5 to 6 and y 1 to 2, of size 1000: 5000 to 7000 and 1000 to
  // 3000. Joined with level 1 that is 200, 300, 7000, 3000. Without the mask the coordinates would
  // run into the billions.
  script.row({"16777221", "16777217", "16777222", "16777218"});
  double env[4] = {};
  ASSERT_EQ(DB_layer_calculate_envelope(&inst, &layer, nullptr, nullptr, 1, env, nullptr, nullptr), 0);
  EXPECT_EQ(env[0], 200);
  EXPECT_EQ(env[1], 300);
  EXPECT_EQ(env[2], 7000);
  EXPECT_EQ(env[3], 3000);
  next();
  // A layer without grid index: the empty envelope, nothing read.
  layer.eflags |= 0x40000000;
  ASSERT_EQ(DB_layer_calculate_envelope(&inst, &layer, nullptr, nullptr, 1, env, nullptr, nullptr), 0);
  EXPECT_EQ(env[0], DB_ENVELOPE_EMPTY_MIN);
  EXPECT_EQ(script.counts().executes, 0);
  EXPECT_EQ(script.faults(), "");
}

// An ST_Geometry layer's grid index is the column's own index table, named by the type's
// catalogue; a column without one has the empty envelope.
TEST_F(OraLayerEnvelopeTest, AnStGeometryLayersGridIndexIsItsColumnsIndexTable) {
  layer.eflags = 0x4000000;
  layer.gsize1 = 100;
  inst.st_release_read = 1;
  inst.st_owner = u"VYR";
  // The first step finds the column's geom_id, whose value names the index table: 3 gives
  // GIS.S3_IDX$. No such row means no index.
  const char* geom_id = "SELECT geom_id FROM VYR.st_geometry_columns WHERE owner = :owner_name AND table_name = :table_name";
  script.expect(geom_id);
  // Type 1 strings carry no terminator, so their sizes are two bytes a character: GIS is 6,
  // PARCELS is 14.
  script.binds({":owner_name 1/6=GIS", ":table_name 1/14=PARCELS"});
  script.row({"3"});
  script.describe_object("GIS.S3_IDX$", OCI_PTYPE_TABLE, 77);
  script.expect("SELECT MIN(GX),MIN(GY),MAX(GX),MAX(GY) FROM GIS.S3_IDX$ WHERE gx < 16777216");
  script.row({"2", "3", "4", "9"});
  // The grid holds no heights, so the z outputs must go from 7 to 0. The cells are those of level
  // 1 in the test above and give the same 200, 300, 500, 1000.
  double env[4] = {}, zmin = 7, zmax = 7;
  ASSERT_EQ(DB_layer_calculate_envelope(&inst, &layer, nullptr, nullptr, 1, env, &zmin, &zmax), 0);
  EXPECT_EQ((std::vector<double>{env[0], env[1], env[2], env[3], zmin, zmax}),
            (std::vector<double>{200, 300, 500, 1000, 0, 0}));
  next();
  // Not listed: no index, the empty envelope, and 0.
  script.expect(geom_id);
  script.binds({":owner_name 1/6=GIS", ":table_name 1/14=PARCELS"});
  // A column and no row: the lookup succeeds and finds nothing, which is not an error.
  script.column("GEOM_ID", SQLT_NUM, 22);
  ASSERT_EQ(DB_layer_calculate_envelope(&inst, &layer, nullptr, nullptr, 1, env, nullptr, nullptr), 0);
  EXPECT_EQ(env[0], DB_ENVELOPE_EMPTY_MIN);
  EXPECT_EQ(env[2], DB_ENVELOPE_EMPTY_MAX);
  EXPECT_EQ(script.counts().executes, 1);
  EXPECT_EQ(script.faults(), "");
}

// An SDO_GEOMETRY layer's envelope is the DBMS's extent of the values the query's
// condition selects, with the z range where the values have heights.
TEST_F(OraLayerEnvelopeTest, SdoGeometryLayerFromTheDbmsExtent) {
  layer.eflags = 0x8000000;
  inst.dbms_release = 19;
  const VYRWCHAR* own[1] = {u"PARCELS"};
  DB_QUERYINFO q{};
  q.table_count = 1, q.tables = own, q.where = u"where kind = 'A'";
  script.expect("SELECT SDO_AGGR_MBR(SHAPE) FROM GIS.PARCELS where ( kind = 'A' )");
  // Column 1 is fetched as type 108, Oracle's code for a named object type, with size 0: the value
  // comes as an object and not as text.
  script.defines({"1 108/0"});
  // A rectangle given by two corners in three dimensions, (1, 2, -3) and (30, 40, 9). The third
  // ordinate of each corner is the height, which gives z from -3 to 9.
  script.row({"3003, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 3), MDSYS.SDO_ORDINATE_ARRAY(1, 2, -3, 30, 40, 9)"});
  double env[4] = {}, zmin = 0, zmax = 0;
  ASSERT_EQ(DB_layer_calculate_envelope(&inst, &layer, &q, nullptr, 0, env, &zmin, &zmax), 0);
  EXPECT_EQ((std::vector<double>{env[0], env[1], env[2], env[3], zmin, zmax}), (std::vector<double>{1, 2, 30, 40, -3, 9}));
  // No values: the envelope and the z range stay empty, no z output asked for.
  script.expect("SELECT SDO_AGGR_MBR(SHAPE) FROM GIS.PARCELS ");
  script.defines({"1 108/0"});
  // For this aggregate error 13050 stands for an extent of no values, so the answer is 0 with an
  // empty envelope, not a DBMS error.
  script.fail(13050, "unable to construct spatial object");
  ASSERT_EQ(DB_layer_calculate_envelope(&inst, &layer, nullptr, nullptr, 0, env, nullptr, nullptr), 0);
  EXPECT_EQ(env[0], DB_ENVELOPE_EMPTY_MIN);
  EXPECT_EQ(env[2], DB_ENVELOPE_EMPTY_MAX);
  // A condition that would end the statement is refused before anything is sent.
  q.where = u"1 = 1; DROP TABLE x";
  EXPECT_EQ(DB_layer_calculate_envelope(&inst, &layer, &q, nullptr, 0, env, nullptr, nullptr), QO_INVALID_PARAM_VALUE);
  // Both earlier statements count, the one that failed too, and the refused condition adds none.
  // There is no next() in between, as that would set the count back to 0.
  EXPECT_EQ(script.counts().executes, 2);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraLayerEnvelopeTest, RefusalsBeforeAnythingIsSent) {
  double env[4] = {};
  // With no storage bit set the code can't tell where the bounds are kept, and it answers so
  // without a statement.
  layer.eflags = 0;
  EXPECT_EQ(DB_layer_calculate_envelope(&inst, &layer, nullptr, nullptr, 0, env, nullptr, nullptr),
            QO_UNSUPPORTED_STORAGE);
  layer.eflags = 0x1000000;
  // A versioned read without the versioning code's generator.
  const VYRWCHAR* own[1] = {u"PARCELS"};
  DB_QUERYINFO q{};
  q.table_count = 1, q.tables = own;
  DB_STATE_SELECT_TABLE entry{};
  entry.registration_id = 12;
  DB_STATE_SELECT versioned{};
  // Kind 2 together with a registered table makes this a versioned read. It is refused rather than
  // run on the plain tables, whose rows needn't be those of the version asked for.
  versioned.filter_type = 2;
  versioned.table_count = 1;
  versioned.tables = &entry;
  EXPECT_EQ(DB_layer_calculate_envelope(&inst, &layer, &q, &versioned, 0, env, nullptr, nullptr),
            QO_OPERATION_NOT_AVAILABLE);
  q.table_count = 1, q.tables = own, q.where = u"1 = 1) OR (1 = 1";
  // Wrapped, the text would begin (1 = 1) OR (1 = 1): its first bracket closes the wrapper, and
  // the OR lets in rows that the join and the entity test should cut off. Opening and closing
  // brackets are equal in number here, so a count alone wouldn't show it; what shows it is the
  // depth falling below zero.
  EXPECT_EQ(DB_layer_calculate_envelope(&inst, &layer, &q, nullptr, 0, env, nullptr, nullptr), QO_SQL_SYNTAX_ERROR);
  EXPECT_EQ(script.counts().executes, 0);
  EXPECT_EQ(script.faults(), "");
}

// A version's rows: the layer's table read through the state's derived table, its alias
// standing for the table in the condition, the feature join and a log file's match, the
// lineage bound by name; a select of the versioned kind naming no versioned table, or a
// kind below it, reads the tables as they are.
int32_t envelope_versioned_table(DB_INSTANCE*, const DB_STATE_SELECT* select, const QO_LAYER* layer,
                                 const VYRWCHAR* table, int32_t index, vyr::ora::OraGridJoin*, std::u16string* text,
                                 int32_t* binds, bool) {
  // Other arguments make the read fail, so the tests using this generator also check that the
  // caller passes the qualified table name, index 0 and a layer.
  if (std::u16string(table) != u"GIS.PARCELS" || index != 0 || !layer) return QO_INVALID_PARAM_VALUE;
  *text = u"(SELECT * FROM GIS.PARCELS WHERE :source_lineage_name > 0 AND :source_state_id > 0) " +
          std::u16string(select->tables[index].alias);
  *binds = vyr::ora::kBindSourceLineage;
  // The text ends with the alias, by which the caller then names the table's columns, and the flag
  // in binds tells it that the lineage name and the state id in the text still need their values.
  return 0;
}

TEST_F(OraLayerEnvelopeTest, AVersionsRowsAreReadThroughTheStatesDerivedTable) {
  inst.versioned_table_sql = &envelope_versioned_table;
  const std::string derived = "(SELECT * FROM GIS.PARCELS WHERE :source_lineage_name > 0 AND :source_state_id > 0) V__12";
  const VYRWCHAR* own[1] = {u"GIS.PARCELS"};
  DB_QUERYINFO q{};
  q.table_count = 1, q.tables = own, q.where = u"GIS.PARCELS.AREA > 10";
  DB_STATE_SELECT_TABLE entry{};
  entry.registration_id = 12;
  vyr::core::wcopy(entry.alias, DB_STATE_SELECT_ALIAS_LEN, u"V__12");
  DB_STATE_SELECT state{};
  state.filter_type = 2;
  state.state_id = 9;
  state.lineage_name = 5;
  state.table_count = 1;
  state.tables = &entry;
  // The lineage name and the state id are bound as 22-byte Oracle numbers. The expected string
  // holds several binds, parted by semicolons.
  const std::string lineage = ":source_lineage_name 6/22=5; :source_state_id 6/22=9";
  DB_LOGFILE_INFO log{};
  log.flags = DB_LOG_ROWID;
  log.data_id = 55;
  vyr::core::wcopy(log.name, DB_LOG_NAME_LEN, u"GIS.SEL");
  vyr::core::wcopy(log.table_name, DB_LOG_TABLE_LEN, u"GIS.PARCELS");
  // The log's own registration gives the row-id column, so the match reads LF_.vyr_row_id =
  // V__12.OBJECTID; this test sets no registration hook.
  vyr::core::wcopy(log.reginfo.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  // The hint is taken from the code that makes it, so the tests check that it stands in the
  // statement, not how it is worded.
  const std::string hint = vyr::core::narrow(vyr::ora::db_log_get_index_hint(&inst, log).c_str());
  const std::string st_select =
      "SELECT MIN(V__12.SHAPE.minx), MIN(V__12.SHAPE.miny), MAX(V__12.SHAPE.maxx), MAX(V__12.SHAPE.maxy), "
      "MIN(V__12.SHAPE.minz), MAX(V__12.SHAPE.maxz) FROM ";
  struct Case {
    const char* what;
    int32_t eflags;
    int32_t filter_type;
    bool registered, with_log;
    std::string sql, binds;
  } cases[] = {
      {"a binary layer", 0x1000000, 2, true, false,
       kBinarySelect + derived + ", GIS.F7 SHAPE  where (V__12.AREA > 10) and SHAPE.fid = V__12.SHAPE and "
                                 "SHAPE.entity != 0",
       lineage},
      {"an ST_Geometry layer", 0x4000000, 2, true, false,
       st_select + derived + "  where (V__12.AREA > 10) and V__12.SHAPE.entity != 0", lineage},
      {"a binary layer's log file", 0x1000000, 2, true, true,
       "SELECT /*+ ORDERED " + hint +
           " */ MIN(SHAPE.eminx), MIN(SHAPE.eminy), MAX(SHAPE.emaxx), MAX(SHAPE.emaxy), MIN(SHAPE.eminz), "
           "MAX(SHAPE.emaxz) FROM (SELECT DISTINCT vyr_row_id FROM GIS.vyr_logfile_data  WHERE "
           "GIS.vyr_logfile_data.logfile_data_id = :lf_data_id) LF_, " +
           derived +
           ", GIS.F7 SHAPE  where (V__12.AREA > 10) and  ( LF_.vyr_row_id = V__12.OBJECTID )  and SHAPE.fid = "
           "V__12.SHAPE and SHAPE.entity != 0",
       lineage + "; :lf_data_id 3/4=55"},
      {"no versioned table named", 0x1000000, 2, false, false,
       kBinarySelect + "GIS.F7 SHAPE, GIS.PARCELS  where (GIS.PARCELS.AREA > 10) and SHAPE.fid = GIS.PARCELS.SHAPE and "
                       "SHAPE.entity != 0",
       ""},
      {"a kind that is no versioned read", 0x1000000, 1, true, false,
       kBinarySelect + "GIS.F7 SHAPE, GIS.PARCELS  where (GIS.PARCELS.AREA > 10) and SHAPE.fid = GIS.PARCELS.SHAPE and "
                       "SHAPE.entity != 0",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    layer.eflags = c.eflags;
    state.filter_type = c.filter_type;
    // The derived table needs both kind 2 and an id that isn't 0. The last two cases break one
    // condition each and read GIS.PARCELS as it is, with nothing to bind.
    entry.registration_id = c.registered ? 12 : 0;
    script.expect(c.sql.c_str());
    if (!c.binds.empty()) script.binds({c.binds});
    script.row({"1.5", "2", "30", "40", "-1", "5"});
    double env[4] = {}, zmin = 0, zmax = 0;
    const int rc = c.with_log ? DB_envelope_get_by_logfile(&inst, &layer, &log, &q, &state, env, &zmin, &zmax)
                              : DB_layer_calculate_envelope(&inst, &layer, &q, &state, 0, env, &zmin, &zmax);
    ASSERT_EQ(rc, 0) << vyr::core::narrow(inst.common.xerr.message);
    EXPECT_EQ((std::vector<double>{env[0], env[1], env[2], env[3], zmin, zmax}),
              (std::vector<double>{1.5, 2, 30, 40, -1, 5}));
    next();
  }
  // The grid index holds every version's shapes: a versioned read takes the state's rows.
  layer.eflags = 0x1000000;
  // The loop ended on the kind 1 case, so the state has to be made versioned again before the
  // derived table can be expected.
  state.filter_type = 2;
  entry.registration_id = 12;
  // The call below sets the grid flag, yet the first case's statement is expected: cells of shapes
  // the state doesn't see could make the envelope too wide.
  script.expect(cases[0].sql.c_str());
  script.binds({lineage});
  script.row({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
  double env[4] = {};
  ASSERT_EQ(DB_layer_calculate_envelope(&inst, &layer, &q, &state, 1, env, nullptr, nullptr), 0);
  EXPECT_EQ(env[0], DB_ENVELOPE_EMPTY_MIN);
  EXPECT_EQ(env[2], DB_ENVELOPE_EMPTY_MAX);
  next();
  // A failure is the DBMS's, on the instance.
  script.expect(cases[0].sql.c_str());
  script.binds({lineage});
  script.fail(1555, "ORA-01555: snapshot too old");
  // 1555 has no answer of its own here and becomes QO_DB_IO_ERROR; the number in xerr is what
  // tells such failures apart.
  EXPECT_EQ(DB_layer_calculate_envelope(&inst, &layer, &q, &state, 0, env, nullptr, nullptr), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 1555);
  EXPECT_EQ(script.faults(), "");
}

// A version's log-file rows of a layer keeping its shapes in its own table: the layer's
// table read through the state's derived table, the rows matched by its alias's row-id
// column, the lineage bound beside the data id; ST_Geometry bounds aggregated,
// SDO_GEOMETRY values read one by one.
TEST_F(OraLayerEnvelopeTest, AVersionsLogFileRowsOfShapesKeptInTheLayersTable) {
  inst.versioned_table_sql = &envelope_versioned_table;
  inst.common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR* table, DB_REGINFO* out) {
    // The cast keeps both returns at int: a lambda without a written return type must deduce the
    // same type from each return, and the other one is a plain 0.
    if (std::u16string(table) != u"GIS.PARCELS") return int(QO_TABLE_NOREGISTERED);
    *out = DB_REGINFO{};
    vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    return 0;
  };
  const std::string derived = "(SELECT * FROM GIS.PARCELS WHERE :source_lineage_name > 0 AND :source_state_id > 0) V__12";
  const VYRWCHAR* own[1] = {u"GIS.PARCELS"};
  DB_QUERYINFO q{};
  q.table_count = 1, q.tables = own, q.where = u"GIS.PARCELS.AREA > 10";
  DB_STATE_SELECT_TABLE entry{};
  entry.registration_id = 12;
  vyr::core::wcopy(entry.alias, DB_STATE_SELECT_ALIAS_LEN, u"V__12");
  DB_STATE_SELECT state{};
  state.filter_type = 2;
  state.state_id = 9;
  state.lineage_name = 5;
  state.table_count = 1;
  state.tables = &entry;
  const std::string binds = ":source_lineage_name 6/22=5; :source_state_id 6/22=9; :lf_data_id 3/4=55";
  DB_LOGFILE_INFO log{};
  // This log is given no rowid_column, unlike the one in the test before, so the column has to
  // come from the registration hook above.
  log.flags = DB_LOG_ROWID;
  log.data_id = 55;
  vyr::core::wcopy(log.name, DB_LOG_NAME_LEN, u"GIS.SEL");
  vyr::core::wcopy(log.table_name, DB_LOG_TABLE_LEN, u"GIS.PARCELS");
  const std::string hint = vyr::core::narrow(vyr::ora::db_log_get_index_hint(&inst, log).c_str());
  // Shared by both statements: the log's distinct ids come first, then the derived table, and the
  // match follows the condition. The space at the end matters, since the ST_Geometry text goes on
  // with its entity test.
  const std::string from = " FROM (SELECT DISTINCT vyr_row_id FROM GIS.vyr_logfile_data  WHERE "
                           "GIS.vyr_logfile_data.logfile_data_id = :lf_data_id) LF_, " +
                           derived + "  where (V__12.AREA > 10) and LF_.vyr_row_id = V__12.OBJECTID ";
  layer.eflags = 0x4000000;
  script.expect(("SELECT /*+ ORDERED " + hint +
                 " */ MIN(V__12.SHAPE.minx), MIN(V__12.SHAPE.miny), MAX(V__12.SHAPE.maxx), MAX(V__12.SHAPE.maxy), "
                 "MIN(V__12.SHAPE.minz), MAX(V__12.SHAPE.maxz)" +
                 from + "and V__12.SHAPE.entity != 0")
                    .c_str());
  script.binds({binds});
  script.row({"1.5", "2", "30", "40", "-1", "5"});
  double env[4] = {}, zmin = 0, zmax = 0;
  ASSERT_EQ(DB_envelope_get_by_logfile(&inst, &layer, &log, &q, &state, env, &zmin, &zmax), 0)
      << vyr::core::narrow(inst.common.xerr.message);
  EXPECT_EQ((std::vector<double>{env[0], env[1], env[2], env[3], zmin, zmax}),
            (std::vector<double>{1.5, 2, 30, 40, -1, 5}));
  next();
  // The SDO_GEOMETRY read binds the data id first.
  const std::string sdo_binds = ":lf_data_id 3/4=55; :source_lineage_name 6/22=5; :source_state_id 6/22=9";
  layer.eflags = 0x8000000;
  // There is no entity test and no aggregate: the column's values are selected whole, and the
  // envelope is worked out from their ordinates after the fetch.
  script.expect(("SELECT /*+ ORDERED " + hint + " */ V__12.SHAPE" + from).c_str());
  script.defines({"1 108/0"});
  script.binds({sdo_binds});
  // The rectangle spans x 1 to 4 and y 7 to 20. The point (9, 3) in the next row widens that to 1,
  // 3, 9, 20, giving the least y and the greatest x.
  script.row({"2003, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 3), MDSYS.SDO_ORDINATE_ARRAY(1, 7, 4, 20)"});
  script.row({"2001, NULL, MDSYS.SDO_POINT_TYPE(9, 3, NULL), NULL, NULL"});
  ASSERT_EQ(DB_envelope_get_by_logfile(&inst, &layer, &log, &q, &state, env, &zmin, &zmax), 0)
      << vyr::core::narrow(inst.common.xerr.message);
  EXPECT_EQ((std::vector<double>{env[0], env[1], env[2], env[3]}), (std::vector<double>{1, 3, 9, 20}));
  next();
  // A failing fetch is the DBMS's error, on the instance.
  script.expect(("SELECT /*+ ORDERED " + hint + " */ V__12.SHAPE" + from).c_str());
  script.defines({"1 108/0"});
  script.binds({sdo_binds});
  script.fail(1555, "ORA-01555: snapshot too old");
  EXPECT_EQ(DB_envelope_get_by_logfile(&inst, &layer, &log, &q, &state, env, &zmin, &zmax), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 1555);
  // The fetched objects have to be released on the failing path as well as after a full read.
  EXPECT_EQ(script.objects_live(), 0);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraLayerEnvelopeTest, OneRowsEnvelopeBindsItsKey) {
  DB_STREAM* stream = nullptr;
  DB_STREAM_OPTIONS options{};
  const DB_STREAM_CALLER caller{u"GIS", "1_1"};
  ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
  // The ? marker becomes the named bind :i1 in the text, and the key's value travels apart from it
  // as an 8-byte integer.
  script.expect((kBinarySelect +
                 "GIS.F7 SHAPE, GIS.PARCELS  where (OBJECTID = :i1) and SHAPE.fid = GIS.PARCELS.SHAPE and "
                 "SHAPE.entity != 0")
                    .c_str());
  script.binds({":i1 3/8=42"});
  script.row({"1", "2", "3", "4", "-2", "2"});
  const VYRWCHAR* own[1] = {u"PARCELS"};
  DB_QUERYINFO q{};
  q.table_count = 1, q.tables = own, q.where = u"OBJECTID = ?";
  const int64_t key = 42;
  double env[4] = {}, zmin = 0, zmax = 0;
  ASSERT_EQ(DB_layer_calculate_row_envelope(stream, &layer, &q, 0, env, &zmin, &zmax, &key), 0);
  EXPECT_EQ(env[0], 1);
  EXPECT_EQ(env[3], 4);
  EXPECT_EQ(zmin, -2);
  // Two markers are no key.
  q.where = u"OBJECTID = ? OR OBJECTID = ?";
  // There is one key, so a second marker would have no value of its own; the call refuses it, and
  // no statement is queued.
  EXPECT_EQ(DB_layer_calculate_row_envelope(stream, &layer, &q, 0, env, &zmin, &zmax, &key), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(script.faults(), "");
  // The order matters: DB_stream_free needs the block still valid, and std::free then releases the
  // block itself.
  DB_stream_free(stream);
  std::free(stream);
}

// An SDO_GEOMETRY row's envelope: its value read by the construct's condition with the
// key bound (the grid flag asks nothing of Oracle Spatial's index), every vertex
// widening it; heights give the z range, none z 0; a failing read is the DBMS's error.
TEST_F(OraLayerEnvelopeTest, AnSdoRowsEnvelopeIsItsValuesExtent) {
  layer.eflags = 0x8000000;
  DB_STREAM* stream = nullptr;
  DB_STREAM_OPTIONS options{};
  const DB_STREAM_CALLER caller{u"GIS", "1_1"};
  ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
  const VYRWCHAR* own[1] = {u"PARCELS"};
  DB_QUERYINFO q{};
  q.table_count = 1, q.tables = own, q.where = u"OBJECTID = ?";
  const int64_t key = 42;
  const char* sql = "SELECT a.SHAPE FROM GIS.PARCELS a  where (OBJECTID = :i1)";
  struct Case {
    const char* what;
    int32_t use_grid;
    const char* value;
    std::vector<double> xy;
    double zmin, zmax;
  } cases[] = {
      {"a polygon", 0, "2003, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), MDSYS.SDO_ORDINATE_ARRAY(5, 6, 9, 6, 9, "
                       "8, 5, 6)",
       {5, 6, 9, 8}, 0, 0},
      {"a line with heights, the grid flag set", 1,
       "3002, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 2, 1), MDSYS.SDO_ORDINATE_ARRAY(1, 2, -5, 8, 9, 7)",
       {1, 2, 8, 9}, -5, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.expect(sql);
    script.defines({"1 108/0"});
    script.binds({":i1 3/8=42"});
    script.row({c.value});
    // The z outputs start at 1, so the polygon's 0 must have been written. The polygon has two
    // ordinates a vertex, (5, 6), (9, 6), (9, 8); the line has three, (1, 2, -5) and (8, 9, 7),
    // which gives x 1 to 8, y 2 to 9 and z -5 to 7.
    double env[4] = {}, zmin = 1, zmax = 1;
    ASSERT_EQ(DB_layer_calculate_row_envelope(stream, &layer, &q, c.use_grid, env, &zmin, &zmax, &key), 0)
        << vyr::core::narrow(inst.common.xerr.message);
    EXPECT_EQ((std::vector<double>{env[0], env[1], env[2], env[3]}), c.xy);
    EXPECT_EQ(zmin, c.zmin);
    EXPECT_EQ(zmax, c.zmax);
    EXPECT_EQ(script.objects_live(), 0);
    next();
  }
  script.expect(sql);
  script.defines({"1 108/0"});
  script.binds({":i1 3/8=42"});
  script.fail(1555, "ORA-01555: snapshot too old");
  double env[4] = {}, zmin = 0, zmax = 0;
  EXPECT_EQ(DB_layer_calculate_row_envelope(stream, &layer, &q, 0, env, &zmin, &zmax, &key), QO_DB_IO_ERROR);
  // For a call on a stream the error is read from the stream's own xerr, not from the instance's
  // as for the layer calls above.
  EXPECT_EQ(stream->common.xerr.dbms_code, 1555);
  EXPECT_EQ(script.faults(), "");
  DB_stream_free(stream);
  std::free(stream);
}

TEST_F(OraLayerEnvelopeTest, FeatureIdsInBatchesOf150) {
  DB_STREAM* stream = nullptr;
  DB_STREAM_OPTIONS options{};
  const DB_STREAM_CALLER caller{u"GIS", "1_1"};
  ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
  std::vector<int64_t> fids;
  // 301 ids need three statements, of 150, 150 and 1, which covers full batches and the remainder.
  for (int64_t i = 1; i <= 301; ++i) fids.push_back(i);
  auto batch = [&](int64_t first, int64_t last) {
    std::string sql = kBinarySelect + "GIS.F7 SHAPE where SHAPE.entity != 0 and SHAPE.fid in (";
    for (int64_t i = first; i <= last; ++i) sql += (i > first ? "," : "") + std::to_string(i);
    return sql + ")";
  };
  script.expect(batch(1, 150).c_str());
  script.row({"10", "20", "30", "40", "0", "0"});
  script.expect(batch(151, 300).c_str());
  // An empty batch in the middle must change nothing: read as zeros, it would pull the minima down
  // to 0.
  script.row({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
  script.expect(batch(301, 301).c_str());
  script.row({"5", "25", "35", "38", "0", "0"});
  // The result is in 64-bit integers. Min x 5 and max x 35 come from the last batch, min y 20 and
  // max y 40 from the first, so neither batch alone gives the answer.
  int64_t env[4] = {};
  ASSERT_EQ(DB_envelope_get_by_fids(stream, &layer, 301, fids.data(), env), 0);
  // The union of the batches, in system units (here one to one).
  EXPECT_EQ(env[0], 5);
  EXPECT_EQ(env[1], 20);
  EXPECT_EQ(env[2], 35);
  EXPECT_EQ(env[3], 40);
  next();
  // None has a shape: the empty integer envelope.
  script.expect(batch(1, 1).c_str());
  script.row({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
  ASSERT_EQ(DB_envelope_get_by_fids(stream, &layer, 1, fids.data(), env), 0);
  // Empty in integers is the largest value for a minimum and 0 for a maximum, so the minimum lies
  // above the maximum, which no real extent has.
  EXPECT_EQ(env[0], std::numeric_limits<int64_t>::max());
  EXPECT_EQ(env[2], 0);
  EXPECT_EQ(DB_envelope_get_by_fids(stream, &layer, 0, fids.data(), env), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(script.faults(), "");
  DB_stream_free(stream);
  std::free(stream);
}

}  // namespace ora_layer_envelope_test

namespace ora_layer_envelope_test {

// A layer keeping its shapes in its own table: a shape's id is its row's (the
// registration's row-id column), in batches of 150; ST_Geometry bounds aggregated over
// the live shapes, SDO_GEOMETRY values read one by one. A table the registry does not
// know: its code, nothing sent.
TEST_F(OraLayerEnvelopeTest, FeatureIdsOfShapesKeptInTheLayersTableAreItsRowIds) {
  DB_STREAM* stream = nullptr;
  DB_STREAM_OPTIONS options{};
  const DB_STREAM_CALLER caller{u"GIS", "1_1"};
  ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
  // Static so that the lambda can read it without a capture. It outlives the test for the same
  // reason, so it has to be back at true before the end or a repeated run would start
  // unregistered.
  static bool registered = true;
  inst.common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR* table, DB_REGINFO* out) {
    if (!registered || std::u16string(table) != u"GIS.PARCELS") return int(QO_TABLE_NOREGISTERED);
    *out = DB_REGINFO{};
    vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    return 0;
  };
  std::vector<int64_t> ids;
  for (int64_t i = 1; i <= 151; ++i) ids.push_back(i);
  auto list = [&](int64_t first, int64_t last) {
    std::string out;
    for (int64_t i = first; i <= last; ++i) out += (i > first ? "," : "") + std::to_string(i);
    return out + ")";
  };
  layer.eflags = 0x4000000;
  // Here a.SHAPE is the column of the layer's own table and not a feature table's alias, and the
  // ids are compared with OBJECTID, since this statement has no fid to use.
  const std::string st =
      "SELECT MIN(a.SHAPE.minx), MIN(a.SHAPE.miny), MAX(a.SHAPE.maxx), MAX(a.SHAPE.maxy), MIN(a.SHAPE.minz), "
      "MAX(a.SHAPE.maxz) FROM GIS.PARCELS a where a.SHAPE.entity != 0 and a.OBJECTID in (";
  script.expect((st + list(1, 150)).c_str());
  script.row({"10", "20", "30", "40", "0", "0"});
  script.expect((st + list(151, 151)).c_str());
  script.row({"5", "25", "35", "38", "0", "0"});
  int64_t env[4] = {};
  ASSERT_EQ(DB_envelope_get_by_fids(stream, &layer, 151, ids.data(), env), 0);
  EXPECT_EQ((std::vector<int64_t>{env[0], env[1], env[2], env[3]}), (std::vector<int64_t>{5, 20, 35, 40}));
  next();
  layer.eflags = 0x8000000;
  script.expect(("SELECT a.SHAPE FROM GIS.PARCELS a where a.OBJECTID in (" + list(1, 2)).c_str());
  script.defines({"1 108/0"});
  script.row({"2003, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 3), MDSYS.SDO_ORDINATE_ARRAY(1, 7, 4, 20)"});
  // A NULL value between two others must be passed over and the fetch go on, or the point (9, 3)
  // would be lost.
  script.row({nullptr});
  script.row({"2001, NULL, MDSYS.SDO_POINT_TYPE(9, 3, NULL), NULL, NULL"});
  ASSERT_EQ(DB_envelope_get_by_fids(stream, &layer, 2, ids.data(), env), 0);
  EXPECT_EQ((std::vector<int64_t>{env[0], env[1], env[2], env[3]}), (std::vector<int64_t>{1, 3, 9, 20}));
  next();
  registered = false;
  EXPECT_EQ(DB_envelope_get_by_fids(stream, &layer, 2, ids.data(), env), QO_TABLE_NOREGISTERED);
  registered = true;
  EXPECT_EQ(script.counts().executes, 0);
  EXPECT_EQ(script.objects_live(), 0);
  EXPECT_EQ(script.faults(), "");
  DB_stream_free(stream);
  std::free(stream);
}

TEST_F(OraLayerEnvelopeTest, RowIdsInBatchesOf150OverTheLayersTable) {
  DB_STREAM* stream = nullptr;
  DB_STREAM_OPTIONS options{};
  const DB_STREAM_CALLER caller{u"GIS", "1_1"};
  ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
  DB_REGINFO reg{};
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
  // The column that holds the ids decides the path: OBJECTID needs the layer's table joined to the
  // feature table, while the spatial column's name means the ids are feature ids already.
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  std::vector<int64_t> ids;
  for (int64_t i = 1; i <= 151; ++i) ids.push_back(i);
  auto batch = [&](int64_t first, int64_t last) {
    std::string sql = kBinarySelect + "GIS.F7 SHAPE, GIS.PARCELS  where (OBJECTID IN (";
    for (int64_t i = first; i <= last; ++i) sql += (i > first ? "," : "") + std::to_string(i);
    return sql + ")) and SHAPE.fid = GIS.PARCELS.SHAPE and SHAPE.entity != 0";
  };
  script.expect(batch(1, 150).c_str());
  script.row({"10", "20", "30", "40", "0", "0"});
  script.expect(batch(151, 151).c_str());
  // This batch lies to the right of the first and lower: the least x is 10 of 10 and 50, the least
  // y 5 of 20 and 5, the greatest x 60 and the greatest y 40.
  script.row({"50", "5", "60", "15", "0", "0"});
  int64_t env[4] = {};
  ASSERT_EQ(DB_envelope_get_id_list(stream, &reg, &layer, ids.data(), 151, env), 0);
  EXPECT_EQ(env[0], 10);
  EXPECT_EQ(env[1], 5);
  EXPECT_EQ(env[2], 60);
  EXPECT_EQ(env[3], 40);
  next();
  // Row ids that are the feature ids go through the feature table alone.
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"SHAPE");
  // The join has gone from the text: with SHAPE as the id column, matching fid directly gives the
  // same shapes with one table less.
  script.expect((kBinarySelect + "GIS.F7 SHAPE where SHAPE.entity != 0 and SHAPE.fid in (1,2)").c_str());
  script.row({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
  ASSERT_EQ(DB_envelope_get_id_list(stream, &reg, &layer, ids.data(), 2, env), 0);
  EXPECT_EQ(env[0], std::numeric_limits<int64_t>::max());
  EXPECT_EQ(env[2], 0);
  EXPECT_EQ(script.faults(), "");
  DB_stream_free(stream);
  std::free(stream);
}

}  // namespace ora_layer_envelope_test

namespace ora_layer_envelope_test {

TEST_F(OraLayerEnvelopeTest, TheRowsOfALogFile) {
  DB_LOGFILE_INFO log{};
  log.flags = DB_LOG_LAYER;  // feature ids, in the owner's shared table
  log.data_id = 55;
  // The owner part of the name places the data table: GIS.SEL is read from GIS.vyr_logfile_data.
  vyr::core::wcopy(log.name, DB_LOG_NAME_LEN, u"GIS.SEL");
  const std::string hint = vyr::core::narrow(vyr::ora::db_log_get_index_hint(&inst, log).c_str());
  // DISTINCT lets an id logged twice count once, and the bind narrows the shared table to this
  // log's data id. ORDERED makes Oracle join in the order of FROM, from the log's ids to the
  // feature table.
  const std::string sql =
      "SELECT /*+ ORDERED " + hint +
      " */ MIN(SHAPE.eminx), MIN(SHAPE.eminy), MAX(SHAPE.emaxx), MAX(SHAPE.emaxy), MIN(SHAPE.eminz), "
      "MAX(SHAPE.emaxz) FROM (SELECT DISTINCT vyr_row_id FROM GIS.vyr_logfile_data  WHERE "
      "GIS.vyr_logfile_data.logfile_data_id = :lf_data_id) LF_, GIS.F7 SHAPE where  LF_.vyr_row_id = SHAPE.fid  and "
      "SHAPE.entity != 0";
  script.expect(sql.c_str());
  script.binds({":lf_data_id 3/4=55"});
  script.row({"1", "2", "3", "4", "0", "0"});
  double env[4] = {};
  ASSERT_EQ(DB_envelope_get_by_logfile(&inst, &layer, &log, nullptr, nullptr, env, nullptr, nullptr), 0);
  EXPECT_EQ(env[0], 1);
  EXPECT_EQ(env[3], 4);
  next();
  // An ST_Geometry layer's rows: its shapes' ids are its rows' (the registration's row-id
  // column), their bounds aggregated over the live shapes of the layer's table.
  layer.eflags = 0x4000000;
  inst.common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR* table, DB_REGINFO* out) {
    if (std::u16string(table) != u"GIS.PARCELS") return int(QO_TABLE_NOREGISTERED);
    *out = DB_REGINFO{};
    vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    return 0;
  };
  const std::string st_sql =
      "SELECT /*+ ORDERED " + hint +
      " */ MIN(a.SHAPE.minx), MIN(a.SHAPE.miny), MAX(a.SHAPE.maxx), MAX(a.SHAPE.maxy), MIN(a.SHAPE.minz), "
      "MAX(a.SHAPE.maxz) FROM (SELECT DISTINCT vyr_row_id FROM GIS.vyr_logfile_data  WHERE "
      "GIS.vyr_logfile_data.logfile_data_id = :lf_data_id) LF_, GIS.PARCELS a where LF_.vyr_row_id = a.OBJECTID and "
      "a.SHAPE.entity != 0";
  script.expect(st_sql.c_str());
  script.binds({":lf_data_id 3/4=55"});
  script.row({"5", "6", "7", "8", "1", "2"});
  double zmin = 0, zmax = 0;
  ASSERT_EQ(DB_envelope_get_by_logfile(&inst, &layer, &log, nullptr, nullptr, env, &zmin, &zmax), 0);
  EXPECT_EQ((std::vector<double>{env[0], env[1], env[2], env[3], zmin, zmax}), (std::vector<double>{5, 6, 7, 8, 1, 2}));
  EXPECT_EQ(script.faults(), "");
}

// SDO_GEOMETRY rows of a log file: their values fetched one by one, every vertex widening
// the envelope, NULL values passed over; the rows matched by the registration's row ids.
TEST_F(OraLayerEnvelopeTest, TheSdoValuesOfALogFilesRowsWidenTheEnvelope) {
  layer.eflags = 0x8000000;
  static bool registered = true;
  inst.common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR* table, DB_REGINFO* out) {
    if (!registered || std::u16string(table) != u"GIS.PARCELS") return int(QO_TABLE_NOREGISTERED);
    *out = DB_REGINFO{};
    vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    return 0;
  };
  DB_LOGFILE_INFO log{};
  log.flags = DB_LOG_ROWID;
  log.data_id = 9;
  vyr::core::wcopy(log.name, DB_LOG_NAME_LEN, u"GIS.SEL");
  vyr::core::wcopy(log.table_name, DB_LOG_TABLE_LEN, u"GIS.PARCELS");
  const std::string hint = vyr::core::narrow(vyr::ora::db_log_get_index_hint(&inst, log).c_str());
  const std::string from =
      "SELECT /*+ ORDERED " + hint +
      " */ a.SHAPE FROM (SELECT DISTINCT vyr_row_id FROM GIS.vyr_logfile_data  WHERE "
      "GIS.vyr_logfile_data.logfile_data_id = :lf_data_id) LF_, GIS.PARCELS a";
  const VYRWCHAR* own[1] = {u"GIS.PARCELS"};
  DB_QUERYINFO q{};
  // A qualifier naming the layer's table must become the alias, because Oracle doesn't accept
  // GIS.PARCELS as a qualifier in a statement that calls the table a.
  q.table_count = 1, q.tables = own, q.where = u"GIS.PARCELS.AREA > 10";
  struct Case {
    const char* what;
    const DB_QUERYINFO* tables;
    std::string sql;
    std::vector<const char*> values;  // one a row; null a NULL value
    int rc;
    // In the first case the polygon gives x 5 to 9 and y 6 to 8, the rectangle x -1 to 4 and y 7
    // to 20, together -1, 6, 9, 20. In the second the point (3, 4) lies inside the line's box, so
    // the line alone sets the result.
    double env[4], zmin, zmax;
  } cases[] = {
      {"two polygons and a NULL", nullptr, from + " where LF_.vyr_row_id = a.OBJECTID ",
       {"2003, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), MDSYS.SDO_ORDINATE_ARRAY(5, 6, 9, 6, 9, 8, 5, 6)",
        nullptr,
        "2003, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 3), MDSYS.SDO_ORDINATE_ARRAY(-1, 7, 4, 20)"},
       0, {-1, 6, 9, 20}, 0, 0},
      // The condition's qualifier becomes the alias; heights widen the z range.
      {"a point and a 3D line under the condition", &q,
       from + "  where (a.AREA > 10) and LF_.vyr_row_id = a.OBJECTID ",
       {"2001, NULL, MDSYS.SDO_POINT_TYPE(3, 4, NULL), NULL, NULL",
        "3002, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 2, 1), MDSYS.SDO_ORDINATE_ARRAY(1, 2, -5, 8, 9, 7)"},
       0, {1, 2, 8, 9}, -5, 7},
      // No row leaves the envelope empty.
      {"no rows", nullptr, from + " where LF_.vyr_row_id = a.OBJECTID ", {}, 0,
       {DB_ENVELOPE_EMPTY_MIN, DB_ENVELOPE_EMPTY_MIN, DB_ENVELOPE_EMPTY_MAX, DB_ENVELOPE_EMPTY_MAX}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.expect(c.sql.c_str());
    script.defines({"1 108/0"});
    script.binds({":lf_data_id 3/4=9"});
    for (const char* v : c.values) script.row({v});
    // The z outputs start at -7, which no case expects. A 0 is written for values without heights
    // and also when there are no rows, though the envelope itself is then empty.
    double env[4] = {}, zmin = -7, zmax = -7;
    ASSERT_EQ(DB_envelope_get_by_logfile(&inst, &layer, &log, c.tables, nullptr, env, &zmin, &zmax), c.rc);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(env[i], c.env[i]) << i;
    EXPECT_EQ(zmin, c.zmin);
    EXPECT_EQ(zmax, c.zmax);
    next();
  }
  // A failing fetch is the DBMS's error, kept on the instance.
  script.expect((from + " where LF_.vyr_row_id = a.OBJECTID ").c_str());
  script.defines({"1 108/0"});
  script.binds({":lf_data_id 3/4=9"});
  script.fail(1555, "snapshot too old");
  double env[4] = {};
  EXPECT_EQ(DB_envelope_get_by_logfile(&inst, &layer, &log, nullptr, nullptr, env, nullptr, nullptr), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 1555);
  next();
  // A table the registry does not know: its code, nothing sent.
  registered = false;
  EXPECT_EQ(DB_envelope_get_by_logfile(&inst, &layer, &log, nullptr, nullptr, env, nullptr, nullptr),
            QO_TABLE_NOREGISTERED);
  registered = true;
  EXPECT_EQ(script.objects_live(), 0);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace ora_layer_envelope_test
