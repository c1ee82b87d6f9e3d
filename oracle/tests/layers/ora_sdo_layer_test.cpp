// SDO_GEOMETRY layer support over the scripted client: a new column's metadata, default
// extents, the Oracle Spatial index and its dimension count, and the MDSYS look-ups.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "layers/ora_sdo_layer.h"
#include "stream/ora_cursor_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"

namespace vyr::ora::ora_sdo_layer_test {
namespace {

using namespace vyr::ora;
using vyr::ora::testing::w;

constexpr char kGeographic[] = "select srid from MDSYS.cs_srs where srid= :srid and wktext like 'GEOGCS%' ";
// :owner_name stands twice in the text but is a single entry in the list of expected binds.
constexpr char kIndexDims[] =
    "select sdo_index_dims from all_sdo_index_metadata where sdo_index_owner = :owner_name and sdo_index_name = "
    "(select index_name from all_ind_columns where table_owner = :owner_name and table_name = :table_name and "
    "column_name = :column_name )";
// The srid and the metadata handed to db_sdo_create_index_by_schema leave no trace in this text;
// just the four names do.
constexpr char kCreate[] =
    "CREATE INDEX ROADS_SIDX ON GIS.ROADS(SHAPE) INDEXTYPE IS MDSYS.SPATIAL_INDEX  PARAMETERS('SDO_COMMIT_INTERVAL "
    "= 1000 ')";

class OraSdoLayerTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  // The connection's cursor budget, asked for once, for the cached statements.
  void budget() {
    // The schema has to be set before SGA_Param runs, since the block it sends calls VYR.vyr_util.
    inst.admin_schema = u"VYR";
    script.expect(
        "BEGIN /* Wendal plsql */   :rval:= dbms_utility.get_parameter_value(:nval,:ival,:sval);:sql_code := "
        "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
    // Type 5 strings count their terminator: open_cursors is 12 characters, so 13 UTF-16 units
    // make 26 bytes. The limit itself comes back through :ival, scripted below as 300.
    script.binds({":rval 3/4=0", ":nval 5/26=open_cursors", ":ival 3/4=0", ":sval 5/4000=", ":sql_code 3/4=0",
                 ":error_string 5/1024="});
    script.output(":ival", "300");
    ASSERT_EQ(SGA_Param(&inst), 0);
    script.discard();
  }
  // The cached statements are released before the base fixture takes the instance down. This runs
  // for every test here, including those that never called budget.
  void TearDown() override {
    db_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  // A query of one numeric column that answers no row.
  void no_row(const char* sql, const std::string& bind, const char* column) {
    script.expect(sql);
    script.binds({bind});
    script.column(column, SQLT_NUM, 22, 10, 0);
  }
};

// An srid of -999 on the way in means none and becomes -1 in the metadata, with tolerance 5e-7.
// With an srid the tolerance is 0.001, whether or not the system is geographic.
TEST_F(OraSdoLayerTest, NewColumnsGetTheirDimensions) {
  struct Dim {
    const char* name;
    double lower, upper, tolerance;
  };
  struct Case {
    const char* what;
    int32_t flags, srid;
    const char* geographic;  // the geographic test's row; null: no row
    int32_t want_srid;
    std::vector<Dim> dims;
  } cases[] = {
      {"no srid, heights and measures", 0x10000 | 0x80000, -999, nullptr, -1,
       {{"X", 0, 100, 5e-7}, {"Y", 0, 50, 5e-7}, {"DEFAULT_3D", -5, 5, 5e-7}, {"M", 0, 9, 5e-7}}},
      {"a projected srid", 0, 2193, nullptr, 2193, {{"X", 0, 100, 0.001}, {"Y", 0, 50, 0.001}}},
      {"a geographic srid: the earth whatever the envelope", 0x80000, 4326, "4326", 4326,
       {{"X", -180, 180, 0.001}, {"Y", -90, 90, 0.001}, {"M", 0, 9, 0.001}}},
  };
  // The two arrays are laid out differently: xy is minx, miny, maxx, maxy, while zm is minz, maxz,
  // minm, maxm. So X runs 0 to 100 and Y 0 to 50, heights run -5 to 5 and measures 0 to 9.
  const double xy[4] = {0, 0, 100, 50}, zm[4] = {-5, 5, 0, 9};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without an srid there is nothing to ask, and no statement is expected. Otherwise the
    // geographic test runs once, answered by a row or by an empty result.
    if (c.srid != -999 && c.geographic) {
      script.expect(kGeographic);
      script.binds({":srid 3/4=" + std::to_string(c.srid)});
      script.row({c.geographic});
    } else if (c.srid != -999) {
      no_row(kGeographic, ":srid 3/4=" + std::to_string(c.srid), "SRID");
    }
    OraSdoMetadata m;
    ASSERT_EQ(db_sdo_metadata_for_column(&inst, u"GIS", u"ROADS", u"SHAPE", c.flags, xy, zm, c.srid, &m), 0);
    EXPECT_EQ(m.srid, c.want_srid);
    EXPECT_EQ(std::u16string(m.column), u"SHAPE");
    // An ASSERT, because the loop below indexes the dimensions up to the expected size.
    ASSERT_EQ(m.count, static_cast<int32_t>(c.dims.size()));
    for (size_t i = 0; i < c.dims.size(); ++i) {
      EXPECT_EQ(vyr::core::narrow(m.dims[i].name), c.dims[i].name);
      EXPECT_EQ(m.dims[i].lower, c.dims[i].lower);
      EXPECT_EQ(m.dims[i].upper, c.dims[i].upper);
      EXPECT_EQ(m.dims[i].tolerance, c.dims[i].tolerance);
    }
  }
}

// No instance is passed to db_sdo_metadata_for_window, so these cases script no statement. A
// missing srid gives 0 here, not the -1 that a new column's metadata gets.
TEST_F(OraSdoLayerTest, SearchWindowsGetTheirColumnsMetadata) {
  struct Case {
    const char* what;
    int32_t srid, kind, flags;
    double xy[4], zm[4];
    int32_t want_srid;
    // The x and y triples are lower bound, upper bound and tolerance. In the empty case the
    // envelope {5, 5, 1, 1} has its maxima below its minima, so both axes open up to 0 ..
    // 2147483647, while the inverted height range 9 .. 1 collapses to 0 .. 0.
    double x[3], y[3], third[2];
  } cases[] = {
      {"no srid", -999, 4, 0, {1, 2, 3, 4}, {0, 0, 0, 0}, 0, {1, 3, 5e-7}, {2, 4, 5e-7}, {}},
      {"geographic", 4326, 2, 0, {1, 2, 3, 4}, {0, 0, 0, 0}, 4326, {-180, 180, 0.001}, {-90, 90, 0.001}, {}},
      {"an empty envelope and height range", 2193, 4, 0x10000, {5, 5, 1, 1}, {9, 1, 0, 0}, 2193,
       {0, 2147483647, 0.001}, {0, 2147483647, 0.001}, {0, 0}},
      {"measures", -999, 4, 0x80000, {0, 0, 1, 1}, {0, 0, -2, 8}, 0, {0, 1, 5e-7}, {0, 1, 5e-7}, {-2, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OraSdoMetadata m;
    ASSERT_EQ(db_sdo_metadata_for_window(c.srid, c.kind, c.flags, c.xy, c.zm, &m), 0);
    EXPECT_EQ(m.srid, c.want_srid);
    EXPECT_EQ(m.dims[0].lower, c.x[0]);
    EXPECT_EQ(m.dims[0].upper, c.x[1]);
    EXPECT_EQ(m.dims[0].tolerance, c.x[2]);
    EXPECT_EQ(m.dims[1].lower, c.y[0]);
    EXPECT_EQ(m.dims[1].upper, c.y[1]);
    // Each case sets at most one of the two flags, so a nonzero value means exactly one extra
    // dimension. A case with both heights and measures would need another count here and another
    // look at the third name.
    EXPECT_EQ(m.count, c.flags ? 3 : 2);
    if (c.flags) {
      EXPECT_EQ(m.dims[2].lower, c.third[0]);
      EXPECT_EQ(m.dims[2].upper, c.third[1]);
      EXPECT_EQ(vyr::core::narrow(m.dims[2].name), c.flags == 0x10000 ? "DEFAULT_3D" : "M");
    }
  }
}

// The upper bound is the origin plus 2147483647 divided by the units: -100 + 2147483.647 gives
// 2147383.647. From origin 500 with units 1 the sum would be 2147484147, so it is held at
// 2147483647, while the y sum from -3 fits at 2147483644.
TEST_F(OraSdoLayerTest, DefaultExtentsOfCoordinateReferences) {
  struct Case {
    const char* what;
    double falsex, falsey, xyunits, falsez, zunits, falsem, munits;
    int32_t flags;
    // Where the flags carry no heights or measures, the expected range is inverted, with 9.999e35
    // as minimum and -9.999e35 as maximum, so it contains no value.
    double xy[4], zm[4];
  } cases[] = {
      {"units 1000 from (-100, -100)", -100, -100, 1000, 0, 1, 0, 1, 0, {-100, -100, 2147383.647, 2147383.647},
       {9.999e35, -9.999e35, 9.999e35, -9.999e35}},
      {"units 1 from a positive origin: the system range", 500, -3, 1, 0, 1, 0, 1, 0,
       {500, -3, 2147483647, 2147483644}, {9.999e35, -9.999e35, 9.999e35, -9.999e35}},
      {"heights and measures", 0, 0, 10, -10, 100, 5, 10, 0x10000 | 0x80000,
       {0, 0, 214748364.7, 214748364.7}, {-10, 21474826.47, 0, 214748369.7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KxCoordRef* ref = nullptr;
    ASSERT_EQ(KxCoordRefCreate(&ref), 0);
    ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, c.falsex, c.falsey, c.xyunits, c.falsez, c.zunits, c.falsem, c.munits),
              0);
    double xy[4], zm[4];
    ASSERT_EQ(db_coordref_default_extent(ref, c.flags, xy, zm), 0);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(xy[i], c.xy[i], 1e-6) << i;
      EXPECT_DOUBLE_EQ(zm[i], c.zm[i]) << i;
    }
    KxCoordRefFree(ref);
  }
}

// The DROP fails with ORA-01418 in every case and the CREATE still follows: an index that is not
// there is no obstacle. Of the CREATE's errors, 29879 and 1702 count as success because an index
// exists already; 13249 is a real failure and brings a rollback.
TEST_F(OraSdoLayerTest, TheSpatialIndexIsDroppedAndMade) {
  struct Case {
    const char* what;
    int create_error;
    int rc;
    int rollbacks;
  } cases[] = {
      {"made", 0, 0, 0},
      {"already there under another name", 29879, 0, 0},
      {"already there", 1702, 0, 0},
      {"refused", 13249, QO_DB_IO_ERROR, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.expect("DROP INDEX ROADS_SIDX ");
    script.fail(1418, "specified index does not exist");
    script.expect(kCreate);
    if (c.create_error) script.fail(c.create_error, "refused");
    // The script's counters keep running from case to case, so the check is on the difference.
    const int rollbacks = script.counts().rollbacks;
    OraSdoMetadata m{};
    EXPECT_EQ(db_sdo_create_index_by_schema(&inst, u"GIS", u"ROADS", u"SHAPE", u"ROADS_SIDX", 8307, &m), c.rc);
    EXPECT_EQ(script.counts().rollbacks - rollbacks, c.rollbacks);
    // Success has to leave the error code at 0 as well, including after a tolerated ORA-29879 or
    // ORA-01702.
    EXPECT_EQ(inst.common.xerr.code, c.rc);
    if (c.rc) EXPECT_EQ(inst.common.xerr.dbms_code, c.create_error);
  }
  EXPECT_NE(log_text().find("db_sdo_create_index_by_schema() error (13249) SQL: CREATE INDEX ROADS_SIDX"), std::string::npos) << log_text();
  // A name that is no identifier never reaches the DDL, not even the DROP.
  struct Bad {
    const char16_t *owner, *table, *column, *index;
  } bad[] = {
      {u"GIS", u"ROADS", u"SHAPE", u"ROADS_SIDX ON X; DROP TABLE GIS.ROADS"},
      {u"GIS", u"ROADS(X)", u"SHAPE", u"ROADS_SIDX"},
      {u"GIS", u"ROADS", u"SHAPE) --", u"ROADS_SIDX"},
      {u"\"GIS", u"ROADS", u"SHAPE", u"ROADS_SIDX"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(vyr::core::narrow(std::u16string(b.owner) + u"." + b.table + u"." + b.column + u" " + b.index));
    OraSdoMetadata m{};
    // No statement is expected in this loop, so a DROP or CREATE that was sent would surface as a
    // fault at the end.
    EXPECT_EQ(db_sdo_create_index_by_schema(&inst, b.owner, b.table, b.column, b.index, 8307, &m), QO_INVALID_NAME);
  }
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraSdoLayerTest, IndexDimensionsComeFromTheCachedStatement) {
  budget();
  // A failed execution: no count, and the statement is prepared afresh next time.
  script.expect(kIndexDims);
  // These sizes are whole buffers, not string lengths: 322 bytes are 161 UTF-16 units, room for
  // 160 characters and the terminator. That is why a table name of 161 characters is refused
  // further down.
  script.binds({":owner_name 5/66=GIS", ":table_name 5/322=ROADS", ":column_name 5/66=SHAPE"});
  script.fail(942, "table or view does not exist");
  // A starting value that no answer produces, so that the -1 afterwards proves the output was
  // written on failure.
  int32_t count = 7;
  // The quoted lower-case owner is bound as GIS: quotes are removed and letters raised before the
  // query. An ORA-00942 on execution is reported as a missing index.
  EXPECT_EQ(db_sdo_get_index_dims(&inst, u"\"gis\"", u"roads", u"shape", &count), QO_INDEX_NOEXIST);
  EXPECT_EQ(count, -1);
  // Then one row, none and two: prepared once, executed three times.
  std::vector<std::vector<std::vector<std::string>>> answers = {{{"3"}}, {}, {{"2"}, {"3"}}};
  // The model's second callback moves this on at each execution. There are three answers, so the
  // loop below must not execute the statement more than three times.
  size_t next = 0;
  std::vector<std::string> owners;
  // The first callback accepts just the index query and names its one column; the second runs per
  // execution, notes the bound names and supplies the next set of rows. The placeholders are
  // looked up in upper case although the SQL has them in lower case.
  script.model(
      [](const std::string& sql, std::vector<std::string>* columns) {
        if (sql != kIndexDims) return false;
        columns->push_back("SDO_INDEX_DIMS");
        return true;
      },
      [&](vyr::oci::ScriptedCall& call) {
        owners.push_back(call.value(":OWNER_NAME") + " " + call.value(":TABLE_NAME") + " " + call.value(":COLUMN_NAME"));
        call.rows = answers[next++];
      });
  // Two rows are treated like none: without a single answer there is no dimension count to give.
  const struct {
    int rc;
    int32_t count;
  } want[] = {{0, 3}, {QO_INDEX_NOEXIST, -1}, {QO_INDEX_NOEXIST, -1}};
  for (const auto& c : want) {
    count = 7;
    EXPECT_EQ(db_sdo_get_index_dims(&inst, u"gis", u"Roads", u"SHAPE", &count), c.rc);
    EXPECT_EQ(count, c.count);
  }
  // Three calls with differently cased names all bind the same upper-case triple, as the
  // comparison in the dictionary views needs.
  EXPECT_EQ(owners, std::vector<std::string>(3, "GIS ROADS SHAPE"));
  size_t prepares = 0;
  std::stringstream seen(script.statements());
  // One prepare belongs to the execution that failed and one to the three that followed. A third
  // would mean the statement was not kept between calls; a single one would mean the failed
  // statement was used again.
  for (std::string line; std::getline(seen, line);) prepares += line == kIndexDims;
  EXPECT_EQ(prepares, 2u);
  EXPECT_EQ(db_sdo_get_index_dims(&inst, u"GIS", std::u16string(161, u'T').c_str(), u"SHAPE", &count),
            QO_NAME_TOO_LONG);
  EXPECT_EQ(script.faults(), "");
  script.discard();
}

TEST_F(OraSdoLayerTest, CoordinateSystemLookUps) {
  script.expect("SELECT wktext from MDSYS.CS_SRS WHERE srid = :id");
  script.binds({":id 3/4=4326"});
  script.row({"GEOGCS [ \"Longitude / Latitude (WGS 84)\" ]"});
  char text[kCsSrsTextBytes];
  EXPECT_EQ(db_sqltype_select_cs_srs_text(&inst, 4326, text), 0);
  EXPECT_STREQ(text, "GEOGCS [ \"Longitude / Latitude (WGS 84)\" ]");
  script.expect("SELECT wktext from MDSYS.CS_SRS WHERE srid = :id");
  script.binds({":id 3/4=99"});
  // The column is described but no row is given, so the srid counts as unknown. The caller's
  // buffer, still holding the WGS 84 text from the call above, has to come back empty.
  script.column("WKTEXT", SQLT_CHR, 4000);
  EXPECT_EQ(db_sqltype_select_cs_srs_text(&inst, 99, text), QO_SRID_UNKNOWN);
  EXPECT_STREQ(text, "");
  EXPECT_NE(log_text().find("db_sqltype_select_cs_srs_text::Spatial Ref(99) not found."), std::string::npos);

  const char* by_text = "SELECT srid from MDSYS.CS_SRS WHERE wktext = :srtext";
  script.expect(by_text);
  // Type 1 carries no terminator: 6 characters of 2 bytes make 12.
  script.binds({":srtext 1/12=GEOGCS"});
  script.row({"8307"});
  int32_t srid = 0;
  EXPECT_EQ(db_sdo_srid_from_wkt(&inst, u"GEOGCS", &srid), 0);
  EXPECT_EQ(srid, 8307);
  // A miss overwrites the 8307 left by the first call with -999, so a caller cannot mistake an old
  // srid for an answer.
  no_row(by_text, ":srtext 1/12=PROJCS", "SRID");
  EXPECT_EQ(db_sdo_srid_from_wkt(&inst, u"PROJCS", &srid), QO_COORDSYS_UNKNOWN);
  EXPECT_EQ(srid, -999);
  script.expect(by_text);
  // The failure comes at the prepare, before anything is bound, so no binds are scripted. Here
  // ORA-00942 is an I/O error with the Oracle code kept, not a plain miss.
  script.fail_prepare(942, "table or view does not exist");
  EXPECT_EQ(db_sdo_srid_from_wkt(&inst, u"PROJCS", &srid), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 942);

  const char* exists = "select 1 from MDSYS.SDO_COORD_REF_SYSTEM where srid = :srid";
  script.expect(exists);
  script.binds({":srid 3/4=2193"});
  script.row({"1"});
  EXPECT_EQ(db_sdo_srid_exists(&inst, 2193), 0);
  no_row(exists, ":srid 3/4=1", "1");
  EXPECT_EQ(db_sdo_srid_exists(&inst, 1), QO_SRID_UNKNOWN);
}

// The first digit of the geometry type is the number of dimensions, and the ordinates are the low
// corner followed by the high one. For 3003 the list 1, 2, -3, 30, 40, 9 therefore reads as x 1 ..
// 30, y 2 .. 40 and z -3 .. 9.
TEST_F(OraSdoLayerTest, LayerAndColumnExtentsAreTheAggregateRectangle) {
  QO_LAYER layer{};
  vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"GIS");
  vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  inst.dbms_release = 17;
  struct Case {
    const char* what;
    // The caller may write the WHERE or leave it out: a leading one is removed and the condition
    // put in parentheses behind the call's own.
    const char16_t* where;
    const char* sql;
    const char* value;  // null: ORA-13050
    int rc;
    double xy[4], zmin, zmax;
  } cases[] = {
      {"a 2D rectangle", nullptr, "SELECT SDO_AGGR_MBR(SHAPE) FROM GIS.ROADS ",
       "2003, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 3), MDSYS.SDO_ORDINATE_ARRAY(1, 2, 30, 40)", 0,
       {1, 2, 30, 40}, -7, -7},
      {"a 3D one with the caller's filter", u"  WHERE kind = 'A'",
       "SELECT SDO_AGGR_MBR(SHAPE) FROM GIS.ROADS where ( kind = 'A' )",
       "3003, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 3), MDSYS.SDO_ORDINATE_ARRAY(1, 2, -3, 30, 40, 9)", 0,
       {1, 2, 30, 40}, -3, 9},
      {"no values: outputs untouched", nullptr, "SELECT SDO_AGGR_MBR(SHAPE) FROM GIS.ROADS ", nullptr, 0,
       {-7, -7, -7, -7}, -7, -7},
      {"a NULL x in the answer", nullptr, "SELECT SDO_AGGR_MBR(SHAPE) FROM GIS.ROADS ",
       "2003, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 3), MDSYS.SDO_ORDINATE_ARRAY(NULL, 2, 30, 40)",
       QO_INVALID_SHAPE, {-7, -7, -7, -7}, -7, -7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.expect(c.sql);
    // The one output column is of type 108, an Oracle object, not a scalar.
    script.defines({"1 108/0"});
    if (c.value) script.row({c.value});
    else script.fail(13050, "unable to construct spatial object");
    // The -7 marks show which outputs were written. ORA-13050 counts as no values: the call
    // succeeds and leaves all six alone, and so does the rectangle with a NULL ordinate, although
    // that one returns an error.
    double xy[4] = {-7, -7, -7, -7}, zmin = -7, zmax = -7;
    EXPECT_EQ(db_sdo_layer_extent(&inst, &layer, c.where, xy, &zmin, &zmax), c.rc);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(xy[i], c.xy[i]) << i;
    EXPECT_EQ(zmin, c.zmin);
    EXPECT_EQ(zmax, c.zmax);
  }
  double xy[4], zmin, zmax;
  // A filter holding a second statement is turned down before any SQL is sent, so nothing is
  // scripted for it.
  EXPECT_EQ(db_sdo_layer_extent(&inst, &layer, u"1 = 1; DROP TABLE x", xy, &zmin, &zmax), QO_INVALID_PARAM_VALUE);
  // Before 10.1 through SDO_TUNE, xy only.
  inst.dbms_release = 12;
  script.expect("SELECT MDSYS.SDO_TUNE.extent_of(:tname, :cname) FROM DUAL");
  // Table and owner travel as one bound string here: GIS.ROADS is 9 characters, and with the
  // terminator 10 units make 20 bytes.
  script.binds({":tname 5/20=GIS.ROADS", ":cname 5/12=SHAPE"});
  script.defines({"1 108/0"});
  script.row({"2003, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 3), MDSYS.SDO_ORDINATE_ARRAY(5, 6, 7, 8)"});
  // With the SDO_TUNE route the z range is not left alone: the -7 becomes 0.
  zmin = zmax = -7;
  EXPECT_EQ(db_sdo_layer_extent(&inst, &layer, nullptr, xy, &zmin, &zmax), 0);
  EXPECT_EQ(xy[0], 5);
  EXPECT_EQ(xy[3], 8);
  EXPECT_EQ(zmin, 0);
  // A column's extent with heights and measures.
  script.expect("select SDO_AGGR_MBR(SHAPE) from GIS.ROADS x where x.SHAPE.SDO_GTYPE IS NOT NULL ");
  script.defines({"1 108/0"});
  // Eight ordinates make two corners of x, y, z, m, so z is 3 .. 30 and m is 4 .. 40, stored in zm
  // as minz, maxz, minm, maxm. The release is still 12 at this point, yet a column's extent uses
  // the aggregate.
  script.row({"4003, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 3), "
              "MDSYS.SDO_ORDINATE_ARRAY(1, 2, 3, 4, 10, 20, 30, 40)"});
  double zm[4] = {-7, -7, -7, -7};
  EXPECT_EQ(db_sdo_table_extent(&inst, u"GIS", u"ROADS", u"SHAPE", xy, zm), 0);
  EXPECT_EQ(xy[2], 10);
  EXPECT_EQ(zm[0], 3);
  EXPECT_EQ(zm[1], 30);
  EXPECT_EQ(zm[2], 4);
  EXPECT_EQ(zm[3], 40);
  // The rectangles fetched above have all been released, the one with the NULL ordinate included.
  EXPECT_EQ(script.objects_live(), 0);
}

// The origins are the dimensions' lower bounds. The expected units are cut down to a multiple of
// ten: 2147483647 / 6000 is 357913.9, giving 357910 for a width of 1000, and 2147483647 / 60 is
// 35791394.1, giving 35791390 for measures 0 .. 10.
TEST_F(OraSdoLayerTest, CoordinateReferencesFromTheMetadata) {
  struct Case {
    const char* what;
    int32_t eflags;
    std::vector<OraSdoDimension> dims;
    // Null means the bounds suffice and no extent query runs; an empty string means the query runs
    // and finds no values. A width of 2e9 at tolerance 1e-6 needs 2e15 steps, far beyond
    // 2147483647, whereas the data's width of 100 needs 1e8.
    const char* data;  // the data's extent when the bounds do not do
    double falsex, falsey, xyunits, falsez, zunits, falsem, munits;
  } cases[] = {
      {"X 0 .. 1000, Y 0 .. 500, tolerance 0.05", 0, {{u"X", 0, 1000, 0.05}, {u"Y", 0, 500, 0.05}}, nullptr, 0, 0,
       357910, 0, 1, 0, 1},
      {"a tolerance the bounds cannot hold: the data's extent", 0,
       {{u"X", -1e9, 1e9, 1e-6}, {u"Y", -1e9, 1e9, 1e-6}},
       "2003, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 3), MDSYS.SDO_ORDINATE_ARRAY(10, 20, 110, 70)", 10, 20,
       4294960, 0, 1, 0, 1},
      {"no data: origin 0, units 1", 0, {{u"X", -1e9, 1e9, 1e-6}, {u"Y", -1e9, 1e9, 1e-6}}, "", 0, 0, 1, 0, 1, 0, 1},
      {"heights and measures", 0x10000 | 0x80000,
       {{u"X", 0, 1000, 0.05}, {u"Y", 0, 500, 0.05}, {u"DEFAULT_3D", -100, 900, 0.001}, {u"M", 0, 10, 0.001}},
       nullptr, 0, 0, 357910, -100, 357910, 0, 35791390},
  };
  inst.dbms_release = 17;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OraSdoMetadata md{};
    for (size_t i = 0; i < c.dims.size(); ++i) md.dims[i] = c.dims[i];
    md.count = static_cast<int32_t>(c.dims.size());
    QO_LAYER layer{};
    layer.eflags = c.eflags;
    vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    KxCoordRef* ref = nullptr;
    ASSERT_EQ(KxCoordRefCreate(&ref), 0);
    // The description borrows this local buffer, and the flags start at 5 so that the 0 checked
    // below has to come from the call.
    char text[1024] = "";
    ref->description = text;
    ref->object_flags = 5;
    layer.coordref = ref;
    if (c.data) {
      // The aggregate is scripted just for the cases whose bounds cannot hold the tolerance, so an
      // extent query in the others would be a fault.
      script.expect("SELECT SDO_AGGR_MBR(SHAPE) FROM GIS.ROADS ");
      script.defines({"1 108/0"});
      if (*c.data) script.row({c.data});
      else script.fail(13050, "unable to construct spatial object");
    }
    EXPECT_EQ(db_sdo_coordref_from_metadata(&inst, &md, &layer), 0);
    EXPECT_EQ(ref->falsex, c.falsex);
    EXPECT_EQ(ref->falsey, c.falsey);
    EXPECT_EQ(ref->xyunits, c.xyunits);
    EXPECT_EQ(ref->falsez, c.falsez);
    EXPECT_EQ(ref->zunits, c.zunits);
    EXPECT_EQ(ref->falsem, c.falsem);
    EXPECT_EQ(ref->munits, c.munits);
    EXPECT_EQ(ref->object_flags, 0);
    EXPECT_STREQ(text, "UNKNOWN");
    if (c.data) EXPECT_NE(log_text().find("(AUTOREG) Setting Oracle Spatial Layer Coordinate Reference"), std::string::npos);
    // The buffer is a local array, so it is detached before the reference is freed.
    ref->description = nullptr;
    KxCoordRefFree(ref);
  }
}

}  // namespace
}  // namespace vyr::ora::ora_sdo_layer_test
