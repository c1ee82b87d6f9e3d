// The server suite's test bed on SAP HANA, over the scripted ODBC driver: the statements
// of each case it runs, with their answers (vyr/light/testing/scripted_server_bed.h).
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <vyr/backend_api.h>
#include <vyr/errors.h>

#include <sql.h>
#include <sqlext.h>

#include "test_bed/hn_bed_session.h"
#include "vyr/light/testing/scripted_server_bed.h"
#include "vyr/odbc/scripted.h"
#include "vyr_test_paths.h"

// A namespace of its own: the suite's files share a translation unit with this one.
namespace vyr::hana::server_bed {

using hnbed::script_session;

// A server thread of `user` that is greeted, asked the server's time once and serves
// the request sequence of a connection.
void script_greeted_session(vyr::odbc::ScriptedOdbc& odbc, const char* user) {
  script_session(odbc, user);
  odbc.expect("SELECT CURRENT_TIMESTAMP from dummy");
  odbc.row({"2026-03-04 05:06:07"});
}

// The administrator's.
void script_thread_session(vyr::odbc::ScriptedOdbc& odbc) { script_greeted_session(odbc, "VYR"); }

// A session of editor1 and nothing more: every request of the case is refused before
// the build sends its statement.
void script_editor_session(vyr::odbc::ScriptedOdbc& odbc) { script_greeted_session(odbc, "EDITOR1"); }

// The catalogue road of editor1: the spatial listing, a column's probe, its indexes, the
// rename and the identity column's next value.
void script_catalog_road(vyr::odbc::ScriptedOdbc& odbc) {
  script_session(odbc, "EDITOR1");
  odbc.expect("SELECT CURRENT_TIMESTAMP from dummy");
  odbc.row({"2026-03-04 05:06:07"});
  odbc.expect(
      " SELECT vt1.schema_name, vt1.table_name, vt2.column_name, vt2.data_type_name  FROM ( (SELECT DISTINCT "
      "t.schema_name, t.table_name          FROM public.tables t          WHERE (t.schema_name NOT LIKE '_SYS%' AND  "
      "               t.schema_name  NOT IN ('SYS', 'SAP_XS_LM', 'UIS', 'SAP_HANA_ADMIN', 'SAP_REST_API', "
      "'HANA_XS_BASE') AND                 t.table_name NOT LIKE '%.%')          UNION          SELECT DISTINCT "
      "v.schema_name, v.view_name          FROM public.views v          WHERE (v.schema_name NOT LIKE '_SYS%' AND    "
      "             v.schema_name  NOT IN ('SYS', 'SAP_XS_LM', 'UIS', 'SAP_HANA_ADMIN', 'SAP_REST_API', "
      "'HANA_XS_BASE') AND                 v.view_name NOT LIKE '%.%'))          AS vt1         LEFT OUTER JOIN     "
      "    (SELECT DISTINCT tc.schema_name, tc.table_name, tc.column_name, tc.data_type_name          FROM "
      "public.table_columns tc          WHERE (tc.data_type_name LIKE 'ST_%')          UNION          SELECT "
      "DISTINCT vc.schema_name, vc.view_name, vc.column_name, vc.data_type_name          FROM public.view_columns vc "
      "         WHERE (vc.data_type_name LIKE 'ST_%'))          AS vt2         ON ( vt1.schema_name = vt2.schema_name "
      "AND              vt1.table_name = vt2.table_name ) )  WHERE column_name IS NOT NULL  ORDER BY 1,2,3 ");
  odbc.row({"EDITOR1", "PLACES", "HOME", "ST_POINT"});
  odbc.row({"EDITOR1", "PLACES", "WORK", "ST_POINT"});
  odbc.expect(
      " SELECT TOP 1   CASE HOME.ST_GeometryType()    WHEN 'ST_POINT'           THEN 1    WHEN 'ST_LINESTRING'      "
      "THEN 2    WHEN 'ST_POLYGON'         THEN 8    WHEN 'ST_MULTIPOINT'      THEN 257    WHEN 'ST_MULTILINESTRING' "
      "THEN 258    WHEN 'ST_MULTIPOLYGON'    THEN 264    ELSE 0    END ,    HOME.ST_SRID()  FROM EDITOR1.PLACES  WHERE "
      "HOME IS NOT NULL AND        HOME.ST_IsEmpty() = 0");
  odbc.row({"1", "1000004326"});
  odbc.expect(
      " SELECT    index_oid,   COALESCE(index_name,'(Unnamed Index)') AS idx_name ,   column_name,   constraint,    "
      "ascending_order  FROM index_columns  WHERE schema_name = ? AND        table_name = ?  ORDER BY "
      "index_oid,position ");
  odbc.binds({"EDITOR1", "PLACES"});
  odbc.row({"7", "PLACES_PK", "ID", "PRIMARY KEY", "TRUE"});
  odbc.expect("RENAME TABLE EDITOR1.PLACES TO SPOTS");
  odbc.expect("SELECT * FROM EDITOR1.SPOTS");
  odbc.column("ID", -5, 19, 0, false);
  odbc.column_attribute("ID", SQL_DESC_AUTO_UNIQUE_VALUE, 1);
  odbc.expect("SELECT MAX(\"ID\") FROM EDITOR1.SPOTS");
  odbc.row({"41"});
}

// WKB, little-endian: a point, and a square polygon or a two-point line.
std::string wkb_header(uint32_t type) {
  std::string out(1, '\1');
  for (int i = 0; i < 4; ++i) out += char(type >> (8 * i));
  return out;
}
std::string wkb_coords(std::initializer_list<double> ordinates) {
  std::string out;
  for (double d : ordinates) out.append(reinterpret_cast<const char*>(&d), sizeof d);
  return out;
}
std::string wkb_count(uint32_t n) { return std::string(reinterpret_cast<const char*>(&n), 4); }

// The query road of editor1: a relation filter with the search shape as one WKB marker;
// the first shape reads its spatial reference once for the connection.
void script_query_road(vyr::odbc::ScriptedOdbc& odbc) {
  script_session(odbc, "EDITOR1");
  odbc.expect("SELECT CURRENT_TIMESTAMP from dummy");
  odbc.row({"2026-03-04 05:06:07"});
  const char* query = "SELECT id, name, shape FROM editor1.places WHERE shape.ST_Intersects(ST_GeomFromWKB(?)) = 1 "
                      "ORDER BY id";
  auto columns = [&] {
    odbc.column("ID", 4, 10, 0, false);      // INTEGER
    odbc.column("NAME", 12, 20, 0, true);    // VARCHAR(20)
    odbc.column("SHAPE", 74, 0, 0, true);    // ST_GEOMETRY
  };
  // The search shapes as the client sent them, one ring of five points each.
  auto search = [](double low, double high) {
    return wkb_header(3) + wkb_count(1) + wkb_count(5) +
           wkb_coords({low, low, high, low, high, high, low, high, low, low});
  };
  odbc.expect(query);
  odbc.binds({search(0, 10)});
  columns();
  const std::string square = wkb_header(3) + wkb_count(1) + wkb_count(5) + wkb_coords({2, 2, 4, 2, 4, 4, 2, 4, 2, 2});
  const std::string line = wkb_header(2) + wkb_count(2) + wkb_coords({-5, 5, 15, 5});
  odbc.row_bytes({"1", "inside", square});
  odbc.row_bytes({"3", "crossing", line});
  odbc.row_bytes({"4", "corner", ""}, {false, false, true});
  odbc.expect(" SELECT    srs_id,    definition  FROM SYS.ST_SPATIAL_REFERENCE_SYSTEMS  WHERE srs_id = ? ");
  odbc.binds({"1000004326"});
  odbc.row({"1000004326", ""});
  odbc.expect(query);
  odbc.binds({search(45, 55)});
  columns();
  odbc.row_bytes({"5", "far", wkb_header(1) + wkb_coords({50, 50})});
  // The insert: the columns described by name, the row bound with its shape as WKB.
  odbc.expect("SELECT ID, NAME, SHAPE FROM EDITOR1.PLACES ");
  columns();
  odbc.expect(
      " SELECT    CASE data_type_name    WHEN 'ST_POINT'           THEN 1    WHEN 'ST_LINESTRING'      THEN 3    WHEN "
      "'ST_POLYGON'         THEN 5    WHEN 'ST_MULTIPOINT'      THEN 7    WHEN 'ST_MULTILINESTRING' THEN 9    WHEN "
      "'ST_MULTIPOLYGON'    THEN 11    ELSE 0    END AS geometry_type  FROM SYS.ST_GEOMETRY_COLUMNS  WHERE "
      "schema_name = ?  AND table_name = ?  AND column_name = ? ");
  odbc.binds({"EDITOR1", "PLACES", "SHAPE"});
  odbc.row({"1"});
  // The column's reference: 4326, already read for the connection.
  odbc.expect(
      " SELECT SRS_ID, DATA_TYPE_NAME  FROM SYS.ST_GEOMETRY_COLUMNS  WHERE schema_name = ?  AND table_name = ?  AND "
      "column_name = ?  AND srs_id IS NOT NULL ");
  odbc.binds({"EDITOR1", "PLACES", "SHAPE"});
  odbc.row({"1000004326", "ST_POINT"});
  odbc.expect("SELECT id, name, shape FROM places");
  columns();
  odbc.expect("INSERT INTO EDITOR1.PLACES ( ID, NAME, SHAPE ) VALUES ( ? , ? ,  ST_GeomFromWKB(?) ) ");
  // The client's point, 100000 units from the origin of 4326's default units (-400, one
  // unit 1e-9), as WKB.
  odbc.binds({"6", "new", wkb_header(1) + wkb_coords({-399.9999, -399.9999})});
}

// The envelope test with the stream's own search shape: the statement is prepared again
// once the shape's two markers are known; no caller parameter.
void script_envelope_road(vyr::odbc::ScriptedOdbc& odbc) {
  script_session(odbc, "EDITOR1");
  odbc.expect("SELECT CURRENT_TIMESTAMP from dummy");
  odbc.row({"2026-03-04 05:06:07"});
  const char* query = "SELECT id, name, shape FROM editor1.places WHERE shape.ST_IntersectsRect(ST_GeomFromEWKT(?), "
                      "ST_GeomFromEWKT(?)) = 1 ORDER BY id";
  for (int prepare = 0; prepare < 2; ++prepare) {
    odbc.expect(query);
    // The box wider than the globe, clamped to 4326's bounds; bound at the second prepare's
    // execute only.
    if (prepare == 1)
      odbc.binds({"SRID=1000004326;POINT(-180.000000 -90.000000)", "SRID=1000004326;POINT(180.000000 90.000000)"});
    odbc.column("ID", 4, 10, 0, false);
    odbc.column("NAME", 12, 20, 0, true);
    odbc.column("SHAPE", 74, 0, 0, true);
  }
  odbc.row_bytes({"5", "far", wkb_header(1) + wkb_coords({50, 50})});
  odbc.expect(" SELECT    srs_id,    definition  FROM SYS.ST_SPATIAL_REFERENCE_SYSTEMS  WHERE srs_id = ? ");
  odbc.binds({"1000004326"});
  odbc.row({"1000004326", ""});
}

// The cases the bed holds statements for, by "Suite.Case".
const lighttest::BedScripts& scripts() {
  static const lighttest::BedScripts table = {
      {"ServerOnHana.ThreadServesTheSequenceAndEndsItsSession", script_thread_session},
      {"LongNamesOnHana.RefusedBeforeAnyStatement", script_editor_session},
      {"CatalogRoadOnHana.ListProbeFilterIndexesRenameAndIdentity", script_catalog_road},
      {"QueryRoadOnHana.SpatialFilterOnWkbAndAnInsert", script_query_road},
      {"QueryRoadOnHana.EnvelopeSearchShapeOfTheStream", script_envelope_road},
  };
  return table;
}

}  // namespace vyr::hana::server_bed

std::unique_ptr<vyr::testing::ServerTestBed> vyr::testing::make_server_test_bed() {
  // HANA's ST_GEOMETRY columns; the search shape travels as WKB.
  return std::make_unique<lighttest::ScriptedLightServerBed>(
      vyr_test_path(VYR_BACKEND_MANIFEST),
      lighttest::light_bed("HANA", {"HDBODBC32"}, 12, false, VYR_DBMS_HANA, hnbed::session_infos(), hnbed::dialect()),
      vyr::hana::server_bed::scripts());
}
