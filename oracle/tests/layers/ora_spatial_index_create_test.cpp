// The spatial index of a layer's column made from a client's index description, over
// the scripted client: another owner's table refused before any statement, an
// ST_Geometry layer's index made with the sizes given or computed from its shapes and
// its layer row written out of load-only mode, an SDO_GEOMETRY layer's index made from
// its metadata, and a column of no layer given its domain index.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "vyr/backend/layers.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace {

using namespace vyr::ora;

// Registration id handed out by create_registration. The tests for a column of no layer set it to
// 0, and SetUp puts it back to 4. Without that reset a 0 left by one test would send the next one
// down the no-layer path.
int32_t g_create_reg_id = 4;

// Answers a lookup of any table name with GIS.ROADS, since the name argument is ignored. A refusal
// of MAPS.ROADS therefore can't come from a failed lookup here. The struct is cleared first, so
// fields not set below read as zero.
int create_registration(void*, const VYRWCHAR*, DB_REGINFO* reg) {
  *reg = DB_REGINFO{};
  reg->registration_id = g_create_reg_id;
  vyr::core::wcopy(reg->owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(reg->table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  return 0;
}

// Fixture for a session connected as GIS, with the engine's schema and the ST_Geometry type both
// owned by VYR. Each test caches one layer, scripts the statements it expects in order, calls the
// entry point and then checks that script.faults() is empty.
class OraSpatialIndexCreateTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.schema_name = u"VYR";
    inst.current_user = u"GIS";
    inst.st_owner = u"VYR";
    inst.common.backend = services();
    inst.common.hooks.registration_by_name_hook = create_registration;
    // A constant stamp for any layer id, so nothing changes about the cached layer's stamp while a
    // test runs.
    inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
    g_create_reg_id = 4;
    ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  }
  // The cache goes first because freeing it takes the instance that the base TearDown then
  // disposes of.
  void TearDown() override {
    db_layer_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  // Stores layer 7, GIS.ROADS.SHAPE, with the given flags and a first grid size of -1, so an
  // expected update that binds 100 or -2 shows that the size was really replaced. The no-layer
  // tests call this too: there it is the registration id of 0, not an empty cache, that makes the
  // column one of no layer. A failing ASSERT here ends this helper, not the test that called it.
  void cache(int32_t eflags, double xyunits = 0) {
    QO_LAYER row{};
    row.layer_id = 7;
    row.eflags = eflags;
    row.gsize1 = -1.0;
    vyr::core::wcopy(row.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(row.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(row.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    ASSERT_EQ(db_coordref_create_with_text(&row.coordref, 1024), 0);
    // With the default of 0 the reference keeps the state it was created with. A positive value
    // puts the origin at -1000,-1000 with that many units, which the test computing sizes from a
    // layer's shapes asks for.
    if (xyunits > 0) ASSERT_EQ(KxCoordRefSetOriginsUnits(row.coordref, -1000, -1000, xyunits, 0, 1, 0, 1), 0);
    // This srid returns as the :srid_in bind of the auth_srid lookup in the ST_Geometry layer
    // tests.
    row.coordref->srid = 41;
    QO_LAYER* cached = nullptr;
    ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &row, &cached, LAYER_STORE_ADD), 0);
    // The tests go on using the cached layer after this call, so the cached row must not depend on
    // this local reference.
    db_coordref_free_with_text(row.coordref);
  }
  // An index description holding grid sizes alone. Extent and flags stay 0 from the initializer,
  // so a test that needs "no extent" has to set the inverted bounds itself.
  static SPATIAL_INDEX_INFO sizes(double g1, double g2 = 0, double g3 = 0) {
    SPATIAL_INDEX_INFO info{};
    info.gsize1 = g1, info.gsize2 = g2, info.gsize3 = g3;
    return info;
  }
};

TEST_F(OraSpatialIndexCreateTest, RefusedBeforeAnyStatement) {
  // The layer exists in the cache, so each refusal below comes from the arguments and not from a
  // missing layer.
  cache(0x4000000);
  const SPATIAL_INDEX_INFO given = sizes(100);
  EXPECT_EQ(DB_table_create_spatial_index_with_info(&inst, u"MAPS.ROADS", u"SHAPE", &given), QO_NOT_OWNER);
  // A null description is an error for this entry point. Asking for an index without a description
  // is done through DB_table_create_spatial_index instead.
  EXPECT_EQ(DB_table_create_spatial_index_with_info(&inst, u"ROADS", u"SHAPE", nullptr), QO_INVALID_POINTER);
  EXPECT_EQ(DB_table_create_spatial_index(&inst, u"MAPS.ROADS", u"SHAPE"), QO_NOT_OWNER);
  // Table and column names become part of the SQL text, as in "SELECT SHAPE FROM GIS.ROADS", so a
  // name that is no plain identifier has to be refused before a statement is built.
  EXPECT_EQ(DB_table_create_spatial_index(&inst, u"ROADS", u"SHAPE; DROP USER X"), QO_INVALID_NAME);
  EXPECT_EQ(script.statements(), "");
}

// The block joins str1, the grid text and str2 into one CREATE INDEX and runs it through dbms_sql.
// Grids 100, 300, 0 give "ST_GRIDS = 100:300": g3 is not above 0, so the elsif adds g2 alone. With
// g2 and g3 both 0 only g1 is written, even when it is 0. An Oracle error is caught inside the
// block and comes back in :sql_code and :error_str, so a successful execution alone doesn't mean
// the index was made.
const char* kStIndexBlock =
    "declare str1      varchar2(1024);str2      varchar2(1024);grids     varchar2(256);g1 number := 0;g2 number := "
    "0;g3 number := 0;srid      integer;stmt      varchar2(2000);cur       integer;nrows     integer; begin str1 := "
    ":str1; str2 := :str2; g1 := :g1; g2 := :g2; g3 := :g3; srid := :srid; grids := 'ST_GRIDS = ' || to_char(g1); "
    "if g3 > 0 then grids := grids || ':' || to_char(g2) || ':' || to_char(g3); elsif g2 > 0 then grids := grids || "
    "':' || to_char(g2); end if; grids := grids || ' ST_SRID = ' || to_char(srid) || ' ST_COMMIT_ROWS = 10000 '; "
    "stmt := str1 || grids || str2; cur := dbms_sql.open_cursor; dbms_sql.parse(cur, stmt, dbms_sql.native); nrows "
    ":= dbms_sql.execute(cur); dbms_sql.close_cursor(cur); :sql_code := 0; EXCEPTION WHEN OTHERS THEN :sql_code := "
    "SQLCODE; :error_str := SQLERRM; end;";

// The whole layer record is filled from binds before update_layer runs, so the tests list values
// the index doesn't touch, such as the bounds, next to the grid sizes and flags it does. As in the
// index block, an Oracle error is returned through :sql_code rather than failing the execution.
const char* kLayersUpdate =
    "DECLARE layer  VYR.layers_util.layer_record_t; BEGIN /* Wendal plsql */ layer.layer_id := :layer_id; "
    "layer.description := :description; layer.gsize1 := :gsize1; layer.gsize2 := :gsize2; layer.gsize3 := "
    ":gsize3; layer.minx := :minx; layer.miny := :miny; layer.maxx := :maxx; layer.maxy := :maxy; layer.minz := "
    ":minz; layer.minm := :minm; layer.maxz := :maxz; layer.maxm := :maxm; layer.eflags := :eflags; "
    "layer.layer_mask := :layer_mask; layer.layer_config := :layer_config; layer.optimal_array_size := "
    ":optimal_array_size; layer.stats_date := :stats_date; layer.minimum_id := :minimum_id; layer.secondary_srid "
    ":= :secondary_srid; VYR.layers_util.update_layer (layer); :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION "
    "WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";

// Sizes to compute for an ST_Geometry layer: from the count and extent of its values.
// Without shapes, a schema of release 10.0 or older keeps the layer as it is.
TEST_F(OraSpatialIndexCreateTest, StGeometryLayerSizesFromItsShapes) {
  // No statement that reads the ST_Geometry release is scripted, so the flag is set beforehand and
  // the test assigns release.release directly.
  inst.st_release_read = 1;
  cache(0x4000000 | 0x2 | 0x100000, 1000);
  // A first size of -1 asks for computed sizes; compare the test with 100 and 300, where neither
  // the count nor the extent is read.
  const SPATIAL_INDEX_INFO none = sizes(-1);
  const auto count = [&](const char* n) {
    script.expect("select count(*) from GIS.ROADS x where x.SHAPE.entity != 0 and x.SHAPE.numpts != 0");
    script.column("COUNT(*)", SQLT_NUM, 22, 38, 0);
    script.row({n});
  };
  // The release stays at 100000 for both halves of the test. With 0 shapes the count is the single
  // statement and the call still returns 0; with 12 shapes the index is made, so the old release
  // alone doesn't stop it.
  inst.release.release = 100000;
  count("0");
  EXPECT_EQ(DB_table_create_spatial_index_with_info(&inst, u"ROADS", u"SHAPE", &none), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  count("12");
  script.expect(
      "SELECT MIN(a.SHAPE.minx), MIN(a.SHAPE.miny), MAX(a.SHAPE.maxx), MAX(a.SHAPE.maxy), MIN(a.SHAPE.minz), "
      "MAX(a.SHAPE.maxz), MIN(a.SHAPE.minm), MAX(a.SHAPE.maxm) FROM GIS.ROADS a WHERE a.SHAPE.entity != 0 AND "
      "(a.SHAPE.numpts != 0 OR (a.SHAPE.numpts = 0 AND a.SHAPE.len != 0))");
  // One column for each of the eight aggregates, in the order of the select list: the x and y
  // bounds, then z, then m.
  for (const char* c : {"C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8"}) script.column(c, SQLT_NUM, 22);
  // The null z and m bounds stand for shapes without those dimensions. The extent feeds the size
  // computation only: the layer update below still binds 0 for the bounds, as they are in the
  // cached row.
  script.row({"0", "0", "100", "50", nullptr, nullptr, nullptr, nullptr});
  // Points: one a cell, sqrt(100 x 50 / 12).
  script.expect("SELECT auth_srid FROM VYR.spatial_references WHERE srid = :srid_in");
  script.binds({":srid_in 3/4=41"});
  // The index takes the auth_srid and not the layer's own srid: 41 goes into the lookup, 3 comes
  // out and is bound as :srid of the index block.
  script.row({"3"});
  // The name carries the layer id, 7 giving A7_IX1. The old index is dropped before the new one is
  // created because both have the same name.
  script.expect("DROP INDEX GIS.A7_IX1");
  script.expect(kStIndexBlock);
  // A bind reads as name, OCI type code / size in bytes = value. Text is UTF-16, so the 90
  // characters of str1 take 180 bytes and the 24 of str2 take 48. Type 1 carries no terminator,
  // while type 5 counts one: ROADS is 1/10 but 5/12. Changing an index name in an expected text
  // means changing its size as well.
  script.binds({":str1 1/180=CREATE INDEX GIS.A7_IX1 ON GIS.ROADS(SHAPE) INDEXTYPE IS VYR.ST_SPATIAL_INDEX "
                "PARAMETERS('",
                ":str2 1/48= PCTFREE 0 INITRANS 4') ", ":g1 4/8=20.412414523193153", ":g2 4/8=0", ":g3 4/8=0",
                ":srid 3/4=3", ":sql_code 3/8=<null>", ":error_str 1/1024=<null>"});
  script.output(":sql_code", "0");
  script.expect(kLayersUpdate);
  // The flags are 0x4000000 + 0x2 = 67108866: the load-only bit 0x100000 is gone and the others
  // are kept. The computed size is bound here exactly as it was for the index, so the layer row
  // and the index agree.
  script.binds({":layer_id 3/4=7", ":description 5/2=<null>", ":gsize1 4/8=20.412414523193153", ":gsize2 4/8=0",
                ":gsize3 4/8=0", ":minx 4/8=0", ":miny 4/8=0", ":maxx 4/8=0", ":maxy 4/8=0", ":minz 4/8=0",
                ":minm 4/8=0", ":maxz 4/8=0", ":maxm 4/8=0", ":eflags 3/4=67108866", ":layer_mask 3/4=0",
                ":layer_config 5/2=<null>", ":optimal_array_size 3/4=<null>", ":stats_date 3/4=<null>",
                ":minimum_id 3/8=0", ":secondary_srid 3/4=<null>", ":sql_code 3/4=0", ":error_string 5/1024="});
  script.output(":sql_code", "0");
  EXPECT_EQ(DB_table_create_spatial_index_with_info(&inst, u"ROADS", u"SHAPE", &none), 0);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}


// An SDO_GEOMETRY layer's index comes from its column's metadata whatever sizes are
// given: the layer then records -2 (the DBMS's own sizing) and leaves load-only mode.
TEST_F(OraSpatialIndexCreateTest, SdoLayerIndexFromItsMetadata) {
  // At release 16 the metadata select includes the srid column; below release 8 the text would
  // lack it and not match the one scripted here.
  inst.dbms_release = 16;
  cache(0x8000000 | 0x100000);
  const SPATIAL_INDEX_INFO given = sizes(100);
  script.expect(
      "SELECT table_name,column_name,diminfo ,srid FROM USER_SDO_GEOM_METADATA             WHERE TABLE_NAME = "
      "UPPER(:table_name) AND COLUMN_NAME = UPPER(:column_name)");
  script.binds({":table_name 5/12=ROADS", ":column_name 5/12=SHAPE"});
  // The metadata is already there, so it is read and left alone: no DELETE or INSERT on
  // USER_SDO_GEOM_METADATA follows, unlike for a column of no layer.
  script.row({"ROADS", "SHAPE", "MDSYS.SDO_DIM_ELEMENT('X', 0, 100, 0.5), MDSYS.SDO_DIM_ELEMENT('Y', 0, 100, 0.5)",
              "0"});
  script.expect("drop index GIS.A7_IX1");
  // ORA-01418 on the drop is expected the first time an index is made and must not end the call,
  // which goes on to the create and returns 0.
  script.fail(1418, "ORA-01418: specified index does not exist");
  // Only a column description is scripted and no row, because the storage type is taken from the
  // described column. It must be SDO_GEOMETRY of MDSYS here.
  script.expect("SELECT SHAPE FROM GIS.ROADS");
  script.column("SHAPE", SQLT_NTY, 0);
  script.column_object("SDO_GEOMETRY", "MDSYS");
  // No PARAMETERS clause for a layer's index, whereas the index of a column of no layer gets a
  // commit interval.
  script.expect("CREATE INDEX GIS.A7_IX1 ON GIS.ROADS(SHAPE) INDEXTYPE IS MDSYS.SPATIAL_INDEX ");
  script.expect(kLayersUpdate);
  // The 100 passed in is not recorded; :gsize1 is -2. The flags go from 0x8000000 + 0x100000 to
  // 0x8000000 = 134217728, which takes the layer out of load-only mode.
  script.binds({":layer_id 3/4=7", ":description 5/2=<null>", ":gsize1 4/8=-2", ":gsize2 4/8=0", ":gsize3 4/8=0",
                ":minx 4/8=0", ":miny 4/8=0", ":maxx 4/8=0", ":maxy 4/8=0", ":minz 4/8=0", ":minm 4/8=0",
                ":maxz 4/8=0", ":maxm 4/8=0", ":eflags 3/4=134217728", ":layer_mask 3/4=0",
                ":layer_config 5/2=<null>", ":optimal_array_size 3/4=<null>", ":stats_date 3/4=<null>",
                ":minimum_id 3/8=0", ":secondary_srid 3/4=<null>", ":sql_code 3/4=0", ":error_string 5/1024="});
  script.output(":sql_code", "0");
  EXPECT_EQ(DB_table_create_spatial_index_with_info(&inst, u"ROADS", u"SHAPE", &given), 0);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// A column of no layer: its storage probed, its shapes counted, the index name the DBMS
// derives, the metadata from what is given (or the coordinate reference's domain on an
// empty table given nothing) replaced, then the domain index made. A column that is not
// spatial is -114 and an ST_Geometry one is not made here.
TEST_F(OraSpatialIndexCreateTest, ColumnOfNoLayerGetsMetadataAndDomainIndex) {
  inst.dbms_release = 16;
  cache(0x8000000);
  // From here the lookup reports registration id 0, so the layer cached above no longer counts for
  // this column and no layer update is expected at the end.
  g_create_reg_id = 0;
  // Scripts the description of the column, the first statement for a column of no layer. A null
  // type describes a plain NUMBER column, which is the non-spatial case at the end of the test.
  const auto probe = [&](const char* type) {
    script.expect("SELECT SHAPE FROM GIS.ROADS");
    if (type) {
      script.column("SHAPE", SQLT_NTY, 0);
      script.column_object(type, std::string(type) == "SDO_GEOMETRY" ? "MDSYS" : "VYR");
    } else {
      script.column("SHAPE", SQLT_NUM, 22, 9, 0);
    }
  };
  struct Case {
    const char* what;
    bool given;  // an extent 0,0 .. 100,50 given, else nothing
    const char* x_upper;
    const char* y_upper;
  } cases[] = {
      {"the extent given", true, "100", "50"},
      {"nothing given on an empty table: the default reference's domain", false, "2147483647", "2147483647"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    probe("SDO_GEOMETRY");
    script.expect("select count(*) from GIS.ROADS x where x.SHAPE.SDO_GTYPE is not null");
    script.column("COUNT(*)", SQLT_NUM, 22, 38, 0);
    // With no shapes there is no extent to aggregate and no first value to take an srid from, so
    // both queries are absent here and the srid is inserted as NULL.
    script.row({"0"});
    // The name is built from up to six characters of the column name, the table's object id and
    // the column id: SHAPE, 4411 and 2 give SHAPE_4411_2_SIDX. It is read before the metadata is
    // touched and used for both the drop and the create.
    script.expect(
        "select upper(substr(atc.column_name,1,6))||'_'||ao.object_id||'_'||atc.column_id||'_SIDX' from "
        "user_objects ao, user_tab_columns atc where ao.object_name = atc.table_name and atc.table_name = "
        ":table_name and atc.column_name = :column_name");
    script.binds({":table_name 5/12=ROADS", ":column_name 5/12=SHAPE"});
    script.column("NAME", SQLT_CHR, 128);
    script.row({"SHAPE_4411_2_SIDX"});
    script.expect("DELETE FROM USER_SDO_GEOM_METADATA WHERE table_name = :table_name AND column_name = :column_name");
    script.binds({":table_name 1/10=ROADS", ":column_name 1/10=SHAPE"});
    // Deleting no row is normal for a column that never had metadata; the insert follows all the
    // same.
    script.row_count(0);
    script.expect(
        "INSERT INTO USER_SDO_GEOM_METADATA (table_name,column_name,srid,diminfo) VALUES "
        "(:1,:2,:3,MDSYS.SDO_DIM_ARRAY(MDSYS.SDO_DIM_ELEMENT(:4,:5,:6,:7),MDSYS.SDO_DIM_ELEMENT(:8,:9,:10,:11)))");
    // The lower bounds are 0 in both cases, so only the upper ones vary. Z and M never reach the
    // insert, because their bounds remain inverted or were not given, which leaves two dimensions
    // and eleven placeholders.
    script.binds({"#1 5/12=ROADS", "#2 5/12=SHAPE", "#3 3/4=<null>", "#4 5/4=X", "#5 4/8=0",
                  std::string("#6 4/8=") + c.x_upper, "#7 4/8=5e-07", "#8 5/4=Y", "#9 4/8=0",
                  std::string("#10 4/8=") + c.y_upper, "#11 4/8=5e-07"});
    script.row_count(1);
    // The text ends in a blank here, while the drop for an ST_Geometry column has none. The blanks
    // belong to the expected statement, as do the two before PARAMETERS below.
    script.expect("DROP INDEX SHAPE_4411_2_SIDX ");
    script.fail(1418, "ORA-01418: specified index does not exist");
    script.expect(
        "CREATE INDEX SHAPE_4411_2_SIDX ON GIS.ROADS(SHAPE) INDEXTYPE IS MDSYS.SPATIAL_INDEX  "
        "PARAMETERS('SDO_COMMIT_INTERVAL = 1000 ')");
    SPATIAL_INDEX_INFO given = sizes(0);
    // A minimum above its maximum marks a dimension as not given. Zeros would not do, as 0..0 is a
    // possible extent. The second case ignores this description, since it calls the entry point
    // that takes none.
    given.minx = given.miny = given.minz = given.minm = 9.999e35;
    given.maxx = given.maxy = given.maxz = given.maxm = -9.999e35;
    if (c.given) given.minx = 0, given.miny = 0, given.maxx = 100, given.maxy = 50;
    if (c.given) EXPECT_EQ(DB_table_create_spatial_index_with_info(&inst, u"ROADS", u"SHAPE", &given), 0);
    else EXPECT_EQ(DB_table_create_spatial_index(&inst, u"ROADS", u"SHAPE"), 0);
    EXPECT_EQ(script.faults(), "") << script.params_log();
    script.reset();
  }

  // A table with shapes and nothing given: the extent of its values and the srid of its
  // first value.
  probe("SDO_GEOMETRY");
  script.expect("select count(*) from GIS.ROADS x where x.SHAPE.SDO_GTYPE is not null");
  script.column("COUNT(*)", SQLT_NUM, 22, 38, 0);
  script.row({"5"});
  script.expect(
      "select upper(substr(atc.column_name,1,6))||'_'||ao.object_id||'_'||atc.column_id||'_SIDX' from "
      "user_objects ao, user_tab_columns atc where ao.object_name = atc.table_name and atc.table_name = "
      ":table_name and atc.column_name = :column_name");
  script.binds({":table_name 5/12=ROADS", ":column_name 5/12=SHAPE"});
  script.column("NAME", SQLT_CHR, 128);
  script.row({"SHAPE_4411_2_SIDX"});
  script.expect("select SDO_AGGR_MBR(SHAPE) from GIS.ROADS x where x.SHAPE.SDO_GTYPE IS NOT NULL ");
  script.defines({"1 108/0"});
  // The aggregate is a rectangle given by two corners, 1,2 and 10,20, so X runs from 1 to 10 and Y
  // from 2 to 20 in binds #5, #6, #9 and #10. Its own srid is NULL, which is why the first value
  // is read next for the 41 bound as #3.
  script.row({"2003, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 3), MDSYS.SDO_ORDINATE_ARRAY(1, 2, 10, 20)"});
  script.expect("select SHAPE from GIS.ROADS x where x.SHAPE.SDO_GTYPE is not null and ROWNUM = 1");
  script.defines({"1 108/0"});
  script.row({"2003, 41, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 3), MDSYS.SDO_ORDINATE_ARRAY(0, 0, 1, 1)"});
  // The column is described but no row follows, so srid 41 is found not to be a geographic
  // (GEOGCS) reference.
  script.expect("select srid from MDSYS.cs_srs where srid= :srid and wktext like 'GEOGCS%' ");
  script.binds({":srid 3/4=41"});
  script.column("SRID", SQLT_NUM, 22, 10, 0);
  script.expect("DELETE FROM USER_SDO_GEOM_METADATA WHERE table_name = :table_name AND column_name = :column_name");
  script.binds({":table_name 1/10=ROADS", ":column_name 1/10=SHAPE"});
  script.row_count(1);
  script.expect(
      "INSERT INTO USER_SDO_GEOM_METADATA (table_name,column_name,srid,diminfo) VALUES "
      "(:1,:2,:3,MDSYS.SDO_DIM_ARRAY(MDSYS.SDO_DIM_ELEMENT(:4,:5,:6,:7),MDSYS.SDO_DIM_ELEMENT(:8,:9,:10,:11)))");
  script.binds({"#1 5/12=ROADS", "#2 5/12=SHAPE", "#3 3/4=41", "#4 5/4=X", "#5 4/8=1", "#6 4/8=10", "#7 4/8=0.001",
                "#8 5/4=Y", "#9 4/8=2", "#10 4/8=20", "#11 4/8=0.001"});
  script.row_count(1);
  // This time the drop succeeds, which covers replacing an index that exists; the cases above
  // cover the missing one.
  script.expect("DROP INDEX SHAPE_4411_2_SIDX ");
  script.expect(
      "CREATE INDEX SHAPE_4411_2_SIDX ON GIS.ROADS(SHAPE) INDEXTYPE IS MDSYS.SPATIAL_INDEX  "
      "PARAMETERS('SDO_COMMIT_INTERVAL = 1000 ')");
  EXPECT_EQ(DB_table_create_spatial_index(&inst, u"ROADS", u"SHAPE"), 0);
  EXPECT_EQ(script.faults(), "") << script.params_log();
  script.reset();

  // The type is known from the description, so the call stops after this one statement: nothing is
  // counted, deleted or dropped.
  probe(nullptr);
  EXPECT_EQ(DB_table_create_spatial_index(&inst, u"ROADS", u"SHAPE"), QO_INVALID_COLUMN_KIND);
  EXPECT_EQ(script.faults(), "");
}


// An ST_Geometry column of no layer: an empty one listed with the type (its listed srid,
// its geometry type from the dimensions) and indexed with grids 0; on an older schema of
// the engine's own tables nothing is made without sizes; a column with shapes is indexed
// with the sizes given and the srid of its first value.
TEST_F(OraSpatialIndexCreateTest, StGeometryColumnOfNoLayer) {
  inst.st_release_read = 1;
  cache(0x8000000);
  g_create_reg_id = 0;
  // The three statements common to each ST_Geometry case: the description of the column, the count
  // of its shapes and the derived index name. They run even when nothing is made afterwards, as on
  // the older schema.
  const auto head = [&](const char* count) {
    script.expect("SELECT SHAPE FROM GIS.ROADS");
    script.column("SHAPE", SQLT_NTY, 0);
    script.column_object("ST_GEOMETRY", "VYR");
    script.expect("select count(*) from GIS.ROADS x where x.SHAPE.entity != 0 and x.SHAPE.numpts != 0");
    script.column("COUNT(*)", SQLT_NUM, 22, 38, 0);
    script.row({count});
    script.expect(
        "select upper(substr(atc.column_name,1,6))||'_'||ao.object_id||'_'||atc.column_id||'_SIDX' from "
        "user_objects ao, user_tab_columns atc where ao.object_name = atc.table_name and atc.table_name = "
        ":table_name and atc.column_name = :column_name");
    script.binds({":table_name 5/12=ROADS", ":column_name 5/12=SHAPE"});
    script.column("NAME", SQLT_CHR, 128);
    script.row({"SHAPE_4411_2_SIDX"});
  };
  // Scripts the drop and the create that end a successful case. The index name is seven characters
  // longer than the layer's A7_IX1 with its owner, so str1 takes 194 bytes instead of 180.
  const auto index = [&](const char* g1, const char* srid) {
    script.expect("DROP INDEX SHAPE_4411_2_SIDX");
    script.fail(1418, "ORA-01418: specified index does not exist");
    script.expect(kStIndexBlock);
    script.binds({":str1 1/194=CREATE INDEX SHAPE_4411_2_SIDX ON GIS.ROADS(SHAPE) INDEXTYPE IS VYR.ST_SPATIAL_INDEX "
                  "PARAMETERS('",
                  ":str2 1/48= PCTFREE 0 INITRANS 4') ", std::string(":g1 4/8=") + g1, ":g2 4/8=0", ":g3 4/8=0",
                  std::string(":srid 3/4=") + srid, ":sql_code 3/8=<null>", ":error_str 1/1024=<null>"});
    script.output(":sql_code", "0");
  };

  // Empty, a newer schema: listed with its srid, then indexed with grids 0.
  inst.release.release = 101000;
  head("0");
  script.expect(
      "select srid, properties from VYR.ST_GEOMETRY_COLUMNS where owner = upper(:owner_name) and table_name = "
      "upper(:table_name) and column_name = upper(:spatial_column)");
  script.binds({":owner_name 1/6=GIS", ":table_name 1/10=ROADS", ":spatial_column 1/10=SHAPE"});
  script.column("SRID", SQLT_NUM, 22);
  script.column("PROPERTIES", SQLT_NUM, 22);
  // The srid 3 is carried unchanged into the listing and the index. The properties are not: 1002
  // is read here and 1003 is bound below.
  script.row({"3", "1002"});
  // The block looks the column up first and inserts and commits only when it is not listed, so
  // running it for a listed column leaves the listing as it is.
  script.expect(
      "DECLARE ret INTEGER; BEGIN /* Wendal plsql */ ret := VYR.st_type_util.QO_SUCCESS; ret := "
      "VYR.st_geom_cols_util.select_gcol(:owner,:table_name,:spatial_column,:geom_type,:properties,:srid); IF ret = "
      "VYR.st_type_util.ST_TABLE_NOEXIST THEN "
      "VYR.st_geom_cols_util.insert_gcol(:owner,:table_name,:spatial_column,:geom_type,:properties,:srid); COMMIT; END "
      "IF; :sql_code := VYR.st_type_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string "
      ":= SQLERRM; END;");
  script.binds({":owner 1/6=GIS", ":table_name 1/10=ROADS", ":spatial_column 1/10=SHAPE",
                ":geom_type 1/22=ST_GEOMETRY", ":properties 3/4=1003", ":srid 3/4=3", ":sql_code 3/8=<null>",
                ":error_string 1/1024=<null>"});
  script.output(":sql_code", "0");
  index("0", "3");
  SPATIAL_INDEX_INFO z = sizes(0);
  z.minx = z.miny = z.minz = z.minm = 9.999e35;
  z.maxx = z.maxy = z.maxz = z.maxm = -9.999e35;
  // The bounds above are inverted, so this flag is the only thing the description says about the
  // dimensions of the column.
  z.dimension_flags = 0x10000;
  EXPECT_EQ(DB_table_create_spatial_index_with_info(&inst, u"ROADS", u"SHAPE", &z), 0);
  EXPECT_EQ(script.faults(), "") << script.params_log();
  script.reset();

  // Empty, a schema of release 10.0: nothing made without sizes.
  inst.release.release = 100000;
  // Nothing is scripted after the three common statements: on this release an empty column is
  // neither listed nor indexed, and the call still returns 0.
  head("0");
  EXPECT_EQ(DB_table_create_spatial_index(&inst, u"ROADS", u"SHAPE"), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // With shapes, the extent and sizes given: the first value's srid.
  head("12");
  // Reads one non-empty value. A value with no points still qualifies when its len is not 0. Its
  // srid 5 goes straight into the index block, without the auth_srid lookup that a layer's index
  // needs.
  script.expect(
      "select x.SHAPE.entity, x.SHAPE.srid, x.SHAPE.minz, x.SHAPE.minm, x.SHAPE.maxm from GIS.ROADS x where x.SHAPE "
      "is not null and (x.SHAPE.numpts > 0 or (x.SHAPE.numpts = 0 and x.SHAPE.len != 0)) and x.SHAPE.points is not "
      "null and rownum = 1");
  for (const char* c : {"ENTITY", "SRID", "MINZ", "MINM", "MAXM"}) script.column(c, SQLT_NUM, 22);
  script.row({"8", "5", nullptr, nullptr, nullptr});
  // Size and extent are both given, so neither the extent of the values nor the spatial reference
  // is queried.
  index("250", "5");
  SPATIAL_INDEX_INFO given = sizes(250);
  given.minx = 0, given.miny = 0, given.maxx = 100, given.maxy = 50;
  given.minz = given.minm = 9.999e35;
  given.maxz = given.maxm = -9.999e35;
  EXPECT_EQ(DB_table_create_spatial_index_with_info(&inst, u"ROADS", u"SHAPE", &given), 0);
  EXPECT_EQ(script.faults(), "") << script.params_log();
  script.reset();

  // With points and no sizes: sizes from their density in the units of the srid's
  // reference.
  head("12");
  script.expect(
      "select x.SHAPE.entity, x.SHAPE.srid, x.SHAPE.minz, x.SHAPE.minm, x.SHAPE.maxm from GIS.ROADS x where x.SHAPE "
      "is not null and (x.SHAPE.numpts > 0 or (x.SHAPE.numpts = 0 and x.SHAPE.len != 0)) and x.SHAPE.points is not "
      "null and rownum = 1");
  for (const char* c : {"ENTITY", "SRID", "MINZ", "MINM", "MAXM"}) script.column(c, SQLT_NUM, 22);
  // The entity is 1 here, the point case of the comment above, against 8 in the case before.
  script.row({"1", "5", nullptr, nullptr, nullptr});
  script.expect(
      "SELECT sr_name,x_offset,y_offset,xyunits,z_offset,z_scale,m_offset,m_scale,min_x,max_x,min_y,max_y,min_z,"
      "max_z,min_m,max_m,cs_name,cs_type,organization,org_coordsys_id,definition,description,cs_id FROM "
      "VYR.st_spatial_references WHERE srid = :srid_in");
  script.binds({":srid_in 3/4=5"});
  // The same origin and units, -1000, -1000 and 1000, as in the layer test that computes its
  // sizes. With the same count of 12 and the extent 100 x 50 the result must be the same grid size
  // too.
  script.row({"UNKNOWN", "-1000", "-1000", "1000", "0", "1", "0", "1", "0", "1", "0", "1", "0", "1", "0", "1",
              nullptr, nullptr, nullptr, nullptr, "UNKNOWN", nullptr, nullptr});
  index("20.412414523193153", "5");  // one point a cell: sqrt(100 x 50 / 12)
  given = sizes(0);
  given.minx = 0, given.miny = 0, given.maxx = 100, given.maxy = 50;
  given.minz = given.minm = 9.999e35;
  given.maxz = given.maxm = -9.999e35;
  EXPECT_EQ(DB_table_create_spatial_index_with_info(&inst, u"ROADS", u"SHAPE", &given), 0);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// With a positive first size the shapes are not looked at: the script goes straight to the srid
// lookup, the drop, the create and the layer update.
TEST_F(OraSpatialIndexCreateTest, StGeometryLayerIndexWithTheSizesGiven) {
  inst.st_release_read = 1;
  cache(0x4000000 | 0x100000);
  const SPATIAL_INDEX_INFO given = sizes(100, 300);
  script.expect("SELECT auth_srid FROM VYR.spatial_references WHERE srid = :srid_in");
  script.binds({":srid_in 3/4=41"});
  script.row({"3"});
  script.expect("DROP INDEX GIS.A7_IX1");
  // The same text as kStIndexBlock, and the layer update below is the same as kLayersUpdate. A
  // change to either statement has to be made in both places.
  script.expect(
      "declare str1      varchar2(1024);str2      varchar2(1024);grids     varchar2(256);g1 number := 0;g2 number := "
      "0;g3 number := 0;srid      integer;stmt      varchar2(2000);cur       integer;nrows     integer; begin str1 := "
      ":str1; str2 := :str2; g1 := :g1; g2 := :g2; g3 := :g3; srid := :srid; grids := 'ST_GRIDS = ' || to_char(g1); "
      "if g3 > 0 then grids := grids || ':' || to_char(g2) || ':' || to_char(g3); elsif g2 > 0 then grids := grids || "
      "':' || to_char(g2); end if; grids := grids || ' ST_SRID = ' || to_char(srid) || ' ST_COMMIT_ROWS = 10000 '; "
      "stmt := str1 || grids || str2; cur := dbms_sql.open_cursor; dbms_sql.parse(cur, stmt, dbms_sql.native); nrows "
      ":= dbms_sql.execute(cur); dbms_sql.close_cursor(cur); :sql_code := 0; EXCEPTION WHEN OTHERS THEN :sql_code := "
      "SQLCODE; :error_str := SQLERRM; end;");
  script.binds({":str1 1/180=CREATE INDEX GIS.A7_IX1 ON GIS.ROADS(SHAPE) INDEXTYPE IS VYR.ST_SPATIAL_INDEX "
                "PARAMETERS('",
                ":str2 1/48= PCTFREE 0 INITRANS 4') ", ":g1 4/8=100", ":g2 4/8=300", ":g3 4/8=0", ":srid 3/4=3",
                ":sql_code 3/8=<null>", ":error_str 1/1024=<null>"});
  script.output(":sql_code", "0");
  script.expect(
      "DECLARE layer  VYR.layers_util.layer_record_t; BEGIN /* Wendal plsql */ layer.layer_id := :layer_id; "
      "layer.description := :description; layer.gsize1 := :gsize1; layer.gsize2 := :gsize2; layer.gsize3 := "
      ":gsize3; layer.minx := :minx; layer.miny := :miny; layer.maxx := :maxx; layer.maxy := :maxy; layer.minz := "
      ":minz; layer.minm := :minm; layer.maxz := :maxz; layer.maxm := :maxm; layer.eflags := :eflags; "
      "layer.layer_mask := :layer_mask; layer.layer_config := :layer_config; layer.optimal_array_size := "
      ":optimal_array_size; layer.stats_date := :stats_date; layer.minimum_id := :minimum_id; layer.secondary_srid "
      ":= :secondary_srid; VYR.layers_util.update_layer (layer); :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION "
      "WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
  // The sizes given and the load-only flag (0x100000) taken off the ST_Geometry kind.
  script.binds({":layer_id 3/4=7", ":description 5/2=<null>", ":gsize1 4/8=100", ":gsize2 4/8=300", ":gsize3 4/8=0",
                ":minx 4/8=0", ":miny 4/8=0", ":maxx 4/8=0", ":maxy 4/8=0", ":minz 4/8=0", ":minm 4/8=0",
                ":maxz 4/8=0", ":maxm 4/8=0", ":eflags 3/4=67108864", ":layer_mask 3/4=0", ":layer_config 5/2=<null>",
                ":optimal_array_size 3/4=<null>", ":stats_date 3/4=<null>", ":minimum_id 3/8=0",
                ":secondary_srid 3/4=<null>", ":sql_code 3/4=0", ":error_string 5/1024="});
  script.output(":sql_code", "0");
  EXPECT_EQ(DB_table_create_spatial_index_with_info(&inst, u"ROADS", u"SHAPE", &given), 0);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

}  // namespace
