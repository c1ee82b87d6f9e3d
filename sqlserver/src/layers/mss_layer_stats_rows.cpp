/*
 * Builds one SQL statement for each of two registry jobs and hands back the result code of running
 * it. The statistics lookup only assembles the query text and leaves fetching the row to the
 * shared vyr::cli reader, while the registry update sorts the column type into three yes/no
 * choices and binds a stored procedure call from them. Neither job keeps state between calls, and
 * neither commits or rolls back here.
 */
#include "layers/mss_layer_stats_rows.h"

#include <string>

#include "catalog/mss_names.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_cursor_values.h"
#include "vyr/backend/statistics.h"
#include "vyr/column_def.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

int db_get_layer_stats(DB_INSTANCE* inst, int32_t layer_id, int32_t version_id, MSS_LAYER_STATS_ROW* st) {
  std::u16string sql =
      u"SELECT minx, miny, maxx, maxy, minz, maxz, minm, maxm, total_features, total_points, last_analyzed FROM " +
      db_make_layer_stats_table_name(inst) + u" WHERE layer_id = " + vyr::core::widen(std::to_string(layer_id));
  // A version_id of 0 or less means the base table, whose row holds NULL there; SQL needs IS NULL
  // because "= NULL" matches no row. Version 3 gives "AND version_id = 3", version 0 gives "AND
  // version_id IS NULL".
  sql += version_id > 0 ? u" AND version_id = " + vyr::core::widen(std::to_string(version_id)) + u" "
                        : u" AND version_id IS NULL";
  return vyr::cli::db_layer_stats_read(inst, sql, layer_id, version_id, st);
}

int db_col_registry_def_update(DB_INSTANCE* inst, const DB_COLUMN_REGINFO* e, int32_t object_id,
                               const VYRWCHAR* old_column) {
  const int32_t type = e->vyr_type;
  if (type == DB_CT_OTHER) return QO_INVALID_DATA_TYPE;
  bool size = false, digits = false, object = false;
  switch (type) {
    case DB_CT_SMALLINT: case DB_CT_INTEGER: case DB_CT_STRING: case DB_CT_DATE: case DB_CT_XML:
    case DB_CT_INT64: case DB_CT_UUID: case DB_CT_NSTRING: size = true; break;
    case DB_CT_FLOAT: case DB_CT_DOUBLE: size = digits = true; break;
    case DB_CT_BLOB: case DB_CT_NCLOB: break;
    // Any type not listed above is taken as backed by an object: object_id is sent and the size
    // goes as null. A new plain type must therefore be added to a case above.
    default: object = true; break;
  }
  vyr::odbc::CliCursor call;
  // The entries stand in the order of the question marks in the call and of the bind positions 1
  // to 11 below, so a new parameter changes all three places.
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 160}, {DB_CT_NSTRING, 32},
                                             {DB_CT_NSTRING, 32}, {DB_CT_INTEGER, 4},   {DB_CT_INTEGER, 4},
                                             {DB_CT_INTEGER, 4},  {DB_CT_NSTRING, 64},  {DB_CT_INTEGER, 4},
                                             {DB_CT_INTEGER, 4},  {DB_CT_NSTRING, 32}};
  int rc = db_cursor_prepare(
      call, inst,
      u"{ call " + db_make_systab_name(inst, u"VYR_col_registry_def_update") + u" (?, ?, ?, ?, ?, ?, ?, ?, ?, ?,?) }",
      params);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, 0, "db_col_registry_def_update parse error.\n");
    return rc;
  }
  auto& v = call;
  const std::u16string description = vyr::core::wstr(e->description);
  if ((rc = db_cursor_set_text(v, 1, vyr::core::wstr(e->database_name))) != 0) return rc;
  if ((rc = db_cursor_set_text(v, 2, vyr::core::wstr(e->table_name))) != 0) return rc;
  if ((rc = db_cursor_set_text(v, 3, vyr::core::wstr(e->owner))) != 0) return rc;
  if ((rc = db_cursor_set_text(v, 4, vyr::core::wstr(e->column_name))) != 0) return rc;
  if ((rc = v.setInt(5, 0, type)) != 0) return rc;
  if ((rc = size ? v.setInt(6, 0, e->column_size) : db_cursor_set_null(v, 6)) != 0) return rc;
  if ((rc = digits ? v.setInt(7, 0, e->decimal_digits) : db_cursor_set_null(v, 7)) != 0) return rc;
  // An empty description is sent as NULL, while a null old_column further down is sent as empty
  // text.
  if ((rc = description.empty() ? db_cursor_set_null(v, 8) : db_cursor_set_text(v, 8, description)) != 0) return rc;
  if ((rc = v.setInt(9, 0, e->object_flags)) != 0) return rc;
  if ((rc = object ? v.setInt(10, 0, object_id) : db_cursor_set_null(v, 10)) != 0) return rc;
  if ((rc = db_cursor_set_text(v, 11, old_column ? vyr::core::wstr(old_column) : std::u16string())) != 0) return rc;
  rc = call.execute();
  // Running out of rows is the normal end of a call that returns none, so it counts as success.
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

}  // namespace vyr::sqlserver
