// A client's condition reaches the scan only checked as one expression and in
// parentheses; an object name's parts are bound values, never pasted.
#include "registry/db2_metadata_reads.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "vyr/backend_api.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/metadata_record.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

constexpr const char16_t* kColumns =
    u"SELECT record_id, object_name, object_database, object_owner, object_type, class_name, property, prop_value, "
    u"description, creation_date";

// Creation dates are 32-bit seconds since 1970; a missing id is the product's not-found
// code, not the statement layer's "no data".
constexpr vyr::common::MetadataRowPolicy kRowPolicy{true};

Text table_name(const DB_INSTANCE* inst) { return db_make_system_table_name(inst, SystemTable::kMetadata); }

// A name part as the catalogue keeps it: upper case unless delimited.
Text fold(const Text& part) {
  if (!part.empty() && part.front() == u'"') return part;
  Text out = part;
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  return out;
}

// "name", "owner.name" or "database.owner.name" (periods inside double quotes kept),
// each part folded as the catalogue keeps it: the count by table folds the name too.
struct ObjectName {
  Text database, owner, name;
  bool with_database = false;
};

ObjectName split(const DB_INSTANCE* inst, const Text& given) {
  std::vector<size_t> periods;
  bool quoted = false;
  for (size_t i = 0; i < given.size(); ++i) {
    if (given[i] == u'"') quoted = !quoted;
    if (given[i] == u'.' && !quoted) periods.push_back(i);
  }
  ObjectName n;
  if (periods.empty()) {
    n.owner = vyr::core::wstr(inst->current_user);
    n.name = fold(given);
    return n;
  }
  n.name = fold(given.substr(periods.back() + 1));
  const Text before = given.substr(0, periods.back());
  if (periods.size() == 1) {
    n.owner = fold(before);
    return n;
  }
  n.database = fold(before.substr(0, periods.front()));
  n.owner = fold(before.substr(periods.front() + 1));
  n.with_database = true;
  return n;
}

// The scan's statement, kept in the instance between DB_metadata_first and its nexts.
vyr::odbc::CliCursor* scan_cursor(DB_INSTANCE* inst) {
  if (!inst->metadata_cursor) inst->metadata_cursor = new (std::nothrow) vyr::odbc::CliCursor();
  return inst->metadata_cursor;
}

// The row the scan stands on, or its end: the statement freed after the last row and on
// a failure (its diagnostics kept).
int S_metadata_fetch(DB_INSTANCE* inst, vyr::odbc::CliCursor* c, int rc, DB_METADATA_RECORD* record) {
  if (rc == 0) {
    vyr::common::db_metadata_read_row(*c, record, kRowPolicy);
    return 0;
  }
  if (rc != QO_NO_MORE_ROWS) db_instance_set_cursor_xerr(inst, c->lastError());
  c->reset();
  return rc;
}

int start_scan(DB_INSTANCE* inst, const VYRWCHAR* filter, const VYRWCHAR* object_name, DB_METADATA_RECORD* record) {
  vyr::odbc::CliCursor* c = scan_cursor(inst);
  if (!c) return QO_OUT_OF_MEMORY;
  c->reset();
  Text condition;
  if (vyr::common::db_sql_edit_where(filter, &condition) != 0) return QO_INVALID_PARAM_VALUE;
  const Text object = object_name ? vyr::core::wstr(object_name) : Text();
  Text sql = Text(kColumns) + u" FROM " + table_name(inst);
  std::vector<Text> values;
  if (!condition.empty()) {
    sql += u" WHERE (" + condition + u")";
  } else if (!object.empty()) {
    const ObjectName n = split(inst, object);
    sql += u" WHERE object_name = ? AND object_owner = ?";
    values = {n.name, n.owner};
    if (n.with_database) {
      sql += u" AND object_database = ?";
      values.push_back(n.database);
    }
  }
  sql += u" ORDER BY record_id";
  const int32_t pairs[] = {DB_CT_NSTRING, DB_METADATA_OBJECT_LEN, DB_CT_NSTRING, DB_METADATA_PART_LEN,
                           DB_CT_NSTRING, DB_METADATA_PART_LEN};
  int rc = c->prepareParamsKind(inst, nullptr, sql, int16_t(values.size()), pairs, true, vyr::odbc::kCursorPrimary);
  for (size_t i = 0; rc == 0 && i < values.size(); ++i) rc = c->setWString(int(i + 1), 0, values[i].c_str());
  if (rc == 0) rc = c->execute();
  return S_metadata_fetch(inst, c, rc, record);
}

int S_metadata_scan(DB_INSTANCE* inst, int first, DB_METADATA_RECORD* record, const VYRWCHAR* filter,
         const VYRWCHAR* object_name) {
  if (first) return start_scan(inst, filter, object_name, record);
  vyr::odbc::CliCursor* c = inst->metadata_cursor;
  if (!c) return QO_NO_MORE_ROWS;
  return S_metadata_fetch(inst, c, c->fetch(), record);
}

// A statement of its own: a scan in progress goes on.
int S_metadata_get_info(DB_INSTANCE* inst, int32_t record_id, std::unique_ptr<vyr::common::Cursor>* out) {
  auto made = std::make_unique<vyr::odbc::CliCursor>();
  vyr::odbc::CliCursor& c = *made;
  *out = std::move(made);
  const int32_t pairs[] = {DB_CT_INTEGER, 4};
  int rc = c.prepareParamsKind(inst, nullptr, Text(kColumns) + u" FROM " + table_name(inst) + u" WHERE record_id = ?", 1,
                               pairs, true, vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = c.setInt(1, 0, record_id);
  if (rc == 0) rc = c.execute();
  if (rc != 0 && rc != QO_NO_MORE_ROWS) db_instance_set_cursor_xerr(inst, c.lastError());
  return rc;
}

}  // namespace

const vyr::common::MetadataTable& db_metadata_table() {
  static const vyr::common::MetadataTable table{S_metadata_get_info, kRowPolicy, S_metadata_scan};
  return table;
}

}  // namespace vyr::db2
