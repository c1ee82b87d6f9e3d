// The server suite's test bed on Teradata, over the scripted ODBC driver: the statements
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

#include "test_bed/td_bed_session.h"
#include "vyr/light/testing/scripted_server_bed.h"
#include "vyr/odbc/scripted.h"
#include "vyr_test_paths.h"

// A namespace of its own: the suite's files share a translation unit with this one.
namespace vyr::teradata::server_bed {

using tdbed::script_session;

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

// A query with a spatial filter, as the server sends it for the client's SELECT: its
// columns (the geometry untyped, named SHAPE) and the rows the DBMS answers.
void script_spatial_query(vyr::odbc::ScriptedOdbc& odbc, const char* search,
                          const std::vector<std::vector<const char*>>& rows) {
  odbc.expect("SELECT objectid, name, shape FROM editor1.sqlplots WHERE (shape.ST_Intersects(NEW ST_Geometry(?,?) ) ) "
              "= 1 ORDER BY objectid");
  odbc.binds({search, "4326"});
  odbc.column("OBJECTID", 4, 10, 0, false);  // INTEGER
  odbc.column("NAME", 12, 20, 0, true);      // VARCHAR(20)
  odbc.column("SHAPE", 0, 0, 0, true);       // ST_Geometry: no ODBC type
  for (const auto& r : rows) odbc.row(r);
}

// The parcels that meet the search square, then the one that meets the far square; the
// first shape reads its spatial reference once for the connection.
void script_sql_spatial_filter(vyr::odbc::ScriptedOdbc& odbc) {
  script_session(odbc, "EDITOR1");
  odbc.expect("SELECT CURRENT_TIMESTAMP");
  odbc.row({"2026-03-04 05:06:07"});
  script_spatial_query(odbc, "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))", {{"1", "inside", "POLYGON ((2 2, 4 2, 4 4, 2 4, 2 2))"},
                              {"3", "crossing", "LINESTRING (-5 5, 15 5)"},
                              {"4", "corner", "POINT (10 10)"}});
  odbc.expect(" SELECT    auth_srid,    srtext  FROM SYSSPATIAL.SPATIAL_REF_SYS  WHERE srid = ? ");
  odbc.binds({"4326"});
  odbc.row({"4326", ""});
  script_spatial_query(odbc, "POLYGON ((45 45, 55 45, 55 55, 45 55, 45 45))", {{"5", "far", "POINT (50 50)"}});
}

// The key of EDITOR1.ROADS as the server reads it before an edit by key: its metadata
// with the primary key and the unique columns.
void script_roads_key(vyr::odbc::ScriptedOdbc& odbc) {
  odbc.expect(" SELECT COUNT(*)  FROM dbc.TablesVX v  WHERE v.TableKind = 'V'  AND v.DatabaseName = ?  AND "
              "v.TableName = ? ");
  odbc.binds({"EDITOR1", "ROADS"});
  odbc.row({"0"});
  odbc.expect("SELECT * FROM EDITOR1.ROADS");
  odbc.column("CODE", 4, 10, 0, false);
  odbc.column("DESCR", 12, 20, 0, true);
  odbc.expect(" SELECT    ColumnName AS column_name ,    DefaultValue AS default_value,    IdColType AS idcol_type  "
              "FROM dbc.ColumnsVX  WHERE DatabaseName = ?  AND TableName = ? ");
  odbc.binds({"EDITOR1", "ROADS"});
  odbc.expect(" SELECT    COALESCE(IndexName,'(Unnamed Index)') AS pk_name ,    ColumnName     AS  pkcol_name ,    "
              "ColumnPosition AS  pkcol_num  FROM dbc.IndicesVX  WHERE DatabaseName = ? AND TableName = ? AND IndexType "
              "= 'K' ORDER BY ColumnPosition ");
  odbc.binds({"EDITOR1", "ROADS"});
  odbc.row({"(Unnamed Index)", "CODE", "1"});
  odbc.expect(" SELECT RTRIM(i2.ColumnName) FROM   dbc.IndicesVX i2 WHERE  i2.DatabaseName = ? AND        i2.TableName "
              "= ? AND        i2.IndexNumber IN   (SELECT i.IndexNumber    FROM   dbc.IndicesVX i    WHERE  "
              "i.UniqueFlag = 'Y' AND           i.DatabaseName = ? AND           i.TableName = ?    GROUP BY "
              "i.IndexNumber    HAVING COUNT(i.ColumnName) = 1)");
  odbc.binds({"EDITOR1", "ROADS", "EDITOR1", "ROADS"});
  odbc.row({"CODE"});
}

// A client's table road as editor1: the table made from its description, three rows
// inserted, one updated by its key, two deleted, the catalogue listed.
void script_table_road(vyr::odbc::ScriptedOdbc& odbc) {
  script_session(odbc, "EDITOR1");
  odbc.expect("SELECT CURRENT_TIMESTAMP");
  odbc.row({"2026-03-04 05:06:07"});
  odbc.expect("CREATE MULTISET TABLE EDITOR1.ROADS (CODE INTEGER NOT NULL, DESCR VARCHAR(20), PRIMARY KEY ( CODE )  ) ");
  odbc.expect("SELECT CODE, DESCR FROM EDITOR1.ROADS ");
  odbc.column("CODE", 4, 10, 0, false);   // INTEGER
  odbc.column("DESCR", 12, 20, 0, true);  // VARCHAR(20)
  odbc.expect("INSERT INTO EDITOR1.ROADS ( CODE, DESCR ) VALUES ( ? , ?  ) ");
  for (const char* code : {"1", "2", "3"}) odbc.binds({code, "road"});
  odbc.expect("SELECT code, descr FROM roads");
  odbc.column("CODE", 4, 10, 0, false);
  odbc.column("DESCR", 12, 20, 0, true);
  script_roads_key(odbc);
  odbc.expect("SELECT descr, CODE FROM roads");
  odbc.column("DESCR", 12, 20, 0, true);
  odbc.column("CODE", 4, 10, 0, false);
  odbc.expect("UPDATE EDITOR1.ROADS SET  DESCR = ? WHERE CODE = ?");
  odbc.binds({"lane", "2"});
  odbc.expect("DELETE FROM roads WHERE (code > 2)");
  script_roads_key(odbc);
  odbc.expect("DELETE FROM EDITOR1.ROADS WHERE CODE IN (1)");
  odbc.expect("SELECT DISTINCT t.DatabaseName,t.TableName FROM dbc.Tables3VX t, dbc.tvm tvm WHERE t.DatabaseName NOT IN "
              "('SQLJ', 'DBC', 'SYSSPATIAL', 'SystemFe', 'Sys_Calendar', 'SysAdmin', 'SYSUDTLIB', 'SYSLIB', 'Crashdumps', "
              "'twm', 'twm_results', 'twm_source', 'TDPUSER', 'tdwm', 'tdwstage') AND  tvm.TVMId  = t.TableId AND  "
              "tvm.TableKind in ('T','V') ORDER BY 1, 2 ");
  odbc.row({"EDITOR1", "ROADS"});
}

// The cases the bed holds statements for, by "Suite.Case".
const lighttest::BedScripts& scripts() {
  static const lighttest::BedScripts table = {
      {"ServerOnTeradata.ThreadServesTheSequenceAndEndsItsSession", script_thread_session},
      {"SqlQueryOnTeradata.SpatialFilterSelectsTheRowsThatMeetTheSearchShape", script_sql_spatial_filter},
      {"TableRoadOnTeradata.CreateInsertUpdateDeleteAndList", script_table_road},
      {"LongNamesOnTeradata.RefusedBeforeAnyStatement", script_editor_session},
  };
  return table;
}

}  // namespace vyr::teradata::server_bed

std::unique_ptr<vyr::testing::ServerTestBed> vyr::testing::make_server_test_bed() {
  // ST_Geometry columns; the search shape travels as WKT.
  return std::make_unique<lighttest::ScriptedLightServerBed>(
      vyr_test_path(VYR_BACKEND_MANIFEST), lighttest::light_bed("Teradata", {"Teradata"}, 10, true, VYR_DBMS_TERADATA,
                                                                tdbed::session_infos(), tdbed::dialect()),
      vyr::teradata::server_bed::scripts());
}
