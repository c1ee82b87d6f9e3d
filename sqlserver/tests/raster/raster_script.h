// What the raster-column tests script again and again: a raster-column record, the
// DEFAULTS keyword's rows and the grant list of a business table.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "vyr/core/wstring.h"
#include "vyr/raster_column_record.h"
#include "vyr/reginfo.h"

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

// The rows of a keyword's parameters, read with the DEFAULTS keyword's (the keyword
// given binds first; none: the caller names the values).
inline void expect_keyword(vyr::odbc::ScriptedOdbc& odbc, const std::vector<std::vector<const char*>>& rows,
                           const char* keyword = nullptr) {
  odbc.expect(
      "SELECT keyword, parameter_name, config_string FROM gisdb.vyr.VYR_dbtune where keyword = ? OR keyword = ? "
      "ORDER BY parameter_name");
  if (keyword) odbc.binds({keyword, "DEFAULTS"});
  odbc.column("keyword", SQL_WVARCHAR, 32, 0, true);
  odbc.column("parameter_name", SQL_WVARCHAR, 32, 0, true);
  odbc.column("config_string", SQL_WVARCHAR, 2048, 0, true);
  for (const auto& r : rows) odbc.row({r[0], r[1], r[2]});
}

// The business table's grants: grantee, privilege, grantable 0/1; read by the owner and
// table given (none: the caller names the values).
inline void expect_grants(vyr::odbc::ScriptedOdbc& odbc, const std::vector<std::vector<const char*>>& rows,
                          const char* owner = nullptr, const char* table = nullptr) {
  odbc.expect(
      "SELECT GRANTEE, PRIVILEGE_TYPE,  case when IS_GRANTABLE = 'NO' then 0 else 1 end FROM  "
      "INFORMATION_SCHEMA.TABLE_PRIVILEGES WHERE TABLE_SCHEMA = ? AND  TABLE_NAME = ? ORDER BY GRANTEE");
  if (owner && table) odbc.binds({owner, table});
  odbc.column("GRANTEE", SQL_WVARCHAR, 128, 0, true);
  odbc.column("PRIVILEGE_TYPE", SQL_WVARCHAR, 10, 0, true);
  odbc.column("grantable", SQL_INTEGER, 10, 0, true);
  for (const auto& r : rows) odbc.row({r[0], r[1], r[2]});
}

}  // namespace rastertest

namespace rastertest {

using msstest::now_early_in_a_second;

inline const std::string& select_from() {
  static const std::string s =
      "SELECT rastercolumn_id, a.description, database_name, owner, table_name, raster_column, cdate, config_keyword, "
      "minimum_id, base_rastercolumn_id, rastercolumn_mask, falsex, falsey, xyunits, falsez, zunits, falsem, munits, "
      "srtext, a.srid, xycluster_tol, zcluster_tol, mcluster_tol FROM gisdb.vyr.VYR_raster_columns a LEFT JOIN "
      "gisdb.vyr.VYR_spatial_references b ON a.srid = b.srid";
  return s;
}

// A catalogue read answered by rows of the 23 columns (nullptr for NULL).
inline void expect_rastercolumn_rows(vyr::odbc::ScriptedOdbc& odbc, const std::string& sql,
                                     const std::vector<std::vector<const char*>>& rows) {
  odbc.expect(sql.c_str());
  odbc.column("rastercolumn_id", SQL_INTEGER, 10, 0, false);
  odbc.column("description", SQL_WVARCHAR, 65, 0, true);
  odbc.column("database_name", SQL_WVARCHAR, 32, 0, false);
  odbc.column("owner", SQL_WVARCHAR, 32, 0, false);
  odbc.column("table_name", SQL_WVARCHAR, 128, 0, false);
  odbc.column("raster_column", SQL_WVARCHAR, 32, 0, false);
  odbc.column("cdate", SQL_INTEGER, 10, 0, false);
  odbc.column("config_keyword", SQL_WVARCHAR, 32, 0, true);
  odbc.column("minimum_id", SQL_INTEGER, 10, 0, true);
  odbc.column("base_rastercolumn_id", SQL_INTEGER, 10, 0, false);
  odbc.column("rastercolumn_mask", SQL_INTEGER, 10, 0, false);
  for (const char* f : {"falsex", "falsey", "xyunits", "falsez", "zunits", "falsem", "munits"})
    odbc.column(f, SQL_DOUBLE, 15, 0, true);
  odbc.column("srtext", SQL_VARCHAR, 2048, 0, true);
  odbc.column("srid", SQL_INTEGER, 10, 0, true);
  for (const char* f : {"xycluster_tol", "zcluster_tol", "mcluster_tol"}) odbc.column(f, SQL_DOUBLE, 15, 0, true);
  for (const auto& r : rows) odbc.row(r);
}

// A row of column 7 of gisdb.EDITOR1.parcels; srid NULL leaves it without a reference.
inline std::vector<const char*> rastercolumn_row(const char* id = "7", const char* owner = "EDITOR1",
                                                 bool with_ref = false, const char* mask = "65536") {
  if (with_ref)
    return {id,    "scan", "gisdb", owner, "parcels", "image", "1700000000", "DEFAULTS", "5",   "0",   mask,    "-400",
            "-400", "1000", "0",     "1",   "0",       "1",     "PROJCS[x]",  "4",        "0.5", "NaN", "0.2"};
  return {id,      nullptr, "gisdb",  owner,   "parcels", "image", "1700000000", nullptr, nullptr, "0",     mask,    nullptr,
          nullptr, nullptr, nullptr, nullptr, nullptr,   nullptr, nullptr,      nullptr, nullptr, nullptr, nullptr};
}

// An instance whose raster-column cache keeps its records for the whole test, as between
// a server's changes of raster columns (without the hook the cache takes the clock).
class RasterScripted : public msstest::Scripted {
 protected:
  void open_ready(const msstest::Session& s = msstest::Session()) {
    msstest::Scripted::open_ready(s);
    if (inst_) inst_->common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
  }
};

// The registration of gisdb.EDITOR1.<table> with a raster column, rows keyed by OBJECTID.
inline DB_REGINFO raster_registration(int32_t id, const char16_t* table) {
  DB_REGINFO r{};
  r.registration_id = id;
  r.object_flags = DB_REG_RASTER;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"gisdb");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
  vyr::core::wcopy(r.table_name, DB_REGINFO_NAME_LEN, table);
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  return r;
}

// The read of column 7 of gisdb.EDITOR1.parcels by id (binary storage, or ST_Raster with
// mask 196608).
inline void expect_column_7(vyr::odbc::ScriptedOdbc& odbc, const char* mask = "65536") {
  expect_rastercolumn_rows(odbc, select_from() + "   WHERE rastercolumn_id = ? ",
                           {rastercolumn_row("7", "EDITOR1", false, mask)});
  odbc.binds({"7"});
}

// The band rows of a binary-storage raster (18 columns), by sequence number.
inline void expect_band_rows(vyr::odbc::ScriptedOdbc& odbc, const std::vector<std::vector<const char*>>& rows) {
  odbc.expect(
      "SELECT rasterband_id, sequence_nbr, raster_id, band_flags, eminx, eminy, emaxx, emaxy, cdate, mdate, "
      "band_width, band_height, block_width, block_height, block_origin_x, block_origin_y, band_types, name FROM "
      "[gisdb].[EDITOR1].[VYR_bnd_7] WHERE raster_id IN (?) ORDER BY raster_id, sequence_nbr");
  for (const char* c : {"rasterband_id", "sequence_nbr", "raster_id", "band_flags"})
    odbc.column(c, SQL_INTEGER, 10, 0, false);
  for (const char* c : {"eminx", "eminy", "emaxx", "emaxy"}) odbc.column(c, SQL_DOUBLE, 15, 0, false);
  for (const char* c : {"cdate", "mdate", "band_width", "band_height", "block_width", "block_height"})
    odbc.column(c, SQL_INTEGER, 10, 0, false);
  for (const char* c : {"block_origin_x", "block_origin_y"}) odbc.column(c, SQL_DOUBLE, 15, 0, false);
  odbc.column("band_types", SQL_INTEGER, 10, 0, false);
  odbc.column("name", SQL_WVARCHAR, 64, 0, true);
  for (const auto& r : rows) odbc.row(r);
}

// The rasters of EDITOR1.PARCELS' raster column 7 among the ids of the log in pool table
// `pool` (data id given) that neither the business table nor its adds table a12 holds.
inline std::string orphan_rasters_select(const std::string& pool, const std::string& data_id) {
  return "SELECT raster_id FROM [gisdb].[EDITOR1].[VYR_ras_7] WHERE raster_id IN (SELECT vyr_row_id FROM "
         "gisdb.vyr.VYR_logpool_" + pool + "  WHERE logfile_data_id = " + data_id +
         " ) AND NOT EXISTS (SELECT [image] FROM [gisdb].[EDITOR1].[PARCELS] WHERE "
         "[gisdb].[EDITOR1].[PARCELS].[image] = [gisdb].[EDITOR1].[VYR_ras_7].raster_id) AND   NOT EXISTS   "
         "(SELECT [image] FROM [gisdb].[EDITOR1].[a12] WHERE [gisdb].[EDITOR1].[a12].[image] = "
         "[gisdb].[EDITOR1].[VYR_ras_7].raster_id)";
}

inline const char* raster_delete() { return "DELETE FROM [gisdb].[EDITOR1].[VYR_ras_7] WHERE raster_id = ?"; }

// A raster of column 7 read for its delete: it has no bands.
inline void expect_raster_without_bands(vyr::odbc::ScriptedOdbc& odbc) {
  odbc.expect(
      "SELECT rasterband_id, sequence_nbr, raster_id, band_flags, eminx, eminy, emaxx, emaxy, cdate, mdate, "
      "band_width, band_height, block_width, block_height, block_origin_x, block_origin_y, band_types, name FROM "
      "[gisdb].[EDITOR1].[VYR_bnd_7] WHERE raster_id = ? ORDER BY rasterband_id");
  odbc.column("rasterband_id", SQL_INTEGER, 10, 0, false);
}

}  // namespace rastertest
