// The scripted HANA beds' the one session query of every open, and how HANA's
// statements read on the model of the shared cases.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "vyr/odbc/scripted.h"
#include "vyr/testing/sql_model.h"

namespace hnbed {

inline std::vector<std::pair<int, std::string>> session_infos() {
  return {{18, "2.00.045.00"}, {17, "HDB"}, {16, "HXE"}};  // SQL_DBMS_VER, _NAME, SQL_DATABASE_NAME
}

inline void script_session(vyr::odbc::ScriptedOdbc& odbc, const char* user) {
  for (const auto& [type, value] : session_infos()) odbc.info(type, value.c_str());
  odbc.expect("SELECT CURRENT_USER FROM DUMMY");
  odbc.row({user});
}

// HANA on the model: its dummy table, method calls on shapes (shape.ST_Intersects(x)
// is ST_Intersects(shape, x)), TOP n, and the spatial catalogue with 4326 under HANA's
// own id.
inline vyr::testing::SqlDialect dialect() {
  vyr::testing::SqlDialect d;
  d.dbms = "HANA";
  d.schemas = {"EDITOR1", "EDITOR2", "VYR", "SYS"};
  d.seed = {
      "CREATE TABLE SYS.ST_SPATIAL_REFERENCE_SYSTEMS (srs_id BIGINT, definition VARCHAR(5000), "
      "organization VARCHAR(256), organization_coordsys_id INTEGER)",
      "INSERT INTO SYS.ST_SPATIAL_REFERENCE_SYSTEMS VALUES (1000004326, 'GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\","
      "SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]', "
      "'EPSG', 4326)",
      "CREATE TABLE SYS.ST_GEOMETRY_COLUMNS (schema_name VARCHAR(256), table_name VARCHAR(256), "
      "column_name VARCHAR(256), data_type_name VARCHAR(256), srs_id BIGINT)",
  };
  d.rewrites = {
      {R"(\s+from\s+dummy\b)", ""},
      {R"(^\s*CREATE\s+COLUMN\s+TABLE\b)", "CREATE TABLE"},
      {R"(\bCURRENT_USER\b)", "vyr_current_user()"},
      {R"(\b(\w+)\.(ST_\w+)\(\s*\))", "$2($1)"},
      {R"(\b(\w+)\.(ST_\w+)\()", "$2($1, "},
      {R"(^\s*SELECT\s+TOP\s+(\d+)\s+([\s\S]*)$)", "SELECT $2 LIMIT $1"},
  };
  d.types = {{"ST_GEOMETRY", 74}, {"ST_POINT", 74}};
  // HANA lists every ST_GEOMETRY column with its SRID, NULL when the column has none.
  d.catalogue_of_table = [](const std::string& schema, const std::string& table,
                            const std::vector<std::pair<std::string, std::string>>& columns) {
    std::vector<std::string> rows;
    for (const auto& [name, type] : columns) {
      if (type.rfind("ST_", 0) != 0) continue;
      const size_t open = type.find('(');
      const std::string srid = open == std::string::npos ? "NULL" : type.substr(open + 1, type.find(')') - open - 1);
      rows.push_back("INSERT INTO SYS.ST_GEOMETRY_COLUMNS VALUES (upper('" + schema + "'), upper('" + table +
                     "'), upper('" + name + "'), 'ST_GEOMETRY', " + srid + ")");
    }
    return rows;
  };
  d.shape_type = "ST_GEOMETRY";
  d.srid = 1000004326;
  return d;
}

}  // namespace hnbed
