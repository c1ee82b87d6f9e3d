/*
 * Reads metadata records in two ways, as a scan of many rows and as a single row by id, and finds
 * the locators marked on a table. The scan keeps its cursor in a slot the policy provides for the
 * instance: the first call builds and runs the statement, and later calls fetch from the same
 * cursor, so a new start ends a scan still open. The statement is released at the end of the rows
 * or on an error. The other two reads use cursors of their own and do not disturb the scan.
 */
#include "vyr/cli/catalog/metadata_reads.h"

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "vyr/common/sql_fragment.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

using Text = std::u16string;

// Shared by the scan and the read by id, so both deliver their columns in the same order; code
// that reads by position depends on it.
constexpr const char16_t* kColumns =
    u"SELECT record_id, object_name, object_database, object_owner, object_type, class_name, property, prop_value, "
    u"description, creation_date";

// "name", "owner.name" or "database.owner.name" (periods inside double quotes kept),
// each part folded as the catalogue keeps it.
struct ObjectName {
  // with_database tells whether the caller named a database at all, so the scan adds that
  // condition only then.
  Text database, owner, name;
  bool with_database = false;
};

// Finds the periods first, then cuts. For a.b.c they are at 1 and 3, giving database a, owner b
// and name c; for b.c only owner and name are set. A bare name takes the current user as owner.
ObjectName split(const MetadataReadPolicy& p, const DB_INSTANCE* inst, const Text& given) {
  std::vector<size_t> periods;
  bool quoted = false;
  for (size_t i = 0; i < given.size(); ++i) {
    // A doubled quote inside a quoted part flips the flag twice and so leaves it as it was.
    if (given[i] == u'"') quoted = !quoted;
    if (given[i] == u'.' && !quoted) periods.push_back(i);
  }
  ObjectName n;
  if (periods.empty()) {
    n.owner = p.current_user(inst);
    n.name = p.fold(given);
    return n;
  }
  n.name = p.fold(given.substr(periods.back() + 1));
  const Text before = given.substr(0, periods.back());
  if (periods.size() == 1) {
    n.owner = p.fold(before);
    return n;
  }
  n.database = p.fold(before.substr(0, periods.front()));
  n.owner = p.fold(before.substr(periods.front() + 1));
  n.with_database = true;
  return n;
}

// The row the scan stands on, or its end: the statement freed after the last row and on
// a failure (its diagnostics kept).
int scan_fetch(const MetadataReadPolicy& p, DB_INSTANCE* inst, vyr::odbc::CliCursor* c, int rc,
               DB_METADATA_RECORD* record) {
  if (rc == 0) {
    vyr::common::db_metadata_read_row(*c, record, p.row);
    return 0;
  }
  // The error is taken before the reset, as the cursor's diagnostics belong to the statement being
  // released. The end of the rows is no error and sets none.
  if (rc != QO_NO_MORE_ROWS) p.set_error(inst, c->lastError());
  c->reset();
  return rc;
}

// A filter takes precedence: when one is given, object_name is ignored. With neither, the whole
// table is scanned.
int start_scan(const MetadataReadPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* filter, const VYRWCHAR* object_name,
               DB_METADATA_RECORD* record) {
  vyr::odbc::CliCursor** slot = p.scan_cursor(inst);
  // The cursor is created once and then reused. It stays in the slot after this call, so it must
  // not be deleted here.
  if (!*slot) *slot = new (std::nothrow) vyr::odbc::CliCursor();
  vyr::odbc::CliCursor* c = *slot;
  if (!c) return QO_OUT_OF_MEMORY;
  // Drops whatever an earlier scan left open before the new statement is prepared, and also before
  // the filter can be refused.
  c->reset();
  Text condition;
  if (vyr::common::db_sql_edit_where(filter, &condition) != 0) return QO_INVALID_PARAM_VALUE;
  const Text object = object_name ? vyr::core::wstr(object_name) : Text();
  Text sql = Text(kColumns) + u" FROM " + p.table(inst);
  std::vector<Text> values;
  if (!condition.empty()) {
    sql += u" WHERE (" + condition + u")";
  } else if (!object.empty()) {
    const ObjectName n = split(p, inst, object);
    sql += u" WHERE object_name = ? AND object_owner = ?";
    values = {n.name, n.owner};
    if (n.with_database) {
      sql += u" AND object_database = ?";
      values.push_back(n.database);
    }
  }
  sql += u" ORDER BY record_id";
  // Three sizes are listed, but only as many are used as there are values: none for a filter, two
  // for owner.name, three with a database. The order must match the question marks above.
  const int32_t pairs[] = {DB_CT_NSTRING, DB_METADATA_OBJECT_LEN, DB_CT_NSTRING, DB_METADATA_PART_LEN,
                           DB_CT_NSTRING, DB_METADATA_PART_LEN};
  int rc = c->prepareParamsKind(inst, nullptr, sql, int16_t(values.size()), pairs, true, vyr::odbc::kCursorPrimary);
  for (size_t i = 0; rc == 0 && i < values.size(); ++i) rc = c->setWString(int(i + 1), 0, values[i].c_str());
  if (rc == 0) rc = c->execute();
  return scan_fetch(p, inst, c, rc, record);
}

}  // namespace

int db_metadata_read_scan(const MetadataReadPolicy& p, DB_INSTANCE* inst, int first, DB_METADATA_RECORD* record,
                          const VYRWCHAR* filter, const VYRWCHAR* object_name) {
  if (first) return start_scan(p, inst, filter, object_name, record);
  vyr::odbc::CliCursor* c = *p.scan_cursor(inst);
  // No scan was ever started on this instance, which is answered like a scan that has run out.
  if (!c) return QO_NO_MORE_ROWS;
  return scan_fetch(p, inst, c, c->fetch(), record);
}

// Leaves the cursor on the row for the caller to read. It is handed over before the statement is
// prepared, so the caller owns it on a failure too.
int db_metadata_read_by_id(const MetadataReadPolicy& p, DB_INSTANCE* inst, int32_t record_id,
                           std::unique_ptr<vyr::common::Cursor>* out) {
  auto made = std::make_unique<vyr::odbc::CliCursor>();
  // The reference stays valid after the move, since only the ownership changes and not the object.
  vyr::odbc::CliCursor& c = *made;
  *out = std::move(made);
  const int32_t pairs[] = {DB_CT_INTEGER, 4};
  int rc = c.prepareParamsKind(inst, nullptr, Text(kColumns) + u" FROM " + p.table(inst) + u" WHERE record_id = ?", 1,
                               pairs, true, vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = c.setInt(1, 0, record_id);
  if (rc == 0) rc = c.execute();
  if (rc != 0 && rc != QO_NO_MORE_ROWS) p.set_error(inst, c.lastError());
  return rc;
}

// The same contract as the overload for LocatorPolicy: the caller frees the list, and no marks
// give 0 with null and 0. Here the query is built from the policy's table instead of being
// supplied whole.
int db_registered_table_get_locator(const MetadataReadPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg,
                                    int32_t** ids, int32_t* count) {
  if (!inst || !reg || !ids || !count) return QO_INVALID_POINTER;
  *ids = nullptr;
  *count = 0;
  try {
    // Type 1 selects rows of tables, not of locators. The id is stored as text in prop_value,
    // hence the cast.
    const Text sql = u"SELECT CAST(prop_value AS INTEGER) FROM " + p.table(inst) +
                     u" WHERE object_name = ? AND object_owner = ? AND object_database = ? AND object_type = 1 AND "
                     u"class_name = 'VYR internal' AND property = 'Locator ID'";
    const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 160}, {DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 32}};
    const Text values[] = {vyr::core::wstr(reg->table_name), vyr::core::wstr(reg->owner),
                           reg->database_name[0] ? vyr::core::wstr(reg->database_name) : p.current_database(inst)};
    vyr::odbc::CliCursor c;
    int rc = c.prepareWithParams(inst, nullptr, sql, params);
    for (int i = 0; i < 3 && rc == 0; ++i) rc = c.setWString(i + 1, 0, values[i].c_str());
    std::vector<int32_t> list;
    for (rc = rc == 0 ? c.executeQuery() : rc; rc == 0; rc = c.fetch()) {
      int ind = 0;
      int32_t id = 0;
      if ((rc = c.getInt(1, &ind, &id)) != 0) break;
      list.push_back(id);
    }
    if (rc != QO_NO_MORE_ROWS) {
      MUB_print_vyrerr(::common_state(inst)->log, VYR_LOG_ERROR, "DB_registered_table_get_locator() Fetch Error(%d)\n",
                       rc);
      p.set_error(inst, c.lastError());
      return QO_DB_IO_ERROR;
    }
    if (list.empty()) return 0;
    // The vector cannot be given away, so its content is copied into a malloc block the caller can
    // free.
    auto* out = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * list.size()));
    if (!out) return QO_OUT_OF_MEMORY;
    for (size_t i = 0; i < list.size(); ++i) out[i] = list[i];
    *ids = out;
    *count = int32_t(list.size());
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::cli
