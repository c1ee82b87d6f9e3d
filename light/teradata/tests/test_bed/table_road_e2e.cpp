// A client's table road through the Teradata build: it creates a table from a
// description, inserts rows, updates one by its key, deletes by condition and by keys,
// and lists the catalogue. The statements the server sends are the bed's script.
#include <vyr/client/edit.h>
#include <vyr/client/table.h>
#include <vyr/shape/coordref.h>

#include "server_e2e_fixture.h"

namespace {

namespace vc = vyr::client;

class VYR_ON_BED(TableRoad) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(TableRoad)() {
    need({"DB_dbms_table_create_with_metadata", "DB_stream_init_insert_noreg_table", "DB_stream_init_set_noreg_row",
          "DB_stream_delete_where", "DB_stream_delete_by_ids", "DB_table_list"});
  }
};

vc::ColumnMetadata column(const char16_t* name, int32_t type, int32_t size, bool nullable) {
  vc::ColumnMetadata c;
  std::u16string n(name);
  n.copy(c.record.name, n.size());
  c.record.column_type = type;
  c.record.size = size;
  c.record.nullable = nullable ? 1 : 0;
  return c;
}

TEST_F(VYR_ON_BED(TableRoad), CreateInsertUpdateDeleteAndList) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(0, KxCoordRefCreate(&ref));
  std::vector<char> description(1024);
  ref->description = description.data();
  ASSERT_EQ(0, vc::table_create_with_metadata(c, u"roads",
                                              {column(u"CODE", DB_CT_INTEGER, 0, false),
                                               column(u"DESCR", DB_CT_STRING, 20, true)},
                                              u"", {u"CODE"}, ref));
  ref->description = nullptr;
  KxCoordRefFree(ref);
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"roads", {u"code", u"descr"}, &cols)) << stream_error(c, stream);
  for (int32_t i = 1; i <= 3; ++i)
    ASSERT_EQ(0, vc::stream_insert_row(c, stream, cols.defs, {vc::EditValue::of(i), vc::EditValue::of_text(u"road")}))
        << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));

  ASSERT_EQ(0, vc::stream_set_row_by_id(c, stream, u"roads", {u"descr"}, &cols)) << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_update_row(c, stream, cols.defs, {vc::EditValue::of_text(u"lane"), vc::EditValue::of(2)}))
      << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));

  ASSERT_EQ(0, vc::stream_delete_where(c, stream, u"roads", u"code > 2")) << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_delete_by_ids(c, stream, u"roads", {1})) << stream_error(c, stream);

  std::vector<std::u16string> names;
  ASSERT_EQ(0, vc::table_list(c, 0, &names));
  ASSERT_EQ(1u, names.size());
  EXPECT_EQ(u"EDITOR1.ROADS", names[0]);
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

}  // namespace

// The main road on the bed's model: the shape column's kind, the search shape as WKB or
// text, the reduced server, the codes of a table made twice and of a row without its key,
// what the DBMS keeps of a client's point, and whether the insert stream is told its units
// before its set-up.
#define VYR_LIGHT_ROAD_TRAITS \
  lightroad::RoadTraits { 10, true, false, QO_OBJECT_EXISTS, QO_DB_IO_ERROR, "POINT", false }
#include "vyr/light/testing/main_road_e2e.h"
#undef VYR_LIGHT_ROAD_TRAITS

namespace {

// The statements of each stage with the values they bind, in order (bytes as \\xHH, the
// search box by its name).
const lightroad::RoadSent& road_sent() {
  static const lightroad::RoadSent sent{
    /* connect */
      "SELECT CURRENT_USER\n"
      " SELECT DefaultCharType  FROM dbc.UsersV u  WHERE u.UserName = CURRENT_USER\n"
      " SELECT Transaction_Mode  FROM dbc.SessionInfoX s  WHERE s.UserName = CURRENT_USER\n"
      "SELECT CURRENT_TIMESTAMP\n"
      "binds:\n"
      "\n"
      "\n"
      "\n"
      "\n",
    /* table */
      "CREATE MULTISET TABLE EDITOR1.PARCELS (ID INTEGER NOT NULL, NAME VARCHAR(32), SHAPE SYSUDTLIB.ST_Geometry, PRIMARY KEY ( ID )  ) \n"
      "CALL SYSSPATIAL.DropGeometryColumn ('',?,?,?,?) \n"
      " SELECT srid  FROM SYSSPATIAL.SPATIAL_REF_SYS  WHERE ( srtext = ? OR         ( auth_name = ? AND           auth_srid = ? ) ) \n"
      "CALL SYSSPATIAL.AddGeometryColumn ('',?,?,?,?,?,0,0,0,0,?) \n"
      "CREATE MULTISET TABLE EDITOR1.PARCELS (ID INTEGER NOT NULL, NAME VARCHAR(32), SHAPE SYSUDTLIB.ST_Geometry, PRIMARY KEY ( ID )  ) \n"
      "binds:\n"
      "\n"
      "1=EDITOR1;2=PARCELS;3=SHAPE;4=<out>;\n"
      "1=GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]];2=EPSG;3=4326;\n"
      "1=EDITOR1;2=PARCELS;3=SHAPE;4=4326;5=ST_Geometry;6=<out>;\n",
    /* prepare */
      "SELECT id, name, shape FROM editor1.parcels WHERE (shape.ST_Intersects(NEW ST_Geometry(?,?) ) ) = 1 ORDER BY id\n"
      "binds:\n",
    /* load */
      "SELECT ID, NAME, SHAPE FROM EDITOR1.PARCELS \n"
      " SELECT    CASE geom_type    WHEN 'ST_POINT'           THEN 1    WHEN 'ST_LINESTRING'      THEN 3    WHEN 'ST_POLYGON'         THEN 5    WHEN 'ST_MULTIPOINT'      THEN 7    WHEN 'ST_MULTILINESTRING' THEN 9    WHEN 'ST_MULTIPOLYGON'    THEN 11    ELSE 0    END AS geometry_type,    coord_dimension  FROM SYSSPATIAL.GEOMETRY_COLUMNS  WHERE f_table_schema = ?  AND f_table_name = ?  AND f_geometry_column = ? \n"
      "INSERT INTO EDITOR1.PARCELS ( ID, NAME, SHAPE ) VALUES ( ? , ? ,  NEW ST_Geometry(CAST(? AS CLOB), ?) ) \n"
      "SELECT id, name, shape FROM parcels\n"
      "SELECT ID, NAME, SHAPE FROM EDITOR1.PARCELS \n"
      " SELECT    CASE geom_type    WHEN 'ST_POINT'           THEN 1    WHEN 'ST_LINESTRING'      THEN 3    WHEN 'ST_POLYGON'         THEN 5    WHEN 'ST_MULTIPOINT'      THEN 7    WHEN 'ST_MULTILINESTRING' THEN 9    WHEN 'ST_MULTIPOLYGON'    THEN 11    ELSE 0    END AS geometry_type,    coord_dimension  FROM SYSSPATIAL.GEOMETRY_COLUMNS  WHERE f_table_schema = ?  AND f_table_name = ?  AND f_geometry_column = ? \n"
      "INSERT INTO EDITOR1.PARCELS ( ID, NAME, SHAPE ) VALUES ( ? , ? ,  NEW ST_Geometry(CAST(? AS CLOB), ?) ) \n"
      "SELECT id, name, shape FROM parcels\n"
      "binds:\n"
      "1=EDITOR1;2=PARCELS;3=SHAPE;\n"
      "1=1;2=mill;3=POINT (2 3);4=4326;\n"
      "1=2;2=ford;3=POINT (5 5);4=4326;\n"
      "1=3;2=hill;3=POINT (40 40);4=4326;\n"
      "1=EDITOR1;2=PARCELS;3=SHAPE;\n"
      "1=<null>;2=again;3=POINT (1 1);4=4326;\n",
    /* query */
      " SELECT    auth_srid,    srtext  FROM SYSSPATIAL.SPATIAL_REF_SYS  WHERE srid = ? \n"
      "SELECT id, nosuch FROM editor1.parcels\n"
      "binds:\n"
      "1=POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0));2=4326;\n"
      "1=4326;\n",
    /* reads */
      "SELECT id, name FROM editor1.parcels ORDER BY id\n"
      "SELECT id FROM editor1.nosuch\n"
      "binds:\n"
      "\n",
    /* save */
      "SELECT ID, NAME, SHAPE FROM EDITOR1.PARCELS \n"
      " SELECT    CASE geom_type    WHEN 'ST_POINT'           THEN 1    WHEN 'ST_LINESTRING'      THEN 3    WHEN 'ST_POLYGON'         THEN 5    WHEN 'ST_MULTIPOINT'      THEN 7    WHEN 'ST_MULTILINESTRING' THEN 9    WHEN 'ST_MULTIPOLYGON'    THEN 11    ELSE 0    END AS geometry_type,    coord_dimension  FROM SYSSPATIAL.GEOMETRY_COLUMNS  WHERE f_table_schema = ?  AND f_table_name = ?  AND f_geometry_column = ? \n"
      "INSERT INTO EDITOR1.PARCELS ( ID, NAME, SHAPE ) VALUES ( ? , ? ,  NEW ST_Geometry(CAST(? AS CLOB), ?) ) \n"
      "SELECT id, name, shape FROM parcels\n"
      "binds:\n"
      "1=EDITOR1;2=PARCELS;3=SHAPE;\n"
      "1=4;2=weir;3=POINT (6 7);4=4326;\n",
    /* disconnect */
      "binds:\n"};
  return sent;
}

// A refusal at each stage: a step of the table's making, the first row of the load, the
// client's query at its prepare, the save's commit.
const std::vector<lightroad::StageFault>& road_faults() {
  static const std::vector<lightroad::StageFault> faults = {
      {"table", "CALL SYSSPATIAL.AddGeometryColumn ('',?,?,?,?,?,0,0,0,0,?) ", {"EDITOR1", "PARCELS", "SHAPE", "4326", "ST_Geometry", "<out>"}, "HY000", 0, QO_DB_IO_ERROR},
      {"load", "INSERT INTO EDITOR1.PARCELS ( ID, NAME, SHAPE ) VALUES ( ? , ? ,  NEW ST_Geometry(CAST(? AS CLOB), ?) ) ", {"1", "mill", "POINT (2 3)", "4326"}, "23000", 2801, QO_DB_IO_ERROR},
      {"query", "SELECT id, name, shape FROM editor1.parcels WHERE (shape.ST_Intersects(NEW ST_Geometry(?,?) ) ) = 1 ORDER BY id", {}, "42000", 0, QO_SQL_SYNTAX_ERROR},
      {"save", "", {}, "HY000", 0, QO_DB_IO_ERROR},
  };
  return faults;
}

}  // namespace

// Names too long for the build: refused before any statement.
#include "vyr/light/testing/long_names_e2e.h"
