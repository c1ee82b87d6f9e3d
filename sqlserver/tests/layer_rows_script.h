// Rows of VYR_layers as the scripted driver answers the layer cache's reads: the 48
// columns of the SELECT, their description, and one layer's row.
#pragma once

#include <string>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "vyr/odbc/scripted.h"

namespace msstest {

// Supplies the query text, result-set description and row values that let a scripted ODBC driver
// stand in for the VYR_layers reads. The three parts are tied by position alone: the SELECT list,
// the described columns and the row values must keep the same order and length, so a column added
// to one has to be added to the others at the same place.
inline const std::string kLayerColumns =
    "layer_id, ly.description, gsize1, gsize2, gsize3, minx, miny, maxx, maxy, minz, minm, maxz, maxm, eflags, "
    "layer_mask, ly.database_name, ly.table_name, ly.owner, spatial_column, cdate, layer_config, optimal_array_size, "
    "stats_date, ly.minimum_id, base_layer_id, sr.falsex, sr.falsey, sr.xyunits, sr.falsez,sr.zunits, sr.falsem, "
    "sr.munits, sr.srtext, ly.srid, sr.object_flags,sr.xycluster_tol, sr.zcluster_tol, sr.mcluster_tol, sr.auth_srid, "
    "sr2.falsex, sr2.falsey, sr2.xyunits, sr2.falsez,sr2.zunits, sr2.falsem, sr2.munits, ly.secondary_srid,sr2.object_flags";
// Ends at WHERE so that a condition can be appended. That condition has to include ly.srid =
// sr.srid, since sr is joined by a comma and would otherwise pair with every layer. The outer join
// keeps layers without a secondary reference, their sr2 columns NULL.
inline const std::string kLayerFrom =
    " FROM gisdb.vyr.VYR_layers ly LEFT OUTER JOIN gisdb.vyr.VYR_spatial_references sr2 ON ly.secondary_srid = "
    "sr2.srid, gisdb.vyr.VYR_spatial_references sr WHERE ";

// The read of one layer by its database, table and owner.
inline const std::string kLayerByTableSql =
    "SELECT " + kLayerColumns +
    " FROM gisdb.vyr.VYR_layers ly LEFT OUTER JOIN gisdb.vyr.VYR_spatial_references sr2 ON ly.secondary_srid = "
    "sr2.srid,  gisdb.vyr.VYR_spatial_references sr WHERE ly.srid = sr.srid AND ( database_name = ? AND table_name = ? "
    "AND owner = ?)";

// The 48 columns described: names and texts as NVARCHAR, the rest numbers.
inline void describe_layer_columns(vyr::odbc::ScriptedOdbc& odbc) {
  // Names repeat, falsex at 26 and 40 and object_flags at 35 and 48, so position tells the primary
  // reference from the secondary.
  const char* names[] = {"layer_id", "description", "gsize1", "gsize2", "gsize3", "minx", "miny", "maxx", "maxy",
                         "minz", "minm", "maxz", "maxm", "eflags", "layer_mask", "database_name", "table_name",
                         "owner", "spatial_column", "cdate", "layer_config", "optimal_array_size", "stats_date",
                         "minimum_id", "base_layer_id", "falsex", "falsey", "xyunits", "falsez", "zunits", "falsem",
                         "munits", "srtext", "srid", "object_flags", "xycluster_tol", "zcluster_tol", "mcluster_tol",
                         "auth_srid", "falsex", "falsey", "xyunits", "falsez", "zunits", "falsem", "munits",
                         "secondary_srid", "object_flags"};
  for (int i = 0; i < 48; ++i) {
    // Counts from 1 as result columns do: srtext is names[32] and k 33.
    const int k = i + 1;
    // Widths vary by position: table_name, k 17, gets 160 and the other NVARCHAR columns 64.
    if (k == 2 || (k >= 16 && k <= 19) || k == 21)
      odbc.column(names[i], SQL_WVARCHAR, k == 17 ? 160 : 64, 0, true);
    else if (k == 33)
      odbc.column(names[i], SQL_VARCHAR, 1024, 0, true);
    else if (k == 1 || (k >= 14 && k <= 15) || k == 20 || (k >= 22 && k <= 25) || k == 34 || k == 35 || k == 39 ||
             k >= 47)
      odbc.column(names[i], k == 24 ? SQL_BIGINT : SQL_INTEGER, 19, 0, true);
    else
      odbc.column(names[i], SQL_DOUBLE, 15, 0, true);
  }
}

// A layer row: `sec` false leaves the secondary reference NULL.
inline std::vector<const char*> layer_row(const char* id, const char* table, const char* column, const char* owner,
                                          bool sec, const char* eflags = "3") {
  // Covers columns 1 to 39. The vector stores the pointers, not the text, so the arguments must
  // outlive the row.
  std::vector<const char*> r = {id,      "roads",  "100",   "0",     "0",    "0",   "0",    "10",  "10",
                                nullptr, nullptr,  nullptr, nullptr, eflags,    "0",   "gisdb", table, owner,
                                column,  "1700",   "DEFAULTS", "0",  "0",    "0",   "0",    "-400", "-400",
                                "1000",  "0",      "1",     "0",     "1",    "GEOGCS[\"x\"]", "3", "0", "-0.5",
                                nullptr, "0.001",  nullptr};
  const char* secondary[] = {"-100", "-100", "500", "0", "1", "0", "1", "0", "0"};
  const char* none[] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  // Appends columns 40 to 48, making 48 values. Both arrays need nine elements, or the conditional
  // would decay to a pointer that the loop cannot range over.
  for (const char* v : sec ? secondary : none) r.push_back(v);
  return r;
}

// The columns of a VYR_layer_stats row as the layer's statistics read selects them.
inline void describe_layer_stats_columns(vyr::odbc::ScriptedOdbc& odbc) {
  // Here maxz precedes minm, unlike the layer row, where minm precedes maxz.
  for (const char* c : {"minx", "miny", "maxx", "maxy", "minz", "maxz", "minm", "maxm"})
    odbc.column(c, SQL_DOUBLE, 53, 0, true);
  odbc.column("total_features", SQL_BIGINT, 19, 0, true);
  odbc.column("total_points", SQL_BIGINT, 19, 0, true);
  odbc.column("last_analyzed", SQL_INTEGER, 10, 0, true);
}

}  // namespace msstest
