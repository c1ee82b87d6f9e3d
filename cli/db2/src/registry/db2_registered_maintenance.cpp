// A registered DB2 table's companions kept in step with it: its delta tables emptied
// (and an archived table's open history rows closed at the DBMS's time), and a locator
// id it keeps in METADATA deleted, every name and the id bound.
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "registry/db2_registered_indexes.h"
#include "shared_state/db2_time.h"
#include "stream/db2_metadata_rows.h"
#include "tables/db2_locators.h"
#include "tables/db2_table_names.h"
#include "transactions/db2_transactions.h"
#include "vyr/archive_record.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/odbc/cli_cursor.h"

namespace {

using Text = std::u16string;

Text delta_table(const DB_REGINFO* reg, char16_t letter) {
  return vyr::core::wstr(reg->owner) + u"." + letter + vyr::core::widen(std::to_string(reg->registration_id));
}

// The history rows still open (to-date at the end of time) end now.
int close_history_rows(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.archive_find_hook) return QO_OPERATION_NOT_AVAILABLE;
  DB_ARCHIVE_INFO archive{};
  const Text table = vyr::core::wstr(reg->owner) + u"." + vyr::core::wstr(reg->table_name);
  if (int rc = h.archive_find_hook(h.server_context, table.c_str(), 0, &archive)) return rc;
  const Text history = vyr::core::wstr(archive.history_table_name);
  if (!vyr::db2::db_table_name_as_given(history) || DB_check_identifier(inst, archive.to_date) != 0)
    return QO_INVALID_NAME;
  int64_t now = 0;
  if (int rc = DB_dbms_current_time(inst, &now)) return rc;
  const SQL_TIMESTAMP_STRUCT at = vyr::db2::db_seconds_timestamp(now);
  const Text to = vyr::core::wstr(archive.to_date);
  const vyr::common::CursorParam param{DB_CT_DATE, 16};
  vyr::odbc::CliCursor c;
  int rc = c.prepareWithParams(inst, nullptr,
                               u"UPDATE " + history + u" SET " + to + u" = ? WHERE " + to +
                                   u" = '9999-12-31-23.59.59.999999'",
                               std::span(&param, 1));
  if (rc == 0) rc = c.setDate(1, 0, &at);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc != 0) {
    vyr::db2::db_instance_set_cursor_xerr(inst, c.lastError());
    return QO_DB_IO_ERROR;
  }
  c.close();
  return vyr::db2::db_trans_in_user_trans(inst) ? 0 : vyr::db2::db_commit_ddlsql(inst);
}

}  // namespace

extern "C" {

// Both delta tables are emptied even when the first refuses; the first failure, with its
// extended error, is the answer.
int DB_registered_table_truncate(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  vyr::db2::db_instance_xerr_clear(inst);
  if (!(reg->object_flags & DB_REG_MULTIVERSION)) return 0;
  try {
    for (const VYRWCHAR* part : {reg->owner, reg->table_name})
      if (!part[0] || DB_check_identifier(inst, part) != 0) return QO_INVALID_NAME;
    const int adds = DB_table_truncate(inst, delta_table(reg, u'A').c_str());
    const DB_XERR first = inst->common.xerr;
    const int deletes = DB_table_truncate(inst, delta_table(reg, u'D').c_str());
    if (adds != 0) {
      inst->common.xerr = first;
      return adds;
    }
    if (deletes != 0 || !(reg->object_flags & DB_REG_ARCHIVING)) return deletes;
    return close_history_rows(inst, reg);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// The table's own METADATA row of the locator goes; *last tells whether the table keeps
// no other locator (of that question only a DBMS failure is passed on).
int DB_registered_table_delete_locator(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t locator_id, int32_t* last) {
  if (!inst || !reg || !last) return QO_INVALID_POINTER;
  *last = 0;
  vyr::db2::db_instance_xerr_clear(inst);
  try {
    const Text database = vyr::core::wstr(reg->database_name[0] ? reg->database_name : inst->database);
    const Text query = u"SELECT m.record_id FROM " +
                       vyr::db2::db_make_system_table_name(inst, vyr::db2::SystemTable::kMetadata) +
                       u" m WHERE m.object_type = 1 AND m.object_database = ? AND m.object_owner = ? AND "
                       u"m.object_name = ? AND m.class_name = 'VYR internal' AND m.property = 'Locator ID' AND "
                       u"m.prop_value = ?";
    if (int rc = vyr::db2::db_metadata_delete_by_query(
            inst, query,
            {database, vyr::core::wstr(reg->owner), vyr::core::wstr(reg->table_name),
             vyr::core::widen(std::to_string(locator_id))}))
      return rc;
    int32_t only = 0;
    const int rc =
        vyr::db2::db_table_uses_only_locator(inst, reg->table_name, database.c_str(), reg->owner, locator_id, &only);
    if (rc == QO_DB_IO_ERROR) return rc;
    *last = rc == 0 ? only : 0;
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
