// A client's session through the Altibase build and its reduced server pairing: the
// built-in DEFAULT version and the versioning the server does not serve, the predicate
// text of a spatial filter, and the definition of the unknown system (the statements the
// server sends are the bed's script); a table's identity key on the bed's model.
#include <string>

#include <vyr/client/catalog.h>
#include <vyr/client/query.h>
#include <vyr/client/table.h>
#include <vyr/client/version.h>

#include "server_e2e_fixture.h"
#include "vyr/light/testing/shapes.h"

namespace {

namespace vc = vyr::client;

class VYR_ON_BED(SessionRoad) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(SessionRoad)() { need({"DB_connection_get_spatial_filter_sql", "DB_connection_get_srtext"}); }
};

TEST_F(VYR_ON_BED(SessionRoad), VersionFilterAndReferences) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());

  DB_VERSION_INFO v{};
  ASSERT_EQ(0, vc::version_get_by_name(c, u"default", &v));
  EXPECT_EQ(std::u16string(u"DEFAULT"), v.name);
  EXPECT_EQ(std::u16string(u"VYR"), v.owner);
  EXPECT_EQ(1, v.version_id);
  EXPECT_EQ(QO_VERSION_NOEXIST, vc::version_get_by_name(c, u"edits", &v));
  DB_VERSION_INFO made{};
  EXPECT_EQ(QO_REDUCED_BUILD, vc::version_create(c, v, 1, &made));
  DB_STATE_INFO state{};
  EXPECT_EQ(QO_REDUCED_BUILD, vc::state_get_by_id(c, 0, true, &state));

  std::u16string filter;
  ASSERT_EQ(0, vc::spatial_filter_sql_get(c, u"SHAPE", 13, 8, u"T*F**F***", &filter));
  EXPECT_EQ(u"RELATE( GEOMFROMWKB(?), SHAPE, 'T*F**F***' ) AND (? IS NOT NULL)", filter);
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, vc::spatial_filter_sql_get(c, u"SHAPE", 10, 2, u"", &filter));

  std::string srtext;
  ASSERT_EQ(0, vc::srtext_get(c, 0, &srtext));
  EXPECT_EQ("UNKNOWN", srtext);
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// A table made with an identity key numbers the rows that bring no key from its own
// sequence, through its BEFORE INSERT trigger; a value handed out is skipped; emptying
// the table starts the numbering again at 1, and emptying a table without such a key is
// no failure; the table's drop takes its sequence along. On the bed's model.
class VYR_ON_BED(IdentityKeyRoad) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(IdentityKeyRoad)() {
    need({"DB_dbms_table_create_with_metadata", "DB_table_get_next_aincr_id", "DB_table_reset_autoincrement",
          "DB_table_truncate", "DB_table_drop"});
  }
  static vc::ColumnMetadata column(const char16_t* name, int32_t type, int32_t size, bool nullable, bool identity) {
    vc::ColumnMetadata c;
    std::u16string(name).copy(c.record.name, std::char_traits<char16_t>::length(name));
    c.record.column_type = type;
    c.record.size = size;
    c.record.nullable = nullable ? 1 : 0;
    c.record.serial = identity ? 1 : 0;
    return c;
  }
  static std::string ids(const char* table) {
    return listed({.table = table, .columns = {"id"}, .order = "id", .user = "editor1"});
  }
};

TEST_F(VYR_ON_BED(IdentityKeyRoad), NumberedFromTheTablesSequenceUntilItsDrop) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  lighttest::Ref none;
  ASSERT_EQ(0, vc::table_create_with_metadata(c, u"tickets",
                                              {column(u"ID", DB_CT_INTEGER, 0, false, true),
                                               column(u"LABEL", DB_CT_STRING, 20, true, false)},
                                              u"", {u"ID"}, none.ref));
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.loose (id integer, label varchar(20)); "
                           "INSERT INTO editor1.loose VALUES (1, 'x')"));
  const auto insert = [&](const char* label) {
    return as_editor1(std::string("INSERT INTO editor1.tickets (label) VALUES ('") + label + "')");
  };
  ASSERT_EQ("", insert("a"));
  ASSERT_EQ("", insert("b"));
  // A row's own key is kept.
  ASSERT_EQ("", as_editor1("INSERT INTO editor1.tickets (id, label) VALUES (40, 'own')"));
  EXPECT_EQ("1,2,40", ids("editor1.tickets"));
  int64_t next = 0;
  ASSERT_EQ(0, vc::table_get_next_aincr_id(c, u"tickets", true, &next));
  EXPECT_EQ(3, next);
  ASSERT_EQ("", insert("c"));
  EXPECT_EQ("1,2,4,40", ids("editor1.tickets"));

  // Emptied: the numbering starts again.
  ASSERT_EQ(0, vc::table_delete(c, u"tickets", 0));
  ASSERT_EQ("", insert("d"));
  EXPECT_EQ("1", ids("editor1.tickets"));
  ASSERT_EQ(0, vc::table_delete(c, u"loose", 0));
  EXPECT_EQ("", ids("editor1.loose"));

  // Dropped with its sequence: none of the owner's is left.
  ASSERT_EQ(0, vc::table_delete(c, u"tickets", 1));
  EXPECT_EQ("0", bed().admin_sql("SELECT count(*) FROM editor1.vyr_model_sequences"));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

}  // namespace

// The main road on the bed's model: the shape column's kind, the search shape as WKB or
// text, the reduced server, the codes of a table made twice and of a row without its key,
// what the DBMS keeps of a client's point, and whether the insert stream is told its units
// before its set-up.
#define VYR_LIGHT_ROAD_TRAITS \
  lightroad::RoadTraits { 13, false, true, QO_OBJECT_EXISTS, QO_DB_IO_ERROR, "MULTIPOINT", false }
#include "vyr/light/testing/main_road_e2e.h"
#undef VYR_LIGHT_ROAD_TRAITS

namespace {

// The statements of each stage with the values they bind, in order (bytes as \\xHH, the
// search box by its name).
const lightroad::RoadSent& road_sent() {
  static const lightroad::RoadSent sent{
    /* connect */
      "SELECT USER_NAME() FROM DUAL\n"
      "SELECT SYSTIMESTAMP FROM DUAL\n"
      "binds:\n"
      "\n"
      "\n",
    /* table */
      "CREATE TABLE EDITOR1.PARCELS (ID INTEGER NOT NULL, NAME VARCHAR(32), SHAPE GEOMETRY(100000000), PRIMARY KEY ( ID )  ) \n"
      "DELETE FROM GEOMETRY_COLUMNS WHERE UPPER(f_table_schema) = UPPER(?) AND UPPER(f_table_name) = UPPER(?) AND UPPER(f_geometry_column) = UPPER(?)\n"
      " SELECT srid  FROM SPATIAL_REF_SYS  WHERE ( srtext = ? OR         ( auth_name = ? AND           auth_srid = ? ) ) \n"
      "EXECUTE AddGeometryColumns (UPPER(?),UPPER(?),UPPER(?),?)\n"
      " SELECT comments FROM   system_.sys_comments_ WHERE  user_name = UPPER(?) AND        table_name = UPPER(?) AND        column_name = UPPER(?)\n"
      "COMMENT ON COLUMN EDITOR1.PARCELS.SHAPE IS ' ' \n"
      "CREATE TABLE EDITOR1.PARCELS (ID INTEGER NOT NULL, NAME VARCHAR(32), SHAPE GEOMETRY(100000000), PRIMARY KEY ( ID )  ) \n"
      "binds:\n"
      "\n"
      "1=EDITOR1;2=PARCELS;3=SHAPE;\n"
      "1=GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]];2=EPSG;3=4326;\n"
      "1=EDITOR1;2=PARCELS;3=SHAPE;4=4326;\n"
      "1=EDITOR1;2=PARCELS;3=SHAPE;\n"
      "\n",
    /* prepare */
      "SELECT id, name, shape FROM editor1.parcels WHERE INTERSECTS( GEOMFROMWKB(?), shape ) AND (? IS NOT NULL) ORDER BY id\n"
      "binds:\n",
    /* load */
      "SELECT priv_id FROM   system_.sys_grant_system_ WHERE  grantee_id = USER_ID() AND priv_id IN (220,222,224,225)\n"
      "SELECT ID, NAME, SHAPE FROM EDITOR1.PARCELS \n"
      " SELECT comments FROM   system_.sys_comments_ WHERE  user_name = UPPER(?) AND        table_name = UPPER(?) AND        column_name = UPPER(?)\n"
      " SELECT MAX  (CASE GEOMETRYTYPE (SHAPE)    WHEN 'POINT'           THEN 1    WHEN 'LINESTRING'      THEN 3    WHEN 'POLYGON'         THEN 5    WHEN 'MULTIPOINT'      THEN 7    WHEN 'MULTILINESTRING' THEN 9    WHEN 'MULTIPOLYGON'    THEN 11    ELSE 0    END) AS geometry_type,    2 AS coord_dimension  FROM EDITOR1.PARCELS  WHERE SHAPE IS NOT NULL AND       ISEMPTY (SHAPE) = 0 AND       ISVALID (SHAPE) = 1 LIMIT 1\n"
      "INSERT INTO EDITOR1.PARCELS ( ID, NAME, SHAPE ) VALUES ( ? , ? , ?  ) \n"
      "SELECT id, name, shape FROM parcels\n"
      "SELECT ID, NAME, SHAPE FROM EDITOR1.PARCELS \n"
      " SELECT comments FROM   system_.sys_comments_ WHERE  user_name = UPPER(?) AND        table_name = UPPER(?) AND        column_name = UPPER(?)\n"
      " SELECT MAX  (CASE GEOMETRYTYPE (SHAPE)    WHEN 'POINT'           THEN 1    WHEN 'LINESTRING'      THEN 3    WHEN 'POLYGON'         THEN 5    WHEN 'MULTIPOINT'      THEN 7    WHEN 'MULTILINESTRING' THEN 9    WHEN 'MULTIPOLYGON'    THEN 11    ELSE 0    END) AS geometry_type,    2 AS coord_dimension  FROM EDITOR1.PARCELS  WHERE SHAPE IS NOT NULL AND       ISEMPTY (SHAPE) = 0 AND       ISVALID (SHAPE) = 1 LIMIT 1\n"
      "INSERT INTO EDITOR1.PARCELS ( ID, NAME, SHAPE ) VALUES ( ? , ? , ?  ) \n"
      "SELECT id, name, shape FROM parcels\n"
      "binds:\n"
      "\n"
      "1=EDITOR1;2=PARCELS;3=SHAPE;\n"
      "\n"
      "1=1;2=mill;3=\\xdb\\x07\\x01\\x01h\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00@\\x00\\x00\\x00\\x00\\x00\\x00\\x08@\\x00\\x00\\x00\\x00\\x00\\x00\\x00@\\x00\\x00\\x00\\x00\\x00\\x00\\x08@\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\xd1\\x07\\x01\\x018\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00@\\x00\\x00\\x00\\x00\\x00\\x00\\x08@\\x00\\x00\\x00\\x00\\x00\\x00\\x00@\\x00\\x00\\x00\\x00\\x00\\x00\\x08@\\x00\\x00\\x00\\x00\\x00\\x00\\x00@\\x00\\x00\\x00\\x00\\x00\\x00\\x08@;\n"
      "1=2;2=ford;3=\\xdb\\x07\\x01\\x01h\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x14@\\x00\\x00\\x00\\x00\\x00\\x00\\x14@\\x00\\x00\\x00\\x00\\x00\\x00\\x14@\\x00\\x00\\x00\\x00\\x00\\x00\\x14@\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\xd1\\x07\\x01\\x018\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x14@\\x00\\x00\\x00\\x00\\x00\\x00\\x14@\\x00\\x00\\x00\\x00\\x00\\x00\\x14@\\x00\\x00\\x00\\x00\\x00\\x00\\x14@\\x00\\x00\\x00\\x00\\x00\\x00\\x14@\\x00\\x00\\x00\\x00\\x00\\x00\\x14@;\n"
      "1=3;2=hill;3=\\xdb\\x07\\x01\\x01h\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00D@\\x00\\x00\\x00\\x00\\x00\\x00D@\\x00\\x00\\x00\\x00\\x00\\x00D@\\x00\\x00\\x00\\x00\\x00\\x00D@\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\xd1\\x07\\x01\\x018\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00D@\\x00\\x00\\x00\\x00\\x00\\x00D@\\x00\\x00\\x00\\x00\\x00\\x00D@\\x00\\x00\\x00\\x00\\x00\\x00D@\\x00\\x00\\x00\\x00\\x00\\x00D@\\x00\\x00\\x00\\x00\\x00\\x00D@;\n"
      "1=EDITOR1;2=PARCELS;3=SHAPE;\n"
      "\n"
      "1=<null>;2=again;3=\\xdb\\x07\\x01\\x01h\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\xf0?\\x00\\x00\\x00\\x00\\x00\\x00\\xf0?\\x00\\x00\\x00\\x00\\x00\\x00\\xf0?\\x00\\x00\\x00\\x00\\x00\\x00\\xf0?\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\xd1\\x07\\x01\\x018\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\xf0?\\x00\\x00\\x00\\x00\\x00\\x00\\xf0?\\x00\\x00\\x00\\x00\\x00\\x00\\xf0?\\x00\\x00\\x00\\x00\\x00\\x00\\xf0?\\x00\\x00\\x00\\x00\\x00\\x00\\xf0?\\x00\\x00\\x00\\x00\\x00\\x00\\xf0?;\n",
    /* query */
      " SELECT    auth_srid,    srtext  FROM SPATIAL_REF_SYS  WHERE srid = ? \n"
      "SELECT id, nosuch FROM editor1.parcels\n"
      "binds:\n"
      "1=<box>;2=4326;\n"
      "1=4326;\n",
    /* reads */
      "SELECT id, name FROM editor1.parcels ORDER BY id\n"
      "SELECT id FROM editor1.nosuch\n"
      "binds:\n"
      "\n",
    /* save */
      "SELECT ID, NAME, SHAPE FROM EDITOR1.PARCELS \n"
      " SELECT comments FROM   system_.sys_comments_ WHERE  user_name = UPPER(?) AND        table_name = UPPER(?) AND        column_name = UPPER(?)\n"
      " SELECT MAX  (CASE GEOMETRYTYPE (SHAPE)    WHEN 'POINT'           THEN 1    WHEN 'LINESTRING'      THEN 3    WHEN 'POLYGON'         THEN 5    WHEN 'MULTIPOINT'      THEN 7    WHEN 'MULTILINESTRING' THEN 9    WHEN 'MULTIPOLYGON'    THEN 11    ELSE 0    END) AS geometry_type,    2 AS coord_dimension  FROM EDITOR1.PARCELS  WHERE SHAPE IS NOT NULL AND       ISEMPTY (SHAPE) = 0 AND       ISVALID (SHAPE) = 1 LIMIT 1\n"
      "INSERT INTO EDITOR1.PARCELS ( ID, NAME, SHAPE ) VALUES ( ? , ? , ?  ) \n"
      "SELECT id, name, shape FROM parcels\n"
      "binds:\n"
      "1=EDITOR1;2=PARCELS;3=SHAPE;\n"
      "\n"
      "1=4;2=weir;3=\\xdb\\x07\\x01\\x01h\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x18@\\x00\\x00\\x00\\x00\\x00\\x00\\x1c@\\x00\\x00\\x00\\x00\\x00\\x00\\x18@\\x00\\x00\\x00\\x00\\x00\\x00\\x1c@\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\xd1\\x07\\x01\\x018\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x18@\\x00\\x00\\x00\\x00\\x00\\x00\\x1c@\\x00\\x00\\x00\\x00\\x00\\x00\\x18@\\x00\\x00\\x00\\x00\\x00\\x00\\x1c@\\x00\\x00\\x00\\x00\\x00\\x00\\x18@\\x00\\x00\\x00\\x00\\x00\\x00\\x1c@;\n",
    /* disconnect */
      "binds:\n"};
  return sent;
}

// A refusal at each stage: a step of the table's making, the first row of the load, the
// client's query at its prepare, the save's commit.
const std::vector<lightroad::StageFault>& road_faults() {
  static const std::vector<lightroad::StageFault> faults = {
      {"table", "EXECUTE AddGeometryColumns (UPPER(?),UPPER(?),UPPER(?),?)", {"EDITOR1", "PARCELS", "SHAPE", "4326"}, "HY000", 0, QO_DB_IO_ERROR},
      {"load", "INSERT INTO EDITOR1.PARCELS ( ID, NAME, SHAPE ) VALUES ( ? , ? , ?  ) ", {"1", "mill", "\\xdb\\x07\\x01\\x01h\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00@\\x00\\x00\\x00\\x00\\x00\\x00\\x08@\\x00\\x00\\x00\\x00\\x00\\x00\\x00@\\x00\\x00\\x00\\x00\\x00\\x00\\x08@\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\xd1\\x07\\x01\\x018\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00@\\x00\\x00\\x00\\x00\\x00\\x00\\x08@\\x00\\x00\\x00\\x00\\x00\\x00\\x00@\\x00\\x00\\x00\\x00\\x00\\x00\\x08@\\x00\\x00\\x00\\x00\\x00\\x00\\x00@\\x00\\x00\\x00\\x00\\x00\\x00\\x08@"}, "HY000", 990997, QO_DB_IO_ERROR},
      {"query", "SELECT id, name, shape FROM editor1.parcels WHERE INTERSECTS( GEOMFROMWKB(?), shape ) AND (? IS NOT NULL) ORDER BY id", {}, "42000", 0, QO_SQL_SYNTAX_ERROR},
      {"save", "", {}, "HY000", 0, QO_DB_IO_ERROR},
  };
  return faults;
}

}  // namespace

// Names too long for the build: refused before any statement.
#include "vyr/light/testing/long_names_e2e.h"
