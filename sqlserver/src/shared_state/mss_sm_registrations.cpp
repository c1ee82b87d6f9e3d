// Registration reads on a connection of their own with autocommit, so that they see
// every committed registration whatever the user's transaction holds.
#include "shared_state/mss_sm_registrations.h"
#include "shared_state/mss_sm_store.h"

#include <algorithm>
#include <string>

#include "catalog/mss_dbms.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_names.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "catalog/mss_system_tables.h"
#include "connection/mss_connect.h"
#include "connection/mss_cursor_values.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "vyr/backend_api.h"
#include "vyr/cli/shared_state/registration_reads.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

// Hooks through which the shared registration reads reach this back-end: its table names, the
// reconnect call with the location text recorded on the instance, and the test for a missing view.
// The methods below that read registry rows or XML column ids pass this one object, so a change
// here affects all of them.
const vyr::cli::RegistrationReadPolicy kReads{
    db_make_systab_name,
    db_make_xmlcolumns_table_name,
    [](DB_INSTANCE* inst) { inst->reconnect_location = "Querying table registry."; },
    db_reconnect,
    [](DB_INSTANCE* inst, const std::u16string& view) {
      // Only the explicit no-such-table code counts as a missing view; a probe that fails for
      // another reason, such as a lost connection, answers false here.
      return db_probe_column(inst, u"top 1 1", view) == QO_TABLE_NOEXIST;
    },
};

}  // namespace

// The condition is finished SQL text, so whoever builds it must already have escaped the names
// inside it, as registration_get_by_parts does.
int SqlServerSharedStateStore::registration_get_by_where(DB_INSTANCE* inst, const std::u16string& condition,
                                                         DB_REGINFO* out) {
  return vyr::cli::db_registration_get_by_where(kReads, inst, condition, out);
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
  // Keyset tables are answered as unregistered without a registry query. The test needs the bare
  // name, so it comes after the brackets are stripped.
  if (db_is_keyset_table(inst, name)) return QO_TABLE_NOREGISTERED;
  // Each part is stripped first and escaped last, because the escaped text goes straight between
  // the N'...' quotes: a caller's [roads] is compared as N'roads'.
  return registration_get_by_where(inst,
                                   u"table_name = N'" + db_sql_literal(name) + u"' AND owner = N'" +
                                       db_sql_literal(db_bare_part(vyr::core::wstr(owner))) +
                                       u"' AND database_name = N'" +
                                       db_sql_literal(db_bare_part(vyr::core::wstr(database))) + u"'",
                                   out);
}

// Splits the qualified name into three parts and hands them to registration_get_by_parts; a parse
// failure is returned unchanged and the registry is not read.
int SqlServerSharedStateStore::registration_get_by_name(DB_INSTANCE* inst, const VYRWCHAR* qualified, DB_REGINFO* out) {
  if (!qualified || !out) return QO_INVALID_POINTER;
  VYRWCHAR database[MSS_NAME_LEN] = {}, owner[MSS_NAME_LEN] = {}, table[DB_REGINFO_TABLE_LEN] = {};
  if (int rc = DB_table_parse_name(inst, qualified, database, owner, table)) return rc;
  return registration_get_by_parts(inst, database, owner, table, out);
}

// The database and owner buffers must hold DB_REGINFO_NAME_LEN characters and the table buffer
// DB_REGINFO_TABLE_LEN. Use them only when the answer is 0: if the table name is too long,
// database and owner have already been written.
int SqlServerSharedStateStore::layer_table(DB_INSTANCE* inst, int32_t layer_id, VYRWCHAR* database, VYRWCHAR* owner,
                                           VYRWCHAR* table) {
  if (!inst || !database || !owner || !table) return QO_INVALID_POINTER;
  std::u16string parts[3];
  int rc = 0;
  {
    // The cursor lives only in this block, so it is gone before the result is judged and copied.
    vyr::odbc::CliCursor st;
    rc = db_cursor_prepare(st, inst,
                           u"SELECT database_name, owner, table_name FROM " + db_make_layer_table_name(inst) +
                               u" WHERE layer_id = " + vyr::core::widen(std::to_string(layer_id)));
    if (rc == 0) rc = db_cursor_execute(st, nullptr);
    for (int i = 0; i < 3 && rc == 0; ++i) {
      bool null = false;
      rc = db_cursor_text(st, i + 1, &null, &parts[i]);
    }
  }
  // No row for the layer id becomes the layer's own error; other failures keep their code.
  if (rc == QO_NO_MORE_ROWS) return QO_LAYER_NOEXIST;
  if (rc != 0) return rc;
  const size_t caps[3] = {DB_REGINFO_NAME_LEN, DB_REGINFO_NAME_LEN, DB_REGINFO_TABLE_LEN};
  VYRWCHAR* outs[3] = {database, owner, table};
  for (int i = 0; i < 3; ++i) {
    // Equality is refused too, since the terminating zero needs a place: with a capacity of 10, 9
    // characters fit and 10 do not.
    if (parts[i].size() >= caps[i]) return QO_INVALID_PARAM_VALUE;
    std::copy(parts[i].begin(), parts[i].end(), outs[i]);
    outs[i][parts[i].size()] = 0;
  }
  return 0;
}

int SqlServerSharedStateStore::xml_column_id(DB_INSTANCE* inst, int32_t registration_id, const VYRWCHAR* column,
                                             int32_t* column_id) {
  return vyr::cli::db_registration_xml_column_id(kReads, inst, registration_id, column, column_id);
}

// Documents of an XML column lie in a table named after the column id, in the registration's
// database and under its owner: column 7 reads vyr_xml_doc7.
int SqlServerSharedStateStore::xml_largest_doc_id(DB_INSTANCE* inst, const DB_REGINFO* registration, int32_t column_id,
                                                  int64_t* id) {
  if (!inst || !registration || !id) return QO_INVALID_POINTER;
  *id = 0;
  std::u16string db = vyr::core::wstr(registration->database_name);
  // A three-part name cannot carry an empty bracketed database, so a registration without one uses
  // the current database.
  if (db.empty()) db = db_current_database_name(inst);
  const std::u16string table = db_bracket_identifier(db) + u"." +
                               db_bracket_identifier(vyr::core::wstr(registration->owner)) + u"." +
                               db_bracket_identifier(u"vyr_xml_doc" + vyr::core::widen(std::to_string(column_id)));
  // On the user's connection: documents its own transaction wrote count.
  vyr::odbc::CliCursor c;
  // MAX over an empty table is one row holding NULL, which COALESCE turns into 0; a table without
  // documents therefore succeeds with id 0, and the null flag below needs no check.
  int rc = c.prepareAndExecute(inst, nullptr, u"SELECT COALESCE(MAX(vyr_xml_id), 0) FROM " + table,
                               kCursorPrimaryDefault);
  int null = 0;
  if (rc == 0) rc = c.getInt64(1, &null, id);
  return rc;
}

}  // namespace vyr::sqlserver
