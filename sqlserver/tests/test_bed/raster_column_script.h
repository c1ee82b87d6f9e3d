// The scripted catalogue read of the raster column the SQL Server raster road tests use.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <sql.h>

#include "test_bed/mss_bed_scripts.h"

namespace {

// Raster column 7 of gisdb.EDITOR1.parcels read by its id or by the table's names: the
// catalogue's 23 columns, without a coordinate reference; `mask` its storage (65536
// binary, 196608 ST_Raster); `binds` the values the read names, where given.
constexpr const char* kById = "   WHERE rastercolumn_id = ? ";
// Each of these clauses opens with its own space because it is appended directly to `a.srid =
// b.srid`; without it the two would run together.
constexpr const char* kByNames = " WHERE database_name = ? AND owner = ? AND table_name = ?";
constexpr const char* kByTable = " WHERE  owner = ? AND table_name = ?";
constexpr const char* kByColumn = " WHERE  owner = ? AND table_name = ?  AND raster_column = ?";
// `binds` must follow the question marks of the chosen `by`: kByColumn takes owner, table, then
// raster column, as in EDITOR1, PARCELS, IMAGE. `mask` changes only the answered row, not the
// statement.
inline void raster_column_7(mssbed::Bed& bed, const char* by = kById, const char* mask = "65536",
                            const std::vector<std::string>& binds = {}) {
  bed.odbc.expect((std::string("SELECT rastercolumn_id, a.description, database_name, owner, table_name, raster_column, "
                               "cdate, config_keyword, minimum_id, base_rastercolumn_id, rastercolumn_mask, falsex, "
                               "falsey, xyunits, falsez, zunits, falsem, munits, srtext, a.srid, xycluster_tol, "
                               "zcluster_tol, mcluster_tol FROM gisdb.vyr.VYR_raster_columns a LEFT JOIN "
                               "gisdb.vyr.VYR_spatial_references b ON a.srid = b.srid") +
                   by)
                      .c_str());
  // An empty list skips this call, so the default leaves the bound values unstated rather than
  // saying that there are none.
  if (!binds.empty()) bed.odbc.binds(binds);
  // Columns are described in select-list order, since the row below gives its values by position.
  // The names are C strings, so strcmp picks out the five integer columns by content; == would
  // compare pointers.
  for (const char* c : {"rastercolumn_id", "description", "database_name", "owner", "table_name", "raster_column",
                        "cdate", "config_keyword", "minimum_id", "base_rastercolumn_id", "rastercolumn_mask"})
    bed.odbc.column(c, std::strcmp(c, "rastercolumn_id") == 0 || std::strcmp(c, "cdate") == 0 ||
                               std::strcmp(c, "minimum_id") == 0 || std::strcmp(c, "base_rastercolumn_id") == 0 ||
                               std::strcmp(c, "rastercolumn_mask") == 0
                           ? SQL_INTEGER
                           : SQL_WVARCHAR,
                    128, 0, true);
  for (const char* f : {"falsex", "falsey", "xyunits", "falsez", "zunits", "falsem", "munits"})
    bed.odbc.column(f, SQL_DOUBLE, 15, 0, true);
  bed.odbc.column("srtext", SQL_VARCHAR, 2048, 0, true);
  bed.odbc.column("srid", SQL_INTEGER, 10, 0, true);
  for (const char* f : {"xycluster_tol", "zcluster_tol", "mcluster_tol"}) bed.odbc.column(f, SQL_DOUBLE, 15, 0, true);
  // `mask` is the eleventh value, under rastercolumn_mask. The twelve nulls after it run from
  // falsex to mcluster_tol: with a null srid the LEFT JOIN matches no spatial reference but still
  // returns the row.
  bed.odbc.row({"7",     nullptr, "gisdb", "EDITOR1", "parcels", "image", "1700000000", nullptr,
                nullptr, "0",     mask,    nullptr, nullptr,   nullptr, nullptr,   nullptr,
                nullptr, nullptr, nullptr, nullptr, nullptr,   nullptr, nullptr});
}

}  // namespace
