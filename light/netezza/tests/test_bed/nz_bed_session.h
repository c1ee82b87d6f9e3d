// The scripted Netezza beds' the session statements of every open, the maker's spatial package answering.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "vyr/odbc/scripted.h"
#include "vyr/testing/sql_model.h"

namespace nzbed {

// SQL_DBMS_VER, SQL_DBMS_NAME, SQL_DATABASE_NAME, SQL_IDENTIFIER_CASE (upper).
inline std::vector<std::pair<int, std::string>> session_infos() {
  return {{18, "7.2.1"}, {17, "NetezzaSQL"}, {16, "GISDB"}, {28, "1"}};
}

inline void script_session(vyr::odbc::ScriptedOdbc& odbc, const char* user) {
  for (const auto& [type, value] : session_infos()) odbc.info(type, value.c_str());
  odbc.expect("SET PATH = CURRENT_CATALOG, INZA, INZA.INZA");
  odbc.expect("SELECT CURRENT_USER");
  odbc.row({user});
  odbc.expect("SELECT ST_VERSION()");
  odbc.row({"TULO spatial 3.1"});
}

// Netezza on the model: the session's path set, the spatial package's version, tables
// named in three parts (the database part dropped), their distribution clause, and the
// package's functions.
inline vyr::testing::SqlDialect dialect() {
  vyr::testing::SqlDialect d;
  d.dbms = "Netezza";
  d.schemas = {"EDITOR1", "EDITOR2", "VYR", "INZA"};
  d.seed = vyr::testing::ogc_spatial_catalogue("INZA", true);
  // A key is declared and not enforced.
  d.session_settings = {R"(\s*SET\s+PATH\s*=[\s\S]*)", R"(\s*ALTER\s+TABLE\s+\S+\s+ADD\s+PRIMARY\s+KEY[\s\S]*)"};
  d.rewrites = {
      {R"(\bCURRENT_USER\b)", "vyr_current_user()"},
      {R"(\bGISDB\.(\w+)\.)", "$1."},
      {R"(\)\s*DISTRIBUTE\s+ON\s*\([^)]*\)\s*$)", ")"},
      {R"(\bST_WKBTOSQL\s*\(\s*CAST\s*\(\s*\?\s+AS\s+VARBINARY\s*\(\d+\)\s*\))", "ST_GeomFromWKB(?"},
  };
  d.constants = {{"ST_VERSION", "TULO spatial 3.1"}};
  d.shape_type = "VARCHAR(64000)";
  return d;
}

}  // namespace nzbed
