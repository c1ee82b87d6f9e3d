// What the raster-column tests script again and again: a raster-column record, the
// DEFAULTS keyword's rows and the grant list of a business table.
#pragma once

#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "vyr/core/wstring.h"
#include "vyr/raster_column_record.h"

namespace rastertest {

inline QO_RASTERCOLUMN raster_column(int32_t kind, int32_t id = 7) {
  QO_RASTERCOLUMN c{};
  c.rastercolumn_id = id;
  vyr::core::wcopy(c.database_name, QO_RASTERCOLUMN_NAME_LEN, u"gisdb");
  vyr::core::wcopy(c.owner, QO_RASTERCOLUMN_NAME_LEN, u"gis");
  vyr::core::wcopy(c.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"parcels");
  vyr::core::wcopy(c.column_name, QO_RASTERCOLUMN_NAME_LEN, u"image");
  c.minimum_id = 1;
  c.rastercolumn_mask = (kind << 16) | QO_RASTERCOLUMN_MAY_EXIST;
  return c;
}

inline void expect_keyword(vyr::odbc::ScriptedOdbc& odbc, const std::vector<std::vector<const char*>>& rows) {
  odbc.expect(
      "SELECT keyword, parameter_name, config_string FROM gisdb.vyr.VYR_dbtune where keyword = ? OR keyword = ? "
      "ORDER BY parameter_name");
  odbc.column("keyword", SQL_WVARCHAR, 32, 0, true);
  odbc.column("parameter_name", SQL_WVARCHAR, 32, 0, true);
  odbc.column("config_string", SQL_WVARCHAR, 2048, 0, true);
  for (const auto& r : rows) odbc.row({r[0], r[1], r[2]});
}

// The business table's grants: grantee, privilege, grantable 0/1.
inline void expect_grants(vyr::odbc::ScriptedOdbc& odbc, const std::vector<std::vector<const char*>>& rows) {
  odbc.expect(
      "SELECT GRANTEE, PRIVILEGE_TYPE,  case when IS_GRANTABLE = 'NO' then 0 else 1 end FROM  "
      "INFORMATION_SCHEMA.TABLE_PRIVILEGES WHERE TABLE_SCHEMA = ? AND  TABLE_NAME = ? ORDER BY GRANTEE");
  odbc.column("GRANTEE", SQL_WVARCHAR, 128, 0, true);
  odbc.column("PRIVILEGE_TYPE", SQL_WVARCHAR, 10, 0, true);
  odbc.column("grantable", SQL_INTEGER, 10, 0, true);
  for (const auto& r : rows) odbc.row({r[0], r[1], r[2]});
}

}  // namespace rastertest
