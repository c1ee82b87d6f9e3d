/*
 * Lists a table's triggers and text indexes from the catalogue, and drops the triggers. Both
 * listings run through list_objects with a different query, each row becoming a schema and name
 * pair. The drop collects the whole list first, so its cursor is gone before the first DDL
 * statement runs. Each pair then goes into its own DROP TRIGGER, delimited by db_catalogue_name.
 */
#include "tables/db2_table_triggers.h"

#include <string>

#include "catalog/db2_names.h"
#include "catalog/db2_table_catalogue.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// The 128 characters of a catalogue name and a terminator.
constexpr size_t kCatalogueNameChars = 129;

// Quotes inside the name are doubled, so a"b becomes "a""b" and cannot end the identifier early.
Text quoted_part(const Text& part) {
  Text out = u"\"";
  for (char16_t c : part) {
    if (c == u'"') out += u'"';
    out += c;
  }
  return out + u"\"";
}

// The schema and name columns of every row of a catalogue query bound with the table's
// schema and name.
int list_objects(DB_INSTANCE* inst, std::u16string_view table, const char16_t* sql, std::vector<Db2ObjectName>* out) {
  out->clear();
  TableName parts;
  if (int rc = db_parse_table_name(inst, table, vyr::core::wstr(inst->current_user), false, &parts)) return rc;
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}};
  vyr::odbc::CliCursor st;
  int rc = st.prepareWithParams(inst, nullptr, sql, params, vyr::common::CursorRole::kPrimary);
  if (rc == 0) rc = st.setWString(1, 0, db_unquote_identifier(parts.owner).c_str());
  if (rc == 0) rc = st.setWString(2, 0, db_unquote_identifier(parts.table).c_str());
  if (rc == 0) rc = st.execute();
  // execute brings the first row, so it is read before any fetch.
  for (; rc == 0; rc = st.fetch()) {
    VYRWCHAR schema[kCatalogueNameChars] = {}, name[kCatalogueNameChars] = {};
    int null = 0;
    rc = st.getWString(1, &null, schema, kCatalogueNameChars);
    if (rc == 0) rc = st.getWString(2, &null, name, kCatalogueNameChars);
    if (rc != 0) break;
    out->push_back({vyr::core::wstr(schema), vyr::core::wstr(name)});
  }
  if (rc == QO_NO_MORE_ROWS) return 0;
  // A failure midway leaves no partial list, so a caller never acts on half the names.
  out->clear();
  db_instance_set_cursor_xerr(inst, st.lastError());
  return rc == QO_TABLE_NOEXIST ? QO_TABLE_NOEXIST : QO_DB_IO_ERROR;
}

}  // namespace

Text db_catalogue_name(const Db2ObjectName& object) { return quoted_part(object.schema) + u"." + quoted_part(object.name); }

int db_table_get_text_indexes(DB_INSTANCE* inst, std::u16string_view table, std::vector<Db2ObjectName>* names) {
  if (!inst || !names) return QO_INVALID_POINTER;
  try {
    return list_objects(inst, table, kTextIndexListQuery, names);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_table_get_trigger_names(DB_INSTANCE* inst, std::u16string_view table, std::vector<Db2ObjectName>* names) {
  if (!inst || !names) return QO_INVALID_POINTER;
  try {
    return list_objects(inst, table, kTriggerListQuery, names);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_table_drop_triggers(DB_INSTANCE* inst, std::u16string_view table) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    std::vector<Db2ObjectName> triggers;
    const int listed = db_table_get_trigger_names(inst, table, &triggers);
    // A missing table has no triggers left to drop, which counts as success.
    if (listed == QO_TABLE_NOEXIST) return 0;
    if (listed != 0) return listed;
    for (const Db2ObjectName& t : triggers) {
      const int rc = db_execute_ddlsql(inst, u"DROP TRIGGER " + db_catalogue_name(t), true, 3);
      // An object already gone is what the drop wanted, so the loop goes on. Any other failure
      // ends it, with the remaining triggers untried.
      if (rc == 0 || rc == QO_INDEX_NOEXIST || rc == QO_TABLE_NOEXIST) continue;
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "FAILED to drop trigger on table %U.\n", Text(table).c_str());
      return rc;
    }
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::db2
