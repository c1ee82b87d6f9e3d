// What the versioning tests share about archiving tables: the catalogue query of
// DB_archive_get_info, its answer row, and the versioned registration gis.parcels (id 7)
// with its view parcels_mv.
#pragma once

#include <sql.h>

#include <cstring>
#include <vector>

#include "vyr/core/wstring.h"
#include "vyr/odbc/scripted.h"
#include "vyr/reginfo.h"

namespace msstest {

constexpr const char* kArchiveInfoByArchiving =
    "SELECT archiving_regid, history_regid, from_date, to_date,     archive_date,archive_flags FROM "
    "gisdb.vyr.VYR_archives WHERE archiving_regid = ?";
constexpr const char* kArchiveInfoByHistory =
    "SELECT archiving_regid, history_regid, from_date, to_date,     archive_date,archive_flags FROM "
    "gisdb.vyr.VYR_archives WHERE history_regid = ?";

// The catalogue's columns and, when `row` is given, its one row (archiving id, history
// id, from-date column, to-date column, archive date, flags).
inline void script_archive_row(vyr::odbc::ScriptedOdbc& odbc, const std::vector<const char*>& row) {
  odbc.column("archiving_regid", SQL_INTEGER, 10, 0, false);
  odbc.column("history_regid", SQL_INTEGER, 10, 0, false);
  odbc.column("from_date", SQL_WVARCHAR, 32, 0, false);
  odbc.column("to_date", SQL_WVARCHAR, 32, 0, false);
  odbc.column("archive_date", SQL_BIGINT, 19, 0, false);
  odbc.column("archive_flags", SQL_BIGINT, 19, 0, false);
  if (!row.empty()) odbc.row(row);
}

// The usual archive of parcels (7) into parcels_h (8), from 1700000000.
inline void script_parcels_archive(vyr::odbc::ScriptedOdbc& odbc) {
  script_archive_row(odbc, {"7", "8", "VALID_FROM", "VALID_TO", "1700000000", "0"});
}

inline DB_REGINFO parcels_registration() {
  DB_REGINFO r;
  std::memset(&r, 0, sizeof r);
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"gisdb");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"gis");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  vyr::core::wcopy(r.imv_view_name, DB_REGINFO_TABLE_LEN, u"parcels_mv");
  r.registration_id = 7;
  return r;
}

}  // namespace msstest
