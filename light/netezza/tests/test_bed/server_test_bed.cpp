// The server suite's test bed on Netezza, over the scripted ODBC driver: the statements
// of each case it runs, with their answers (vyr/light/testing/scripted_server_bed.h).
// Every stream has a DBMS connection of its own, so a stream's statements follow the
// search path of its connect.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <vyr/backend_api.h>
#include <vyr/errors.h>

#include <sql.h>
#include <sqlext.h>

#include <vyr/client/edit.h>

#include "vyr/core/varint.h"
#include "test_bed/nz_bed_session.h"
#include "vyr/light/testing/scripted_server_bed.h"
#include "vyr/odbc/scripted.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"
#include "vyr_test_paths.h"

// A namespace of its own: the suite's files share a translation unit with this one.
namespace vyr::netezza::server_bed {

constexpr const char* kPath = "SET PATH = CURRENT_CATALOG, INZA, INZA.INZA";

using nzbed::script_session;

// A server thread of `user` that is greeted, asked the server's time once and serves
// the request sequence of a connection.
void script_greeted_session(vyr::odbc::ScriptedOdbc& odbc, const char* user) {
  script_session(odbc, user);
  odbc.expect("SELECT CURRENT_TIMESTAMP");
  odbc.row({"2026-03-04 05:06:07"});
}

// The administrator's.
void script_thread_session(vyr::odbc::ScriptedOdbc& odbc) { script_greeted_session(odbc, "VYR"); }

// A session of editor1 and nothing more: every request of the case is refused before
// the build sends its statement.
void script_editor_session(vyr::odbc::ScriptedOdbc& odbc) { script_greeted_session(odbc, "EDITOR1"); }

// A value of the maker's package: a marker byte, the SRID at 35 and the dimension flags at
// 39 of a 43-byte block, the point count and the shape kind, then the engine's compressed
// shape in the reference its catalogue row gives.
std::string maker_value(const char* wkt) {
  KxCoordRef* ref = nullptr;
  KxCoordRefCreate(&ref);
  KxCoordRefSetOriginsUnits(ref, -400, -400, 1e9, -100000, 10000, -100000, 10000);
  KxShape s = nullptr;
  KxShapeCreate(ref, &s);
  KxShapeFromText(KX_TEXT_OGC, wkt, nullptr, s);
  MUB_feature_compress(s, 0);
  std::string out(43 + 8, '\0');
  out[0] = 1;
  const int32_t srid = 4326;
  std::memcpy(&out[35], &srid, 4);
  auto* at = reinterpret_cast<uint8_t*>(&out[43]);
  MUB_encode_varLONG(s->numofpts, at, at + 4);
  MUB_encode_varLONG(s->entity, at + 4, at + 8);
  out.append(reinterpret_cast<const char*>(s->data), size_t(MUB_get_compressed_buffer_size(s)));
  KxShapeFree(s);
  KxCoordRefFree(ref);
  return out;
}

// A square search shape's WKB as the client sends it: one ring of five points.
std::string search_square_wkb(double low, double high) {
  std::string out("\x01\x03\0\0\0\x01\0\0\0\x05\0\0\0", 13);
  for (double d : {low, low, high, low, high, high, low, high, low, low})
    out.append(reinterpret_cast<const char*>(&d), sizeof d);
  return out;
}

// The server suite's SQL query with a spatial filter: the search shape's WKB and SRID as
// markers, run on the stream's own connection; the rows' shapes in the package's form,
// the first one reading its spatial reference; then the statement again with another
// search shape.
void script_sql_spatial_filter(vyr::odbc::ScriptedOdbc& odbc) {
  script_session(odbc, "EDITOR1");
  odbc.expect("SELECT CURRENT_TIMESTAMP");
  odbc.row({"2026-03-04 05:06:07"});
  odbc.expect(kPath);  // the stream's own connection
  const char* query =
      "SELECT objectid, name, shape FROM editor1.sqlplots WHERE ST_Intersects( ST_WKBTOSQL(CAST (? AS "
      "VARBINARY(64000)), ?), shape ) ORDER BY objectid";
  auto columns = [&] {
    odbc.column("OBJECTID", SQL_INTEGER, 10, 0, false);
    odbc.column("NAME", SQL_VARCHAR, 20, 0, true);
    odbc.column("SHAPE", SQL_VARBINARY, 64000, 0, true);
  };
  odbc.column_type_name("SHAPE", "ST_GEOMETRY(64000)");
  odbc.expect(query);
  odbc.binds({search_square_wkb(0, 10), "4326"});
  columns();
  odbc.row_bytes({"1", "inside", maker_value("POLYGON ((2 2, 4 2, 4 4, 2 4, 2 2))")});
  odbc.row_bytes({"3", "crossing", maker_value("LINESTRING (-5 5, 15 5)")});
  odbc.row_bytes({"4", "corner", maker_value("POINT (10 10)")});
  odbc.expect(
      " SELECT    falsex,    falsey,    xyunits,    falsez,    zunits,    falsem,    munits,    srtext  FROM "
      "INZA.SPATIAL_REF_SYS  WHERE srid = ? ");
  odbc.binds({"4326"});
  odbc.row({"-400", "-400", "1000000000", "-100000", "10000", "-100000", "10000", ""});
  odbc.expect(query);
  odbc.binds({search_square_wkb(45, 55), "4326"});
  columns();
  odbc.row_bytes({"5", "far", maker_value("POINT (50 50)")});
}

// The insert road of editor1: the named columns described, the geometry catalogue's type
// of the column, the INSERT on the stream's own connection, and the columns again for
// the server's row buffers.
void script_insert_road(vyr::odbc::ScriptedOdbc& odbc) {
  script_session(odbc, "EDITOR1");
  odbc.expect("SELECT CURRENT_TIMESTAMP");
  odbc.row({"2026-03-04 05:06:07"});
  odbc.expect(kPath);  // the stream's own connection
  odbc.column_type_name("SHAPE", "ST_GEOMETRY(64000)");
  auto columns = [&] {
    odbc.column("ID", SQL_INTEGER, 10, 0, false);
    odbc.column("NAME", SQL_VARCHAR, 20, 0, true);
    odbc.column("SHAPE", SQL_VARBINARY, 64000, 0, true);
  };
  odbc.expect("SELECT id, name, shape FROM EDITOR1.PLACES ");
  columns();
  odbc.expect(
      " SELECT geometry_type  FROM INZA.GEOMETRY_COLUMNS  WHERE f_table_schema = ?  AND f_table_name = ?  AND "
      "f_geometry_column = ? ");
  odbc.binds({"EDITOR1", "PLACES", "SHAPE"});
  odbc.row({"1"});
  // No reference named to the stream before the set-up: the layer's SRID is -1. The shape
  // goes as the package's binary form: point count 1 and entity 1 (a point), a var-int in
  // 4 bytes each, then the client's compressed bytes.
  odbc.expect("INSERT INTO EDITOR1.PLACES ( id, name, shape ) VALUES ( ? , ? ,  ST_VYRTOSQL(?,-1) ) ");
  const std::vector<uint8_t> point = vyr::client::point_shape_bytes(100000, 100000);
  odbc.binds({"6", "new", std::string("\x01\0\0\0\x01\0\0\0", 8) + std::string(point.begin(), point.end())});
  odbc.expect("SELECT id, name, shape FROM places");
  columns();
}

// The cases the bed holds statements for, by "Suite.Case".
const lighttest::BedScripts& scripts() {
  static const lighttest::BedScripts table = {
      {"ServerOnNetezza.ThreadServesTheSequenceAndEndsItsSession", script_thread_session},
      {"LongNamesOnNetezza.RefusedBeforeAnyStatement", script_editor_session},
      {"SqlQueryOnNetezza.SpatialFilterSelectsTheRowsThatMeetTheSearchShape", script_sql_spatial_filter},
      {"InsertRoadOnNetezza.ARowWithItsShapeIntoATableWithoutRegistration", script_insert_road},
  };
  return table;
}

}  // namespace vyr::netezza::server_bed

std::unique_ptr<vyr::testing::ServerTestBed> vyr::testing::make_server_test_bed() {
  // Netezza's ST_GEOMETRY columns; with the maker's package the search shape travels as
  // WKB.
  return std::make_unique<lighttest::ScriptedLightServerBed>(
      vyr_test_path(VYR_BACKEND_MANIFEST), lighttest::light_bed("Netezza", {"NetezzaSQL"}, 9, false, VYR_DBMS_NETEZZA,
                                                                nzbed::session_infos(), nzbed::dialect()),
      vyr::netezza::server_bed::scripts());
}
