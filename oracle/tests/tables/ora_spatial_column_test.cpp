// What a spatial column of any table holds, over the scripted client: its storage kind
// as the DBMS describes it (-114 for others, with the text for another object type,
// -37 for no table), its shape types, srid and dimensions from the first value or, on
// an empty table, from its metadata, and its extent with the z and m ranges in place.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "layers/ora_column_storage.h"
#include "stream/ora_cursor_cache.h"
#include "tables/ora_spatial_column.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/statistics.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/common/layer_cache.h"
#include "vyr/oci/oci.h"
#include "vyr/shape/coordref.h"

namespace {

using namespace vyr::ora;

const char* kSample =
    "select SHAPE from GIS.ROADS x where x.SHAPE.SDO_GTYPE is not null and ROWNUM = 1";
// The current user's own table.
const char* kMetadata =
    "SELECT table_name,column_name,diminfo ,srid FROM USER_SDO_GEOM_METADATA             WHERE TABLE_NAME = "
    "UPPER(:table_name) AND COLUMN_NAME = UPPER(:column_name)";

// The window test of a query's SDO_GEOMETRY column's index, and its binds.
std::string window_of(const std::string& sql, const std::string& column) {
  return "select * from (" + sql + ") where MDSYS.sdo_filter(" + column +
         ", MDSYS.sdo_geometry(:s1,:s2,null,MDSYS.sdo_elem_info_array(:s3,:s4,:s5),MDSYS.sdo_ordinate_array(:s6,:s7,:"
         "s8,:s9,:s10,:s11)),'querytype=window') = 'TRUE' ";
}
std::string window_binds(const std::string& srid) {
  return ":s1 3/4=3003; :s2 3/4=" + srid +
         "; :s3 3/4=1; :s4 3/4=1003; :s5 3/4=3; :s6 4/8=-180; :s7 4/8=-90; :s8 4/8=0; :s9 4/8=180; :s10 4/8=90; "
         ":s11 4/8=0";
}
const char* kGeographic = "select srid from MDSYS.cs_srs where srid= :srid and wktext like 'GEOGCS%' ";

class OraSpatialColumnTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void TearDown() override {
    db_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.dbms_release = 19;
  }
  // The column as the DBMS describes it: an object type of a schema, or a plain type.
  void described(const char* type, const char* schema, int plain = SQLT_CHR) {
    script.expect("SELECT SHAPE FROM GIS.ROADS");
    if (type) {
      script.column("SHAPE", SQLT_NTY, 8);
      script.column_object(type, schema);
    } else {
      script.column("SHAPE", plain, 20);
    }
  }
  void sample(const char* value) {
    script.expect(kSample);
    script.defines({"1 108/0"});
    if (value) script.row({value});
  }
  void metadata(const char* diminfo, const char* srid) {
    script.expect(kMetadata);
    script.binds({":table_name 5/12=ROADS", ":column_name 5/12=SHAPE"});
    if (diminfo) script.row({"ROADS", "SHAPE", diminfo, srid});
  }
};

TEST_F(OraSpatialColumnTest, StorageKindAsTheDbmsDescribesIt) {
  struct Case {
    const char* what;
    const char* type;
    const char* schema;
    int32_t kind;
    int rc;
    const char* text;
  } cases[] = {
      {"SDO_GEOMETRY of MDSYS", "SDO_GEOMETRY", "MDSYS", 4, 0, ""},
      {"ST_GEOMETRY of VYR", "ST_GEOMETRY", "VYR", 3, 0, ""},
      {"a type of the same name elsewhere", "SDO_GEOMETRY", "GIS", 0, QO_INVALID_COLUMN_KIND,
       "Invalid Geometry Storage type"},
      {"another object type", "XMLTYPE", "SYS", 0, QO_INVALID_COLUMN_KIND, "Invalid Geometry Storage type"},
      {"a plain column", nullptr, nullptr, 0, QO_INVALID_COLUMN_KIND, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vyr_xerr_clear(&inst.common.xerr);
    described(c.type, c.schema);
    int32_t kind = -1;
    EXPECT_EQ(db_geometry_storage_kind(&inst, u"GIS", u"ROADS", u"SHAPE", &kind), c.rc);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(vyr::core::narrow(inst.common.xerr.message), c.text);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  script.expect("SELECT SHAPE FROM GIS.ROADS");
  script.fail_prepare(942, "ORA-00942: table or view does not exist");
  int32_t kind = 0;
  EXPECT_EQ(db_geometry_storage_kind(&inst, u"GIS", u"ROADS", u"SHAPE", &kind), QO_TABLE_NOEXIST);
  EXPECT_EQ(inst.common.xerr.dbms_code, 942);
  EXPECT_EQ(script.faults(), "");
  // A name that would leave the identifier is refused before anything is sent.
  double extent[4], zm[4];
  EXPECT_EQ(DB_table_get_spatial_extent(&inst, u"GIS", u"ROADS", u"SHAPE FROM DUAL --", 0, 0, extent, zm),
            QO_INVALID_NAME);
  EXPECT_EQ(script.faults(), "");
}

// The first value's gtype gives the flags: 3302 measured lines even without an "M"
// dimension, exactly 4000 nothing, 4001 both; its srid when it has one.
TEST_F(OraSpatialColumnTest, ShapeTypesFromTheFirstValue) {
  struct Case {
    const char* what;
    const char* value;
    int32_t shapes, srid, dims;
  } cases[] = {
      {"measured lines", "3302, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 2, 1), MDSYS.SDO_ORDINATE_ARRAY(0, 0, 0, 1, 1, 5)",
       2, 8307, 0x80000},
      {"a gtype of exactly 4000", "4000, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1, 1), MDSYS.SDO_ORDINATE_ARRAY(1, 2, 3, 4)",
       0, -999, 0},
      {"points with z and m", "4001, NULL, MDSYS.SDO_POINT_TYPE(1, 2, 3), NULL, NULL", 1, -999, 0x90000},
      {"areas", "2003, 41, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 3), MDSYS.SDO_ORDINATE_ARRAY(0, 0, 1, 1)", 8, 41, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sample(c.value);
    int32_t shapes = -1, srid = 0, dims = -1;
    EXPECT_EQ(S_sdo_sample_column(&inst, u"GIS", u"ROADS", u"SHAPE", &shapes, &srid, &dims), 0);
    EXPECT_EQ(shapes, c.shapes);
    EXPECT_EQ(srid, c.srid);
    EXPECT_EQ(dims, c.dims);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

// An empty table: the metadata's srid and dimensions; without metadata -998.
TEST_F(OraSpatialColumnTest, EmptyTableFromItsMetadata) {
  sample(nullptr);
  metadata("MDSYS.SDO_DIM_ELEMENT('X', 0, 100, 0.001), MDSYS.SDO_DIM_ELEMENT('Y', 0, 50, 0.001), "
           "MDSYS.SDO_DIM_ELEMENT('M', 0, 10, 0.001)",
           "41");
  int32_t shapes = -1, srid = 0, dims = -1;
  EXPECT_EQ(S_sdo_sample_column(&inst, u"GIS", u"ROADS", u"SHAPE", &shapes, &srid, &dims), 0);
  EXPECT_EQ(shapes, 0);
  EXPECT_EQ(srid, 41);
  EXPECT_EQ(dims, 0x80000);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  sample(nullptr);
  metadata(nullptr, nullptr);
  EXPECT_EQ(S_sdo_sample_column(&inst, u"GIS", u"ROADS", u"SHAPE", &shapes, &srid, &dims), 0);
  EXPECT_EQ(srid, -998);
  EXPECT_EQ(dims, 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // A table that is not there.
  script.expect(kSample);
  script.defines({"1 108/0"});
  script.fail(942, "ORA-00942: table or view does not exist");
  EXPECT_EQ(S_sdo_sample_column(&inst, u"GIS", u"ROADS", u"SHAPE", &shapes, &srid, &dims), QO_TABLE_NOEXIST);
  EXPECT_EQ(script.faults(), "");
}

// The whole answer for a column of measured lines in a geographic system: the value's
// flags and srid, kind 2, the index's dimensions (-1 without an index), the metadata's
// bounds as the extent and its third dimension as the m range. An ST_Geometry column
// of no layer is not sampled here.
TEST_F(OraSpatialColumnTest, ShapeTypeOfAnSdoGeometryColumn) {
  // The connection's cursor budget, asked for once, for the cached statements.
  script.expect(
      "BEGIN /* Wendal plsql */   :rval:= dbms_utility.get_parameter_value(:nval,:ival,:sval);:sql_code := "
      "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
  script.binds({":rval 3/4=0", ":nval 5/26=open_cursors", ":ival 3/4=0", ":sval 5/4000=", ":sql_code 3/4=0",
               ":error_string 5/1024="});
  script.output(":ival", "300");
  ASSERT_EQ(SGA_Param(&inst), 0);
  script.discard();
  // The index's dimensions through the connection's cached statement: three, then no
  // index.
  const std::string kIndexDimsSql =
      "select sdo_index_dims from all_sdo_index_metadata where sdo_index_owner = :owner_name and sdo_index_name = "
      "(select index_name from all_ind_columns where table_owner = :owner_name and table_name = :table_name and "
      "column_name = :column_name )";
  std::vector<std::vector<std::vector<std::string>>> answers = {{{"3"}}, {}};
  std::vector<std::string> asked;
  size_t next = 0;
  script.model(
      [&](const std::string& sql, std::vector<std::string>* columns) {
        if (sql != kIndexDimsSql) return false;
        columns->push_back("SDO_INDEX_DIMS");
        return true;
      },
      [&](vyr::oci::ScriptedCall& call) {
        asked.push_back(call.value(":OWNER_NAME") + " " + call.value(":TABLE_NAME") + " " + call.value(":COLUMN_NAME"));
        call.rows = answers[next++];
      });
  for (bool indexed : {true, false}) {
    SCOPED_TRACE(indexed);
    described("SDO_GEOMETRY", "MDSYS");
    sample("3302, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 2, 1), MDSYS.SDO_ORDINATE_ARRAY(0, 0, 0, 1, 1, 5)");
    script.expect("select srid from MDSYS.cs_srs where srid= :srid and wktext like 'GEOGCS%' ");
    script.binds({":srid 3/4=8307"});
    script.column("SRID", SQLT_NUM, 22, 10, 0);
    script.row({"8307"});
    metadata("MDSYS.SDO_DIM_ELEMENT('X', -180, 180, 0.05), MDSYS.SDO_DIM_ELEMENT('Y', -90, 90, 0.05), "
             "MDSYS.SDO_DIM_ELEMENT('M', 0, 500, 0.05)",
             "8307");
    int32_t shapes = 0, srid = 0, kind = 0, dims = 0, index_dims = 0;
    double extent[4] = {}, zm[4] = {};
    ASSERT_EQ(DB_table_get_shape_type(&inst, u"GIS", u"ROADS", u"SHAPE", &shapes, &srid, &kind, &dims, &index_dims,
                                      extent, zm),
              0);
    EXPECT_EQ(shapes, 2);
    EXPECT_EQ(srid, 8307);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(dims, 0x80000);
    EXPECT_EQ(index_dims, indexed ? 3 : -1);
    EXPECT_EQ((std::vector<double>(extent, extent + 4)), (std::vector<double>{-180, -90, 180, 90}));
    EXPECT_EQ((std::vector<double>(zm, zm + 4)),
              (std::vector<double>{DB_ENVELOPE_EMPTY_MIN, 0, DB_ENVELOPE_EMPTY_MAX, 500}));
    EXPECT_EQ(script.faults(), "");
  }
  EXPECT_EQ(asked, (std::vector<std::string>{"GIS ROADS SHAPE", "GIS ROADS SHAPE"}));
}

// An ST_Geometry column: the kind (multipart ones too), srid, heights and measures of its
// first value with points, read from its attributes (measures of -1 are none); an empty
// table gives the srid the type lists for the column, -998 when it lists none, and no
// shape type. The same sample over a query's one ST_Geometry column.
TEST_F(OraSpatialColumnTest, ShapeTypeOfAnStGeometryColumn) {
  inst.st_owner = u"VYR";
  inst.st_release_read = 1;
  const auto sample_of = [&](const std::string& from, const std::string& v, std::vector<const char*> row) {
    script.expect(("select " + v + ".entity, " + v + ".srid, " + v + ".minz, " + v + ".minm, " + v + ".maxm from " +
                   from + " where " + v + " is not null and (" + v + ".numpts > 0 or (" + v + ".numpts = 0 and " + v +
                   ".len != 0)) and " + v + ".points is not null and rownum = 1")
                      .c_str());
    for (const char* c : {"ENTITY", "SRID", "MINZ", "MINM", "MAXM"}) script.column(c, SQLT_NUM, 22);
    if (!row.empty()) script.row(row);
  };
  struct Case {
    const char* what;
    std::vector<const char*> row;  // empty: no value with points
    const char* listed;            // the type's srid of the column, null: not listed
    int32_t shapes, srid, dims;
  } cases[] = {
      {"multipoints with an srid", {"257", "3", nullptr, nullptr, nullptr}, nullptr, 1, 3, 0},
      {"simple lines with heights and measures", {"4", "3", "0", "1", "5"}, nullptr, 2, 3, 0x90000},
      {"areas whose measures are -1: none", {"264", "3", nullptr, "-1", "-1"}, nullptr, 8, 3, 0},
      {"an empty table of a listed column", {}, "7", 0, 7, 0},
      {"an empty table of a column not listed", {}, nullptr, 0, -998, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    described("ST_GEOMETRY", "VYR");
    sample_of("GIS.ROADS x", "x.SHAPE", c.row);
    if (c.row.empty()) {
      script.expect(
          "select srid, properties from VYR.ST_GEOMETRY_COLUMNS where owner = upper(:owner_name) and table_name = "
          "upper(:table_name) and column_name = upper(:spatial_column)");
      script.binds({":owner_name 1/6=GIS", ":table_name 1/10=ROADS", ":spatial_column 1/10=SHAPE"});
      script.column("SRID", SQLT_NUM, 22);
      script.column("PROPERTIES", SQLT_NUM, 22);
      if (c.listed) script.row({c.listed, "1002"});
    }
    int32_t shapes = -1, srid = 0, kind = -7, dims = -1, index_dims = 0;
    double extent[4] = {}, zm[4] = {};
    ASSERT_EQ(DB_table_get_shape_type(&inst, u"GIS", u"ROADS", u"SHAPE", &shapes, &srid, &kind, &dims, &index_dims,
                                      extent, zm),
              0);
    EXPECT_EQ(shapes, c.shapes);
    EXPECT_EQ(srid, c.srid);
    EXPECT_EQ(dims, c.dims);
    EXPECT_EQ(kind, -7) << "no coordinate kind for ST_Geometry";
    // The column's own sample answers the entity type as the value stores it.
    sample_of("GIS.ROADS x", "x.SHAPE", c.row);
    int32_t entity = -1;
    srid = 0;
    dims = -1;
    EXPECT_EQ(db_stgeom_sample_column(&inst, u"GIS", u"ROADS", u"SHAPE", &entity, &srid, &dims),
              c.row.empty() ? 1403 : 0);
    EXPECT_EQ(entity, c.row.empty() ? 0 : std::atoi(c.row[0]));
    EXPECT_EQ(srid, c.row.empty() ? 0 : c.srid);
    EXPECT_EQ(dims, c.dims);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }

  const char* sql = "SELECT id, shape FROM roads";
  script.expect(sql);
  script.column("ID", SQLT_NUM, 22, 10, 0);
  script.column("SHAPE", SQLT_NTY, 8);
  script.column_object("ST_GEOMETRY", "VYR");
  sample_of("(SELECT id, shape FROM roads) q", "q.\"SHAPE\"", {"257", "-999", "1", nullptr, nullptr});
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(db_coordref_create_with_text(&ref, 1024), 0);
  int16_t count = -1;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t srid = 0, kind = -1, id = 0, flags = -1;
  ASSERT_EQ(DB_query_get_shape_type(&inst, nullptr, vyr::core::widen(sql).c_str(), &count, &defs, &srid, &kind, &id,
                                    &flags, ref),
            0);
  EXPECT_EQ(kind, 3);
  EXPECT_EQ(srid, -999);
  EXPECT_EQ(id, -999);
  EXPECT_EQ(flags, 0x10000);
  ASSERT_EQ(count, 2);
  std::free(defs);
  EXPECT_EQ(script.faults(), "");
  db_coordref_free_with_text(ref);
}

// The ST_Geometry sample pastes names into its text: a table's owner, table or column
// that is no identifier is refused with nothing sent; a query's column is quoted with
// its own quotes doubled, so that a described name cannot end the identifier.
TEST_F(OraSpatialColumnTest, TheStGeometrySampleTakesOnlyIdentifiers) {
  const std::u16string good = u"GIS";
  struct Case {
    const char* what;
    std::u16string owner, table, column;
  } refused[] = {
      {"an owner with a statement after it", u"GIS x; DELETE FROM T", u"ROADS", u"SHAPE"},
      {"a table that ends the sample's text", u"GIS", u"ROADS x where 1=1 --", u"SHAPE"},
      {"a column with a quote left open", good, u"ROADS", u"\"SHAPE"},
      {"an empty column", good, u"ROADS", u""},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    int32_t entity = -1, srid = 5, dims = -1;
    EXPECT_EQ(db_stgeom_sample_column(&inst, c.owner, c.table, c.column, &entity, &srid, &dims), QO_INVALID_NAME);
    EXPECT_EQ(entity, 0);
    EXPECT_EQ(srid, 5);
  }
  EXPECT_EQ(script.statements(), "");

  const std::string v = "q.\"SH\"\"APE\"";
  script.expect(("select " + v + ".entity, " + v + ".srid, " + v + ".minz, " + v + ".minm, " + v +
                 ".maxm from (SELECT id FROM roads) q where " + v + " is not null and (" + v + ".numpts > 0 or (" + v +
                 ".numpts = 0 and " + v + ".len != 0)) and " + v + ".points is not null and rownum = 1")
                    .c_str());
  for (const char* c : {"ENTITY", "SRID", "MINZ", "MINM", "MAXM"}) script.column(c, SQLT_NUM, 22);
  script.row({"8", "3", nullptr, nullptr, nullptr});
  int32_t shapes = 0, srid = 0, dims = -1;
  EXPECT_EQ(db_stgeom_sample_query_shape(&inst, u"SELECT id FROM roads", u"SH\"APE", &shapes, &srid, &dims), 0);
  EXPECT_EQ(shapes, 8);
  EXPECT_EQ(srid, 3);
  EXPECT_EQ(script.faults(), "");
}

// The extent of an SDO_GEOMETRY column with heights and measures: z and m in the
// range's own places (min z, min m, max z, max m).
TEST_F(OraSpatialColumnTest, ExtentOfAnSdoGeometryColumn) {
  described("SDO_GEOMETRY", "MDSYS");
  script.expect("select SDO_AGGR_MBR(SHAPE) from GIS.ROADS x where x.SHAPE.SDO_GTYPE IS NOT NULL ");
  script.defines({"1 108/0"});
  script.row({"4003, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 3), "
              "MDSYS.SDO_ORDINATE_ARRAY(1, 2, 3, 4, 10, 20, 30, 40)"});
  double extent[4] = {}, zm[4] = {};
  ASSERT_EQ(DB_table_get_spatial_extent(&inst, nullptr, u"roads", u"shape", 0, 0, extent, zm), 0);
  EXPECT_EQ((std::vector<double>(extent, extent + 4)), (std::vector<double>{1, 2, 10, 20}));
  EXPECT_EQ((std::vector<double>(zm, zm + 4)), (std::vector<double>{3, 4, 30, 40}));
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // An empty column leaves both empty.
  described("SDO_GEOMETRY", "MDSYS");
  script.expect("select SDO_AGGR_MBR(SHAPE) from GIS.ROADS x where x.SHAPE.SDO_GTYPE IS NOT NULL ");
  script.defines({"1 108/0"});
  ASSERT_EQ(DB_table_get_spatial_extent(&inst, u"GIS", u"ROADS", u"SHAPE", 0, 0, extent, zm), 0);
  EXPECT_EQ(extent[0], DB_ENVELOPE_EMPTY_MIN);
  EXPECT_EQ(zm[3], DB_ENVELOPE_EMPTY_MAX);
  EXPECT_EQ(script.faults(), "");
}

// The coordinate reference of a column from its metadata's srid: the system of that
// code with its default offsets and units; none (srid NULL) the default reference with
// -999; an srid no library or DBMS knows a system of, -142.
TEST_F(OraSpatialColumnTest, CoordinateReferenceFromTheMetadataSrid) {
  inst.table_coordref = &db_table_coordref;
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(db_coordref_create_with_text(&ref, 1024), 0);
  described("SDO_GEOMETRY", "MDSYS");
  metadata("MDSYS.SDO_DIM_ELEMENT('X', -180, 180, 0.05), MDSYS.SDO_DIM_ELEMENT('Y', -90, 90, 0.05)", "4326");
  ASSERT_EQ(DB_table_get_coordref(&inst, u"gis", u"roads", u"shape", 0, ref), 0);
  EXPECT_EQ(ref->srid, 4326);
  EXPECT_EQ(ref->falsex, -400);
  EXPECT_EQ(ref->xyunits, 1e9);
  EXPECT_NE(std::string(ref->description).find("WGS"), std::string::npos) << ref->description;
  EXPECT_EQ(script.faults(), "");
  script.reset();

  described("SDO_GEOMETRY", "MDSYS");
  metadata("MDSYS.SDO_DIM_ELEMENT('X', 0, 100, 0.5), MDSYS.SDO_DIM_ELEMENT('Y', 0, 100, 0.5)", nullptr);
  ASSERT_EQ(DB_table_get_coordref(&inst, nullptr, u"ROADS", u"SHAPE", 0, ref), 0);
  EXPECT_EQ(ref->srid, -999);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  described("SDO_GEOMETRY", "MDSYS");
  metadata("MDSYS.SDO_DIM_ELEMENT('X', 0, 100, 0.5), MDSYS.SDO_DIM_ELEMENT('Y', 0, 100, 0.5)", "999999");
  script.expect("SELECT wktext from MDSYS.CS_SRS WHERE srid = :id");
  script.binds({":id 3/4=999999"});
  script.column("WKTEXT", SQLT_CHR, 2000);
  EXPECT_EQ(DB_table_get_coordref(&inst, nullptr, u"ROADS", u"SHAPE", 0, ref), QO_COORDSYS_UNKNOWN);
  EXPECT_EQ(script.faults(), "");
  db_coordref_free_with_text(ref);
}

// An ST_Geometry column's reference: the srid the type lists for the column, else its
// first value's, read as the type's spatial reference (origins, units, rounding values
// and definition, its system attached); neither gives the default reference with -999.
TEST_F(OraSpatialColumnTest, CoordinateReferenceOfAnStGeometryColumn) {
  inst.table_coordref = &db_table_coordref;
  inst.st_owner = u"VYR";
  inst.st_release_read = 1;
  const char* kDefinition =
      "PROJCS[\"NAD_1983_UTM_Zone_10N\",GEOGCS[\"GCS_North_American_1983\",DATUM[\"D_North_American_1983\","
      "SPHEROID[\"GRS_1980\",6378137.0,298.257222101]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\","
      "0.0174532925199433]],PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Easting\",500000.0],"
      "PARAMETER[\"False_Northing\",0.0],PARAMETER[\"Central_Meridian\",-123.0],PARAMETER[\"Scale_Factor\","
      "0.9996],PARAMETER[\"Latitude_Of_Origin\",0.0],UNIT[\"Meter\",1.0]]";
  const auto listed = [&](const char* srid) {
    script.expect(
        "select srid, properties from VYR.ST_GEOMETRY_COLUMNS where owner = upper(:owner_name) and table_name = "
        "upper(:table_name) and column_name = upper(:spatial_column)");
    script.binds({":owner_name 1/6=GIS", ":table_name 1/10=ROADS", ":spatial_column 1/10=SHAPE"});
    script.column("SRID", SQLT_NUM, 22);
    script.column("PROPERTIES", SQLT_NUM, 22);
    if (srid) script.row({srid, "1002"});
  };
  const auto first_value = [&](const char* srid) {
    script.expect(
        "SELECT VYR.st_srid(x.SHAPE) FROM GIS.ROADS x where x.SHAPE is not null and x.SHAPE.points is not null and "
        "ROWNUM = 1");
    script.column("SRID", SQLT_NUM, 22);
    if (srid) script.row({srid});
  };
  const auto spref = [&](const char* srid) {
    script.expect(
        "SELECT sr_name,x_offset,y_offset,xyunits,z_offset,z_scale,m_offset,m_scale,min_x,max_x,min_y,max_y,min_z,"
        "max_z,min_m,max_m,cs_name,cs_type,organization,org_coordsys_id,definition,description,cs_id FROM "
        "VYR.st_spatial_references WHERE srid = :srid_in");
    script.binds({std::string(":srid_in 3/4=") + srid});
    script.row({"UTM10", "-5120900", "-9998100", "10000", "-100000", "10000", "-1000", "1000", "0", "1", "0", "1",
                "0", "1", "0", "1", "NAD_1983_UTM_Zone_10N", "PROJECTED", "EPSG", "26910", kDefinition, nullptr,
                "26910"});
  };
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(db_coordref_create_with_text(&ref, 1024), 0);
  struct Case {
    const char* what;
    const char* listed_srid;  // null: not listed
    const char* sampled;      // the first value's srid; null: no value (or not read)
    int32_t srid;
  } cases[] = {
      {"listed", "3", nullptr, 3},
      {"not listed: the first value's", nullptr, "5", 5},
      {"neither: the default reference", nullptr, nullptr, -999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    described("ST_GEOMETRY", "VYR");
    listed(c.listed_srid);
    if (!c.listed_srid) first_value(c.sampled);
    if (c.srid > 0) spref(std::to_string(c.srid).c_str());
    ASSERT_EQ(DB_table_get_coordref(&inst, u"gis", u"roads", u"shape", 0, ref), 0);
    EXPECT_EQ(ref->srid, c.srid);
    if (c.srid > 0) {
      EXPECT_EQ(ref->falsex, -5120900);
      EXPECT_EQ(ref->xyunits, 10000);
      EXPECT_EQ(ref->xy_round, KxsCalcCRound(10000));
      EXPECT_STREQ(ref->description, kDefinition);
      EXPECT_NE(ref->coordsys, nullptr) << "the definition's system attached";
    }
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  // The type without a reference of the srid: the read's failure.
  described("ST_GEOMETRY", "VYR");
  listed("44");
  script.expect(
      "SELECT sr_name,x_offset,y_offset,xyunits,z_offset,z_scale,m_offset,m_scale,min_x,max_x,min_y,max_y,min_z,"
      "max_z,min_m,max_m,cs_name,cs_type,organization,org_coordsys_id,definition,description,cs_id FROM "
      "VYR.st_spatial_references WHERE srid = :srid_in");
  script.binds({":srid_in 3/4=44"});
  script.column("SR_NAME", SQLT_CHR, 128);
  EXPECT_EQ(DB_table_get_coordref(&inst, nullptr, u"ROADS", u"SHAPE", 0, ref), QO_DB_IO_ERROR);
  EXPECT_EQ(script.faults(), "");
  db_coordref_free_with_text(ref);
}

// A query's one spatial column: its srid and dimensions from its first value with a
// gtype, the coordinate reference of that srid and the query's columns (the index's
// window test failing changes none of it); none or two spatial columns answer -47 and
// -133 with the default reference of srid -998.
TEST_F(OraSpatialColumnTest, ShapeTypeOfAQuerysSpatialColumn) {
  const char* sql = "SELECT id, shape FROM roads ORDER BY id";
  const auto describe = [&](int spatial) {
    script.expect(sql);
    script.column("ID", SQLT_NUM, 22, 10, 0);
    for (int k = 0; k < spatial; ++k) {
      script.column(k ? "SHAPE2" : "SHAPE", SQLT_NTY, 8);
      script.column_object("SDO_GEOMETRY", "MDSYS");
    }
  };
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(db_coordref_create_with_text(&ref, 1024), 0);
  int16_t count = -1;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t srid = 0, kind = -1, id = 0, flags = -1;
  for (const auto& [spatial, rc] : {std::pair{0, QO_NO_SPATIAL_COLUMN}, std::pair{2, QO_MULTIPLE_SPATIAL_COLUMNS}}) {
    SCOPED_TRACE(spatial);
    describe(spatial);
    EXPECT_EQ(DB_query_get_shape_type(&inst, nullptr, vyr::core::widen(sql).c_str(), &count, &defs, &srid, &kind, &id,
                                      &flags, ref),
              rc);
    EXPECT_EQ(ref->srid, -998);
    EXPECT_EQ(id, -998);
    EXPECT_EQ(defs, nullptr);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  // Measures: the column's index is tried with a three-dimensional window, whose
  // failure does not fail the sampling nor stays behind as the instance's error.
  for (const int window_error : {0, 942}) {
    SCOPED_TRACE(window_error);
    describe(1);
    script.expect("SELECT q.\"SHAPE\" FROM (SELECT id, shape FROM roads ORDER BY id) q WHERE q.\"SHAPE\".SDO_GTYPE "
                  "IS NOT NULL AND ROWNUM = 1");
    script.defines({"1 108/0"});
    script.row({"3302, 4326, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 2, 1), MDSYS.SDO_ORDINATE_ARRAY(0, 0, 0, 1, 1, 5)"});
    script.expect((window_of("SELECT id, shape FROM roads ORDER BY id", "\"SHAPE\"")).c_str());
    script.binds({window_binds("4326")});
    if (window_error) {
      script.fail(window_error, "ORA-00942: table or view does not exist");
    } else {
      script.expect(kGeographic);
      script.binds({":srid 3/4=4326"});
      script.column("SRID", SQLT_NUM, 22, 10, 0);
      script.row({"4326"});
    }
    srid = 0, kind = -1, id = 0, flags = -1;
    ASSERT_EQ(DB_query_get_shape_type(&inst, nullptr, vyr::core::widen(sql).c_str(), &count, &defs, &srid, &kind, &id,
                                      &flags, ref),
              0);
    EXPECT_EQ(inst.common.xerr.code, 0);
    EXPECT_EQ(inst.common.xerr.dbms_code, 0);
    EXPECT_EQ(kind, 4);
    EXPECT_EQ(srid, 4326);
    EXPECT_EQ(id, 4326);
    EXPECT_EQ(flags, 0x80000);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(vyr::core::narrow(defs[1].name), "SHAPE");
    std::free(defs);
    defs = nullptr;
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  db_coordref_free_with_text(ref);
}

// The dimensions of a query's SDO_GEOMETRY index: a window of three dimensions that
// runs (with rows or none) means 3, ORA-29902 means 2 and is no failure, another error
// is -51 with the Oracle error kept; the srid goes unbound below 1, and a srid of 1 or
// more sets a coordinate-system kind still unknown.
TEST_F(OraSpatialColumnTest, AQuerysIndexDimensionsComeFromAThreeDimensionalWindow) {
  const std::u16string sql = u"SELECT id, shape FROM roads";
  struct Case {
    const char* what;
    int32_t srid;
    int rows;          // rows the window finds
    int error;         // ORA- code of the window, 0 none
    int geographic;    // -1: the srid's system is not asked for
    int rc, dims, kind;
  } cases[] = {
      {"rows in the window", 4326, 2, 0, 1, 0, 3, 2},
      {"no row in the window", 2193, 0, 0, 0, 0, 3, 4},
      {"a two-dimensional index", 4326, 0, 29902, 1, 0, 2, 2},
      {"no srid: unbound, the kind left alone", 0, 1, 0, -1, 0, 3, 0},
      {"a table gone: its error kept", 2193, 0, 942, -1, QO_DB_IO_ERROR, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.expect(window_of("SELECT id, shape FROM roads", "\"SHAPE\"").c_str());
    script.binds({window_binds(c.srid < 1 ? "<null>" : std::to_string(c.srid))});
    for (int r = 0; r < c.rows; ++r) script.row({"1", "NULL"});
    if (c.error) script.fail(c.error, c.error == 29902 ? "ORA-29902: error in executing ODCIIndexStart() routine"
                                                       : "ORA-00942: table or view does not exist");
    if (c.geographic >= 0) {
      script.expect(kGeographic);
      script.binds({":srid 3/4=" + std::to_string(c.srid)});
      script.column("SRID", SQLT_NUM, 22, 10, 0);
      if (c.geographic) script.row({std::to_string(c.srid).c_str()});
    }
    int32_t kind = 0, dims = -1;
    EXPECT_EQ(S_sdo_query_index_dims(&inst, sql, u"\"SHAPE\"", c.srid, &kind, &dims), c.rc);
    EXPECT_EQ(dims, c.dims);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(inst.common.xerr.dbms_code, c.rc ? c.error : 0);
    EXPECT_EQ(script.faults(), "");
    script.reset();
    vyr_xerr_clear(&inst.common.xerr);
  }
  // A kind already known is kept without asking.
  script.expect(window_of("SELECT id, shape FROM roads", "\"SHAPE\"").c_str());
  script.binds({window_binds("4326")});
  int32_t kind = 4, dims = -1;
  EXPECT_EQ(S_sdo_query_index_dims(&inst, sql, u"\"SHAPE\"", 4326, &kind, &dims), 0);
  EXPECT_EQ(kind, 4);
  EXPECT_EQ(dims, 3);
  EXPECT_EQ(script.faults(), "");
}

// A query's ST_Geometry column is one of the instance's ST_Geometry owner's type: with
// that owner not VYR, VYR's ST_GEOMETRY is no spatial column and the owner's is (seen
// beside an SDO_GEOMETRY as two spatial columns).
TEST_F(OraSpatialColumnTest, AQuerysStGeometryColumnIsTheInstanceOwners) {
  inst.st_release_read = 1;
  inst.st_owner = u"GEO_ST";
  const char* sql = "SELECT id, shape FROM roads";
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> objects;  // type, schema
    int rc;
  } cases[] = {
      {"VYR's type is not the instance's", {{"ST_GEOMETRY", "VYR"}}, QO_NO_SPATIAL_COLUMN},
      {"the owner's type counts", {{"ST_GEOMETRY", "GEO_ST"}, {"SDO_GEOMETRY", "MDSYS"}}, QO_MULTIPLE_SPATIAL_COLUMNS},
  };
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(db_coordref_create_with_text(&ref, 1024), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.expect(sql);
    script.column("ID", SQLT_NUM, 22, 10, 0);
    int k = 0;
    for (const auto& [type, schema] : c.objects) {
      script.column(k++ ? "SHAPE2" : "SHAPE", SQLT_NTY, 8);
      script.column_object(type, schema);
    }
    int16_t count = -1;
    DB_COLUMN_DEF* defs = nullptr;
    int32_t srid = 0, kind = -1, id = 0, flags = -1;
    EXPECT_EQ(DB_query_get_shape_type(&inst, nullptr, vyr::core::widen(sql).c_str(), &count, &defs, &srid, &kind, &id,
                                      &flags, ref),
              c.rc);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  db_coordref_free_with_text(ref);
}

}  // namespace
