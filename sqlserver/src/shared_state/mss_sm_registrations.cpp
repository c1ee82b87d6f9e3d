// Registration reads on a connection of their own with autocommit, so that they see
// every committed registration whatever the user's transaction holds.
#include "shared_state/mss_sm_registrations.h"
#include "shared_state/mss_sm_store.h"

#include <cstring>
#include <string>

#include "catalog/mss_dbms.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_names.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "catalog/mss_system_tables.h"
#include "connection/mss_connect.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

constexpr int kRegistryAttempts = 3;

}  // namespace

int db_registration_read_row(vyr::odbc::CliCursor& c, DB_REGINFO* out, int16_t table_column, int16_t owner_column,
                             int16_t database_column) {
  int null = 0;
  int rc = c.getInt(1, &null, &out->registration_id);
  if (rc == 0) rc = c.getWString(table_column, &null, out->table_name, DB_REGINFO_TABLE_LEN);
  if (rc == 0) rc = c.getWString(owner_column, &null, out->owner, DB_REGINFO_NAME_LEN);
  if (rc == 0) rc = c.getWString(database_column, &null, out->database_name, DB_REGINFO_NAME_LEN);
  if (rc == 0) rc = c.getWString(5, &null, out->rowid_column, DB_REGINFO_NAME_LEN);
  if (rc == 0) rc = c.getWString(6, &null, out->description, DB_REGINFO_DESCRIPTION_LEN);
  if (rc == 0) rc = c.getInt(7, &null, &out->object_flags);
  uint32_t date = 0;
  if (rc == 0 && (rc = c.getUInt(8, &null, &date)) == 0) out->registration_date = date;
  if (rc == 0) rc = c.getWString(9, &null, out->config_keyword, DB_REGINFO_NAME_LEN);
  if (rc == 0 && (rc = c.getInt64(10, &null, &out->minimum_id)) == 0 && null) out->minimum_id = 1;
  if (rc == 0) rc = c.getWString(11, &null, out->imv_view_name, DB_REGINFO_TABLE_LEN);
  return rc;
}

int SqlServerSharedStateStore::registration_get_by_where(DB_INSTANCE* inst, const std::u16string& condition,
                                                         DB_REGINFO* out) {
  inst->reconnect_location = "Querying table registry.";
  const std::u16string sql =
      u"SELECT registration_id, table_name, owner, database_name, rowid_column, description, object_flags, "
      u"registration_date, config_keyword, minimum_id, imv_view_name FROM " +
      db_make_systab_name(inst, u"VYR_table_registry") + u" WHERE " + condition;
  int rc = 0;
  for (int attempt = 1;; ++attempt) {
    *out = DB_REGINFO{};
    vyr::odbc::CliCursor cursor;
    rc = cursor.prepareAndExecute(inst, nullptr, sql, kCursorAutocommit);
    if (rc == 0) rc = db_registration_read_row(cursor, out, 2, 3, 4);
    if (rc != QO_DB_CONNECTION_LOST || attempt == kRegistryAttempts) break;
    if (int again = db_reconnect(inst)) return again;
  }
  if (rc == QO_NO_MORE_ROWS) return QO_TABLE_NOREGISTERED;
  if (rc != 0) return rc;
  std::memcpy(out->tag, "ReG", 4);
  // A view name whose view is gone is forgotten.
  if (out->imv_view_name[0]) {
    const std::u16string view = vyr::core::wstr(out->database_name) + u"." + vyr::core::wstr(out->owner) + u"." +
                                vyr::core::wstr(out->imv_view_name);
    if (db_probe_column(inst, u"top 1 1", view) == QO_TABLE_NOEXIST) out->imv_view_name[0] = 0;
  }
  return 0;
}

int SqlServerSharedStateStore::registration_get_by_id(DB_INSTANCE* inst, int32_t registration_id, DB_REGINFO* out) {
  return registration_get_by_where(inst, u"registration_id = " + vyr::core::widen(std::to_string(registration_id)),
                                   out);
}

int SqlServerSharedStateStore::registration_get_by_parts(DB_INSTANCE* inst, const VYRWCHAR* database,
                                                         const VYRWCHAR* owner, const VYRWCHAR* table,
                                                         DB_REGINFO* out) {
  if (!database || !owner || !table || !out) return QO_INVALID_POINTER;
  // The registry holds names as they are: a part bracketed or quoted by the caller is
  // compared without its brackets or quotes.
  const std::u16string name = db_bare_part(vyr::core::wstr(table));
  if (db_is_keyset_table(inst, name)) return QO_TABLE_NOREGISTERED;
  return registration_get_by_where(inst,
                                   u"table_name = N'" + db_sql_literal(name) + u"' AND owner = N'" +
                                       db_sql_literal(db_bare_part(vyr::core::wstr(owner))) +
                                       u"' AND database_name = N'" +
                                       db_sql_literal(db_bare_part(vyr::core::wstr(database))) + u"'",
                                   out);
}

int SqlServerSharedStateStore::registration_get_by_name(DB_INSTANCE* inst, const VYRWCHAR* qualified, DB_REGINFO* out) {
  if (!qualified || !out) return QO_INVALID_POINTER;
  VYRWCHAR database[MSS_NAME_LEN] = {}, owner[MSS_NAME_LEN] = {}, table[DB_REGINFO_TABLE_LEN] = {};
  if (int rc = DB_table_parse_name(inst, qualified, database, owner, table)) return rc;
  return registration_get_by_parts(inst, database, owner, table, out);
}

int SqlServerSharedStateStore::xml_column_id(DB_INSTANCE* inst, int32_t registration_id, const VYRWCHAR* column,
                                             int32_t* column_id) {
  if (!inst || !column || !column_id) return QO_INVALID_POINTER;
  *column_id = 0;
  const int32_t pairs[] = {DB_CT_INTEGER, 4, DB_CT_NSTRING, 32};
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr,
                               u"SELECT column_id FROM " + db_make_xmlcolumns_table_name(inst) +
                                   u" WHERE registration_id = ? AND column_name = ?",
                               2, pairs, true, kCursorAutocommit);
  if (rc == 0) rc = c.setInt(1, 0, registration_id);
  if (rc == 0) rc = c.setWString(2, 0, column);
  if (rc == 0) rc = c.execute();
  int null = 0;
  if (rc == 0) rc = c.getInt(1, &null, column_id);
  return rc == QO_NO_MORE_ROWS ? QO_NOT_XML_COLUMN : rc;
}

int SqlServerSharedStateStore::xml_largest_doc_id(DB_INSTANCE* inst, const DB_REGINFO* registration, int32_t column_id,
                                                  int64_t* id) {
  if (!inst || !registration || !id) return QO_INVALID_POINTER;
  *id = 0;
  std::u16string db = vyr::core::wstr(registration->database_name);
  if (db.empty()) db = db_current_database_name(inst);
  const std::u16string table = db_bracket_identifier(db) + u"." +
                               db_bracket_identifier(vyr::core::wstr(registration->owner)) + u"." +
                               db_bracket_identifier(u"vyr_xml_doc" + vyr::core::widen(std::to_string(column_id)));
  // On the user's connection: documents its own transaction wrote count.
  vyr::odbc::CliCursor c;
  int rc = c.prepareAndExecute(inst, nullptr, u"SELECT COALESCE(MAX(vyr_xml_id), 0) FROM " + table,
                               kCursorPrimaryDefault);
  int null = 0;
  if (rc == 0) rc = c.getInt64(1, &null, id);
  return rc;
}

}  // namespace vyr::sqlserver
