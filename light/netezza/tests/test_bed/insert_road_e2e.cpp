// A client's insert through the Netezza build and its server pairing: the table without
// registration described by its named columns, its shape column handed the stream's own
// layer, and a row with its shape written in the spatial package's binary form. The
// stream's statements run on a DBMS connection of its own. (The query road with a
// spatial filter is the server suite's SqlQuery case, scripted by the bed.) Then the main
// road of the light builds, on the bed's model.
#include <vyr/client/edit.h>

#include "server_e2e_fixture.h"

namespace {

class VYR_ON_BED(InsertRoad) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(InsertRoad)() {
    need({"DB_stream_init_insert_noreg_table", "DB_table_get_column_defs", "DB_stream_init_array_insert",
          "DB_stream_execute_insert_table"});
  }
};

TEST_F(VYR_ON_BED(InsertRoad), ARowWithItsShapeIntoATableWithoutRegistration) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  namespace vc = vyr::client;
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"places", {u"id", u"name", u"shape"}, &cols)) << stream_error(c, stream);
  ASSERT_EQ(3u, cols.defs.size());
  EXPECT_EQ(DB_CT_SHAPE, cols.defs[2].type);
  EXPECT_EQ(-1, cols.registration_id);
  ASSERT_EQ(0, vc::stream_insert_row(c, stream, cols.defs,
                                     {vc::EditValue::of(6), vc::EditValue::of_text(u"new"),
                                      vc::EditValue::of_bytes(vc::point_shape_bytes(100000, 100000))}))
      << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

}  // namespace

// The main road on the bed's model: the shape column's kind, the search shape as WKB or
// text, the reduced server, the codes of a table made twice and of a row without its key,
// what the DBMS keeps of a client's point, and whether the insert stream is told its units
// before its set-up: this build writes the SRID into the INSERT's text at the set-up, and a
// reference named afterwards is only recorded, so a client names it first.
#define VYR_LIGHT_ROAD_TRAITS \
  lightroad::RoadTraits { 9, false, false, QO_OBJECT_EXISTS, QO_DB_IO_ERROR, "POINT", true }
#include "vyr/light/testing/main_road_e2e.h"
#undef VYR_LIGHT_ROAD_TRAITS

namespace {

// The statements of each stage with the values they bind, in order (bytes as \\xHH, the
// search box by its name).
const lightroad::RoadSent& road_sent() {
  static const lightroad::RoadSent sent{
    /* connect */
      "SET PATH = CURRENT_CATALOG, INZA, INZA.INZA\n"
      "SELECT CURRENT_USER\n"
      "SELECT ST_VERSION()\n"
      "SELECT CURRENT_TIMESTAMP\n"
      "binds:\n"
      "\n"
      "\n"
      "\n"
      "\n",
    /* table */
      "CREATE TABLE EDITOR1.PARCELS (ID INTEGER NOT NULL, NAME VARCHAR(32), SHAPE ST_GEOMETRY(64000) )  DISTRIBUTE ON ( ID ) \n"
      " ALTER TABLE EDITOR1.PARCELS ADD PRIMARY KEY  ( ID )\n"
      " DELETE FROM INZA.GEOMETRY_COLUMNS  WHERE f_table_schema = ?  AND f_table_name = ? \n"
      " SELECT srid  FROM INZA.SPATIAL_REF_SYS  WHERE ( srtext = ? OR         ( auth_name = ? AND           auth_srid = ? ) )  AND ABS( falsex  - -4.0000000000000000E+02 ) <= ABS( falsex  / POW(10.0,15) )  AND ABS( falsey  - -4.0000000000000000E+02 ) <= ABS( falsey  / POW(10.0,15) )  AND ABS( xyunits - 1.0000000000000000E+09 ) <= ABS( xyunits / POW(10.0,15) )  AND ABS( falsez  - -1.0000000000000000E+05 ) <= ABS( falsez  / POW(10.0,15) )  AND ABS( zunits  - 1.0000000000000000E+04 ) <= ABS( zunits  / POW(10.0,15) )  AND ABS( falsem  - -1.0000000000000000E+05 ) <= ABS( falsem  / POW(10.0,15) )  AND ABS( munits  - 1.0000000000000000E+04 ) <= ABS( munits  / POW(10.0,15) ) \n"
      " INSERT INTO INZA.GEOMETRY_COLUMNS  (    f_table_catalog,    f_table_schema,    f_table_name,    f_geometry_column,    geometry_type,    coord_dimension,    srid  )  VALUES (?, ?, ?, ?, ?, ?, ?) \n"
      "CREATE TABLE EDITOR1.PARCELS (ID INTEGER NOT NULL, NAME VARCHAR(32), SHAPE ST_GEOMETRY(64000) )  DISTRIBUTE ON ( ID ) \n"
      "binds:\n"
      "\n"
      "\n"
      "1=EDITOR1;2=PARCELS;\n"
      "1=GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]];2=EPSG;3=4326;\n"
      "1=GISDB;2=EDITOR1;3=PARCELS;4=SHAPE;5=0;6=2;7=4326;\n",
    /* prepare */
      "SET PATH = CURRENT_CATALOG, INZA, INZA.INZA\n"
      "SELECT id, name, shape FROM editor1.parcels WHERE ST_Intersects( ST_WKBTOSQL(CAST (? AS VARBINARY(64000)), ?), shape ) ORDER BY id\n"
      "binds:\n"
      "\n",
    /* load */
      "SET PATH = CURRENT_CATALOG, INZA, INZA.INZA\n"
      " SELECT CASE WHEN int4and(ACLOBJPRIV,2) > 0         THEN 2 /* QO_SELECT_PRIVILEGE */         ELSE 0 END +         CASE WHEN int4and(ACLOBJPRIV,4) > 0         THEN 8 /* QO_INSERT_PRIVILEGE */         ELSE 0 END +         CASE WHEN int4and(ACLOBJPRIV,8) > 0         THEN 4 /* QO_UPDATE_PRIVILEGE */         ELSE 0 END +         CASE WHEN int4and(ACLOBJPRIV,16) > 0         THEN 16 /* QO_DELETE_PRIVILEGE */         ELSE 0         END AS mask  FROM _V_SYS_PRIV WHERE USERNAME = ?  AND OBJECTNAME = ?  AND DATABASENAME = ?  AND OBJECTTYPE IN ( 'TABLE' , 'VIEW' ) \n"
      "SELECT id, name, shape FROM EDITOR1.PARCELS \n"
      " SELECT srid  FROM INZA.SPATIAL_REF_SYS  WHERE ( srtext = ? OR         ( auth_name = ? AND           auth_srid = ? ) )  AND ABS( falsex  - -4.0000000000000000E+02 ) <= ABS( falsex  / POW(10.0,15) )  AND ABS( falsey  - -4.0000000000000000E+02 ) <= ABS( falsey  / POW(10.0,15) )  AND ABS( xyunits - 1.0000000000000000E+09 ) <= ABS( xyunits / POW(10.0,15) )  AND ABS( falsez  - -1.0000000000000000E+05 ) <= ABS( falsez  / POW(10.0,15) )  AND ABS( zunits  - 1.0000000000000000E+04 ) <= ABS( zunits  / POW(10.0,15) )  AND ABS( falsem  - -1.0000000000000000E+05 ) <= ABS( falsem  / POW(10.0,15) )  AND ABS( munits  - 1.0000000000000000E+04 ) <= ABS( munits  / POW(10.0,15) ) \n"
      " SELECT geometry_type  FROM INZA.GEOMETRY_COLUMNS  WHERE f_table_schema = ?  AND f_table_name = ?  AND f_geometry_column = ? \n"
      "INSERT INTO EDITOR1.PARCELS ( id, name, shape ) VALUES ( ? , ? ,  ST_VYRTOSQL(?,4326) ) \n"
      "SELECT id, name, shape FROM parcels\n"
      "SELECT id, name, shape FROM EDITOR1.PARCELS \n"
      " SELECT srid  FROM INZA.SPATIAL_REF_SYS  WHERE ( srtext = ? OR         ( auth_name = ? AND           auth_srid = ? ) )  AND ABS( falsex  - -4.0000000000000000E+02 ) <= ABS( falsex  / POW(10.0,15) )  AND ABS( falsey  - -4.0000000000000000E+02 ) <= ABS( falsey  / POW(10.0,15) )  AND ABS( xyunits - 1.0000000000000000E+09 ) <= ABS( xyunits / POW(10.0,15) )  AND ABS( falsez  - -1.0000000000000000E+05 ) <= ABS( falsez  / POW(10.0,15) )  AND ABS( zunits  - 1.0000000000000000E+04 ) <= ABS( zunits  / POW(10.0,15) )  AND ABS( falsem  - -1.0000000000000000E+05 ) <= ABS( falsem  / POW(10.0,15) )  AND ABS( munits  - 1.0000000000000000E+04 ) <= ABS( munits  / POW(10.0,15) ) \n"
      " SELECT geometry_type  FROM INZA.GEOMETRY_COLUMNS  WHERE f_table_schema = ?  AND f_table_name = ?  AND f_geometry_column = ? \n"
      "INSERT INTO EDITOR1.PARCELS ( id, name, shape ) VALUES ( ? , ? ,  ST_VYRTOSQL(?,4326) ) \n"
      "SELECT id, name, shape FROM parcels\n"
      "binds:\n"
      "\n"
      "1=editor1;2=PARCELS;3=GISDB;\n"
      "1=GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]];2=EPSG;3=4326;\n"
      "1=EDITOR1;2=PARCELS;3=SHAPE;\n"
      "1=1;2=mill;3=\\x01\\x00\\x00\\x00\\x01\\x00\\x00\\x00\\x12\\x00\\x00\\x00\\x00\\x00\\x01\\x00\\x02\\x02\\x02\\x02\\x02\\x02\\x80\\xd0\\x89\\x91\\xb3\\x17\\x80\\xf8\\xdf\\xca\\xba\\x17;\n"
      "1=2;2=ford;3=\\x01\\x00\\x00\\x00\\x01\\x00\\x00\\x00\\x12\\x00\\x00\\x00\\x00\\x00\\x01\\x00\\x02\\x02\\x02\\x02\\x02\\x02\\x80\\xc8\\x8c\\xbe\\xc9\\x17\\x80\\xc8\\x8c\\xbe\\xc9\\x17;\n"
      "1=3;2=hill;3=\\x01\\x00\\x00\\x00\\x01\\x00\\x00\\x00\\x12\\x00\\x00\\x00\\x00\\x00\\x01\\x00\\x02\\x02\\x02\\x02\\x02\\x02\\x80\\xc0\\xd9\\xa0\\xce\\x19\\x80\\xc0\\xd9\\xa0\\xce\\x19;\n"
      "1=editor1;2=PARCELS;3=GISDB;\n"
      "1=GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]];2=EPSG;3=4326;\n"
      "1=EDITOR1;2=PARCELS;3=SHAPE;\n"
      "1=<null>;2=again;3=\\x01\\x00\\x00\\x00\\x01\\x00\\x00\\x00\\x12\\x00\\x00\\x00\\x00\\x00\\x01\\x00\\x02\\x02\\x02\\x02\\x02\\x02\\x80\\xa8\\xb3\\xd7\\xab\\x17\\x80\\xa8\\xb3\\xd7\\xab\\x17;\n",
    /* query */
      " SELECT    falsex,    falsey,    xyunits,    falsez,    zunits,    falsem,    munits,    srtext  FROM INZA.SPATIAL_REF_SYS  WHERE srid = ? \n"
      "SET PATH = CURRENT_CATALOG, INZA, INZA.INZA\n"
      "SELECT id, nosuch FROM editor1.parcels\n"
      "binds:\n"
      "1=<box>;2=4326;\n"
      "1=4326;\n"
      "\n",
    /* reads */
      "SELECT id, name FROM editor1.parcels ORDER BY id\n"
      "SET PATH = CURRENT_CATALOG, INZA, INZA.INZA\n"
      "SELECT id FROM editor1.nosuch\n"
      "binds:\n"
      "\n"
      "\n",
    /* save */
      "SELECT id, name, shape FROM EDITOR1.PARCELS \n"
      " SELECT srid  FROM INZA.SPATIAL_REF_SYS  WHERE ( srtext = ? OR         ( auth_name = ? AND           auth_srid = ? ) )  AND ABS( falsex  - -4.0000000000000000E+02 ) <= ABS( falsex  / POW(10.0,15) )  AND ABS( falsey  - -4.0000000000000000E+02 ) <= ABS( falsey  / POW(10.0,15) )  AND ABS( xyunits - 1.0000000000000000E+09 ) <= ABS( xyunits / POW(10.0,15) )  AND ABS( falsez  - -1.0000000000000000E+05 ) <= ABS( falsez  / POW(10.0,15) )  AND ABS( zunits  - 1.0000000000000000E+04 ) <= ABS( zunits  / POW(10.0,15) )  AND ABS( falsem  - -1.0000000000000000E+05 ) <= ABS( falsem  / POW(10.0,15) )  AND ABS( munits  - 1.0000000000000000E+04 ) <= ABS( munits  / POW(10.0,15) ) \n"
      " SELECT geometry_type  FROM INZA.GEOMETRY_COLUMNS  WHERE f_table_schema = ?  AND f_table_name = ?  AND f_geometry_column = ? \n"
      "INSERT INTO EDITOR1.PARCELS ( id, name, shape ) VALUES ( ? , ? ,  ST_VYRTOSQL(?,4326) ) \n"
      "SELECT id, name, shape FROM parcels\n"
      "binds:\n"
      "1=editor1;2=PARCELS;3=GISDB;\n"
      "1=GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]];2=EPSG;3=4326;\n"
      "1=EDITOR1;2=PARCELS;3=SHAPE;\n"
      "1=4;2=weir;3=\\x01\\x00\\x00\\x00\\x01\\x00\\x00\\x00\\x12\\x00\\x00\\x00\\x00\\x00\\x01\\x00\\x02\\x02\\x02\\x02\\x02\\x02\\x80\\xf0\\xe2\\xf7\\xd0\\x17\\x80\\x98\\xb9\\xb1\\xd8\\x17;\n",
    /* disconnect */
      "binds:\n"};
  return sent;
}

// A refusal at each stage: a step of the table's making, the first row of the load, the
// client's query at its prepare, the save's commit.
const std::vector<lightroad::StageFault>& road_faults() {
  static const std::vector<lightroad::StageFault> faults = {
      {"table", " INSERT INTO INZA.GEOMETRY_COLUMNS  (    f_table_catalog,    f_table_schema,    f_table_name,    f_geometry_column,    geometry_type,    coord_dimension,    srid  )  VALUES (?, ?, ?, ?, ?, ?, ?) ", {"GISDB", "EDITOR1", "PARCELS", "SHAPE", "0", "2", "4326"}, "HY000", 0, QO_DB_IO_ERROR},
      {"load", "INSERT INTO EDITOR1.PARCELS ( id, name, shape ) VALUES ( ? , ? ,  ST_VYRTOSQL(?,4326) ) ", {"1", "mill", "\\x01\\x00\\x00\\x00\\x01\\x00\\x00\\x00\\x12\\x00\\x00\\x00\\x00\\x00\\x01\\x00\\x02\\x02\\x02\\x02\\x02\\x02\\x80\\xd0\\x89\\x91\\xb3\\x17\\x80\\xf8\\xdf\\xca\\xba\\x17"}, "23000", 0, QO_DB_IO_ERROR},
      {"query", "SET PATH = CURRENT_CATALOG, INZA, INZA.INZA", {}, "42000", 0, QO_DB_IO_ERROR},
      {"save", "", {}, "HY000", 0, QO_DB_IO_ERROR},
  };
  return faults;
}

}  // namespace

// Names too long for the build: refused before any statement.
#include "vyr/light/testing/long_names_e2e.h"
