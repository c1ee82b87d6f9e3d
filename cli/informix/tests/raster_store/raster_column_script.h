// The scripted read of a raster column's catalogue row on Informix: its select up to the
// condition and the 23 columns the driver describes for it.
#pragma once

#include <sql.h>

#include "vyr/odbc/scripted.h"

namespace ifxtest {

// Supplies the expected text and the result description for reading one raster column's catalogue
// row. The text ends in a blank so that a test can append its own WHERE, and
// raster_column_columns() then describes the result, after which the test adds its rows.
constexpr const char* kRasterColumnSelect =
    "SELECT rastercolumn_id, a.description, database_name, owner, table_name, raster_column, cdate, config_keyword, "
    "minimum_id, base_rastercolumn_id, rastercolumn_mask, falsex, falsey, xyunits, falsez, zunits, falsem, munits, "
    "TRIM(srtext), a.srid, xycluster_tol, zcluster_tol, mcluster_tol FROM VYRSCRIPT:vyr.raster_columns a LEFT OUTER "
    "JOIN VYRSCRIPT:vyr.spatial_references b  ON a.srid = b.srid ";

// The calls must follow the select list's order, and a scripted row gives its values in that same
// order.
inline void raster_column_columns(vyr::odbc::ScriptedOdbc& odbc) {
  odbc.column("rastercolumn_id", SQL_INTEGER, 10, 0, false);
  odbc.column("description", SQL_WVARCHAR, 65, 0, true);
  for (const char* c : {"database_name", "owner", "table_name", "raster_column"})
    odbc.column(c, SQL_WVARCHAR, 128, 0, false);
  odbc.column("cdate", SQL_INTEGER, 10, 0, false);
  odbc.column("config_keyword", SQL_WVARCHAR, 32, 0, true);
  for (const char* c : {"minimum_id", "base_rastercolumn_id", "rastercolumn_mask"})
    odbc.column(c, SQL_INTEGER, 10, 0, true);
  // Nullable because the outer join finds no spatial reference for a column without one.
  for (const char* c : {"falsex", "falsey", "xyunits", "falsez", "zunits", "falsem", "munits"})
    odbc.column(c, SQL_DOUBLE, 15, 0, true);
  // This is TRIM(srtext), a computed column and so without a name of its own.
  odbc.column("(expression)", SQL_WVARCHAR, 2048, 0, true);
  odbc.column("srid", SQL_INTEGER, 10, 0, true);
  for (const char* c : {"xycluster_tol", "zcluster_tol", "mcluster_tol"}) odbc.column(c, SQL_DOUBLE, 15, 0, true);
}

}  // namespace ifxtest
