// A table's raster column on DB2: its row of RASTER_COLUMNS joined to the Spatial
// Extender's reference systems and the engine's rows beside them, read through the
// connection's raster-column cache, with what the connected user may do with the table.
#include <new>
#include <span>
#include <string>

#include "raster_store/db2_raster_columns.h"

#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/cli/raster_store/raster_column_row.h"
#include "vyr/cli/tables/table_privileges.h"
#include "vyr/common/raster_cache.h"
#include "vyr/common/raster_column_select.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/raster_column_record.h"

namespace vyr::db2 {

using Text = std::u16string;

// The catalogue row with its spatial reference, up to its condition.
Text db_raster_column_select(const DB_INSTANCE* inst) {
  return u"SELECT " + Text(vyr::common::kRasterColumnSelectList) + u" FROM " +
         db_make_system_table_name(inst, SystemTable::kRasterColumns) +
         u" a LEFT OUTER JOIN (SELECT sr.srs_id srid, x_offset falsex, y_offset falsey, x_scale xyunits,  z_offset "
         u"falsez, z_scale zunits, m_offset falsem,  m_scale munits, definition srtext,  sra.xycluster_tol, "
         u"sra.zcluster_tol, sra.mcluster_tol FROM   " +
         db_make_system_table_name(inst, SystemTable::kSpatialReferenceSystems) + u" sr LEFT OUTER JOIN " +
         db_make_system_table_name(inst, SystemTable::kSpatialReferenceAux) +
         u" sra ON sr.srs_id = sra.srs_id ) b ON a.srid = b.srid";
}

// All for the owner's own table in this database; else what the connected user holds on
// it, none being a mask of 0 rather than a failure of the read.
int db_raster_column_privileges(DB_INSTANCE* inst, QO_RASTERCOLUMN* out) {
  if (db_compare_names(out->database_name, inst->database) == 0 &&
      db_compare_names(out->owner, inst->current_user) == 0) {
    out->permissions = vyr::cli::kPrivAll;
    return 0;
  }
  const Text table = vyr::core::wstr(out->owner) + u"." + vyr::core::wstr(out->table_name);
  int32_t mask = 0;
  const int rc = DB_table_get_permissions(inst, nullptr, table.c_str(), &mask);
  if (rc != 0 && rc != QO_NO_PERMISSIONS) return rc;
  out->permissions = rc == 0 ? mask : 0;
  return 0;
}

namespace {

Text raster_upper(Text s) {
  for (char16_t& c : s) c = vyr::core::ascii_upper(c);
  return s;
}

int read_by_name(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, const VYRWCHAR* owner,
                 QO_RASTERCOLUMN* out) {
  const Text default_owner = owner && owner[0] ? vyr::core::wstr(owner) : vyr::core::wstr(inst->current_user);
  TableName name;
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(table), default_owner, true, &name)) return rc;
  const Text wanted = column ? raster_upper(vyr::core::wstr(column)) : Text();
  // A part wider than its column names no row the catalogue can hold.
  if (name.database.size() > kDatabaseWidth || name.owner.size() > kOwnerWidth || name.table.size() > kTableWidth ||
      wanted.size() > kColumnWidth || name.table.empty() || (column && wanted.empty()))
    return QO_INVALID_PARAM_VALUE;

  // The cache knows the table's column: asked for another one, the catalogue answers.
  QO_RASTERCOLUMN probe{};
  int64_t stamp = 0;
  if (::db_rastercolumn_cache_find(inst, 0, name.database.c_str(), name.owner.c_str(), name.table.c_str(), nullptr,
                                   &probe, &stamp) == 0 &&
      (!column || MUB_wstrcasecmp(probe.column_name, wanted.c_str()) == 0) &&
      ::db_rastercolumn_cache_find(inst, 0, name.database.c_str(), name.owner.c_str(), name.table.c_str(), nullptr,
                                   out, &stamp) == 0)
    return 0;

  Text sql = db_raster_column_select(inst) + u" WHERE database_name = ? AND owner = ? AND table_name = ?";
  if (column) sql += u" AND raster_column = ?";
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, int32_t(kDatabaseWidth)},
                                             {DB_CT_NSTRING, int32_t(kOwnerWidth)},
                                             {DB_CT_NSTRING, int32_t(kTableWidth)},
                                             {DB_CT_NSTRING, int32_t(kColumnWidth)}};
  const Text values[] = {name.database, name.owner, name.table, wanted};
  const size_t n = column ? 4 : 3;
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  vyr::odbc::CliCursor st;
  int rc = calls.prepare(st, inst, sql, std::span(params, n), false);
  for (size_t i = 0; rc == 0 && i < n; ++i) rc = calls.set_text(st, int(i + 1), values[i]);
  if (rc != 0) return rc;
  rc = vyr::cli::rastercolumn_read_one(inst, calls, st, db_raster_column_privileges, out);
  // A failure of the read itself (not of the privileges, which keep their own) is the
  // instance's extended error.
  if (rc != 0 && rc != QO_NO_RASTER_COLUMN && st.lastError().code != 0) db_instance_set_cursor_xerr(inst, st.lastError());
  return rc;
}

}  // namespace

}  // namespace vyr::db2

extern "C" {

// The owner argument stands for a table named without one; without it the connected user.
int DB_rastercolumn_get_info_by_name(DB_INSTANCE* inst, DB_STREAM*, const VYRWCHAR* table, const VYRWCHAR* column,
                                     const VYRWCHAR* owner, QO_RASTERCOLUMN* out) {
  if (!inst || !table || !table[0] || !out) return QO_INVALID_POINTER;
  int rc = 0;
  try {
    rc = vyr::db2::read_by_name(inst, table, column, owner, out);
  } catch (const std::bad_alloc&) {
    rc = QO_OUT_OF_MEMORY;
  }
  if (rc != 0 && rc != QO_NO_RASTER_COLUMN)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "DB_rastercolumn_get_info_by_name error %d\n", rc);
  return rc;
}

}  // extern "C"
