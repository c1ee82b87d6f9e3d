// The scripted Teradata beds' the session queries of every open, answered as a Teradata session in Teradata mode.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "vyr/odbc/scripted.h"
#include "vyr/testing/sql_model.h"

namespace tdbed {

inline std::vector<std::pair<int, std::string>> session_infos() {
  return {{18, "15.10.0103"}, {17, "Teradata"}, {16, "vyrdb"}};  // SQL_DBMS_VER, _NAME, SQL_DATABASE_NAME
}

inline void script_session(vyr::odbc::ScriptedOdbc& odbc, const char* user) {
  for (const auto& [type, value] : session_infos()) odbc.info(type, value.c_str());
  odbc.expect("SELECT CURRENT_USER");
  odbc.row({user});
  odbc.expect(" SELECT DefaultCharType  FROM dbc.UsersV u  WHERE u.UserName = CURRENT_USER");
  odbc.row({"2"});
  odbc.expect(" SELECT Transaction_Mode  FROM dbc.SessionInfoX s  WHERE s.UserName = CURRENT_USER");
  odbc.row({"T"});
}

// Teradata on the model: a session of Teradata mode for every user of the bed, the
// spatial catalogue and its procedures, shapes made with NEW ST_Geometry(text, srid), method calls on shapes
// (shape.ST_Intersects(x) is ST_Intersects(shape, x)), and shapes fetched as WKT.
inline vyr::testing::SqlDialect dialect() {
  vyr::testing::SqlDialect d;
  d.dbms = "Teradata";
  d.schemas = {"EDITOR1", "EDITOR2", "VYR", "DBC", "SYSSPATIAL"};
  d.seed = {
      "CREATE TABLE DBC.UsersV (UserName VARCHAR(128) COLLATE NOCASE, DefaultCharType INTEGER)",
      "INSERT INTO DBC.UsersV VALUES ('vyr', 2), ('editor1', 2), ('editor2', 2)",
      "CREATE TABLE DBC.SessionInfoX (UserName VARCHAR(128) COLLATE NOCASE, Transaction_Mode CHAR(1))",
      "INSERT INTO DBC.SessionInfoX VALUES ('vyr', 'T'), ('editor1', 'T'), ('editor2', 'T')",
  };
  for (const std::string& s : vyr::testing::ogc_spatial_catalogue("SYSSPATIAL", false, "geom_type")) d.seed.push_back(s);
  d.rewrites = {
      {R"(\bCURRENT_USER\b)", "vyr_current_user()"},
      {R"(^\s*CREATE\s+MULTISET\s+TABLE\b)", "CREATE TABLE"},
      {R"(\bSYSUDTLIB\.ST_Geometry\b)", "ST_GEOMETRY"},
      // The spatial catalogue's procedures, as what they do to its table; the message
      // (an output marker) stays empty.
      {R"(^\s*CALL\s+SYSSPATIAL\.AddGeometryColumn\s*\(\s*'',\?,\?,\?,\?,\?,0,0,0,0,\?\)\s*$)",
       "INSERT INTO SYSSPATIAL.GEOMETRY_COLUMNS (f_table_catalog, f_table_schema, f_table_name, f_geometry_column, "
       "srid, geom_type, coord_dimension) SELECT '', ?, ?, ?, ?, ?, 2 WHERE coalesce(?, 1) IS NOT NULL"},
      {R"(^\s*CALL\s+SYSSPATIAL\.DropGeometryColumn\s*\(\s*'',\?,\?,\?,\?\)\s*$)",
       "DELETE FROM SYSSPATIAL.GEOMETRY_COLUMNS WHERE f_table_schema = ? AND f_table_name = ? AND "
       "f_geometry_column = ? AND coalesce(?, 1) IS NOT NULL"},
      {R"(\bNEW\s+ST_Geometry\s*\()", "ST_GeomFromText("},
      {R"(\b(\w+)\.(ST_\w+)\(\s*\))", "$2($1)"},
      {R"(\b(\w+)\.(ST_\w+)\()", "$2($1, "},
  };
  d.types = {{"ST_GEOMETRY", 0}};
  d.shape_type = "ST_GEOMETRY";
  d.shapes_as_text = true;
  return d;
}

}  // namespace tdbed
