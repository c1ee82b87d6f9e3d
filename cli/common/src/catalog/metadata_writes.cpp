/*
 * Inserts, updates and deletes metadata records through statements supplied by the policy. The
 * insert and the delete by query are building blocks: the insert leaves the commit to its caller,
 * and the delete passes on the commit flag it was given. The entry points around them check their
 * pointers, turn an exception into QO_OUT_OF_MEMORY and arrange the commit. Deletes work on lists
 * of record ids, split into groups no larger than ids_per_call.
 */
#include "vyr/cli/catalog/metadata_writes.h"

#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

namespace {

using Text = std::u16string;

// A delete by query found no row.
constexpr int kMetadataNoRows = QO_NO_STATISTICS;

// A text parameter: NULL when empty.
int metadata_text_or_null(vyr::odbc::CliCursor& c, int16_t index, const VYRWCHAR* value) {
  // An indicator of 1 binds NULL. The first character is read unconditionally, so value must not
  // be a null pointer.
  return c.setWString(index, value[0] ? 0 : 1, value);
}

}  // namespace

// Runs the query to collect record ids, then deletes by id. The query must return the id in its
// first column and have one question mark for each value, in the same order. kMetadataNoRows lets
// a caller tell nothing found from something deleted.
int db_metadata_delete_by_query(const MetadataWritePolicy& p, DB_INSTANCE* inst, const Text& query,
                                const std::vector<Text>& values, bool commit) {
  std::vector<int32_t> ids;
  {
    std::vector<int32_t> pairs;
    // Each parameter is declared at 160 characters or more: a value of 20 gets 160, one of 200
    // gets 200, so long values still fit.
    for (const Text& v : values) pairs.insert(pairs.end(), {DB_CT_NSTRING, int32_t(v.size() > 160 ? v.size() : 160)});
    vyr::odbc::CliCursor c;
    int rc = c.prepareWithParams(inst, nullptr, query, int16_t(values.size()), pairs.data());
    for (size_t i = 0; rc == 0 && i < values.size(); ++i) rc = c.setWString(int16_t(i + 1), 0, values[i].c_str());
    if (rc == 0) rc = c.executeRowset(int32_t(p.ids_per_call));
    if (rc == QO_NO_MORE_ROWS) return kMetadataNoRows;
    for (; rc == 0; rc = c.fetch()) {
      int null = 0;
      int32_t id = 0;
      if ((rc = c.getInt(1, &null, &id)) != 0) return rc;
      if (null != vyr::common::kCursorNull) ids.push_back(id);
    }
    if (rc != QO_NO_MORE_ROWS) return rc;
  }
  // With 250 ids and 100 to a call the groups are 100, 100 and 50. ids_per_call must be above
  // zero, or the position would not advance. The select's cursor is already closed here.
  for (size_t at = 0; at < ids.size(); at += p.ids_per_call) {
    const size_t n = ids.size() - at < p.ids_per_call ? ids.size() - at : p.ids_per_call;
    if (int rc = p.delete_ids(inst, ids.data() + at, n, commit)) return rc;
  }
  return 0;
}

// Prepares once and executes for each record. It stops at the first failure and neither commits
// nor rolls back, so what becomes of the rows already written is the caller's decision.
int db_metadata_insert_rows(const MetadataWritePolicy& p, DB_INSTANCE* inst, const DB_METADATA_RECORD* records,
                            int32_t count) {
  const int32_t pairs[] = {DB_CT_INTEGER, 4,  DB_CT_NSTRING, 160, DB_CT_NSTRING, 32, DB_CT_NSTRING, 32,
                           DB_CT_INTEGER, 4,  DB_CT_NSTRING, 32,  DB_CT_NSTRING, 32, DB_CT_NSTRING, 255,
                           DB_CT_NSTRING, 64, DB_CT_DATE,    16};
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr, p.insert_call(inst), 10, pairs, false, vyr::odbc::kCursorPrimary);
  if (rc != 0) {
    MUB_print_vyrerr(common_state(inst)->log, VYR_LOG_ERROR, "DB_sp_metadata_insert_def open error.\n");
    return rc;
  }
  // The DBMS's clock, not the records' own dates.
  SQL_TIMESTAMP_STRUCT now{};
  // Read once before the loop, so all records of one call carry the same creation date.
  if ((rc = p.now(inst, &now)) != 0) return rc;
  const DB_METADATA_RECORD* r = records;
  for (int32_t i = 0; i < count; ++i, ++r) {
    rc = c.setInt(1, 0, r->record_id);
    if (rc == 0) rc = c.setWString(2, 0, r->object_name);
    // Empty optional texts are stored as NULL, while the object's name and owner are bound as they
    // are, even when empty.
    if (rc == 0) rc = metadata_text_or_null(c, 3, r->object_database);
    if (rc == 0) rc = c.setWString(4, 0, r->object_owner);
    if (rc == 0) rc = c.setInt(5, 0, r->object_type);
    if (rc == 0) rc = metadata_text_or_null(c, 6, r->class_name);
    if (rc == 0) rc = metadata_text_or_null(c, 7, r->property);
    if (rc == 0) rc = metadata_text_or_null(c, 8, r->prop_value);
    if (rc == 0) rc = metadata_text_or_null(c, 9, r->description);
    if (rc == 0) rc = c.setDate(10, 0, &now);
    if (rc == 0) rc = c.execute();
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    if (rc != 0) return rc;
  }
  return 0;
}

// records points to one pointer to a contiguous array, not to an array of count pointers. A count
// of 0 or less succeeds without touching the database, even with null records.
int db_metadata_def_insert(const MetadataWritePolicy& p, DB_INSTANCE* inst, DB_METADATA_RECORD** records,
                           int32_t count) {
  if (!inst || (count > 0 && (!records || !*records))) return QO_INVALID_POINTER;
  if (count <= 0) return 0;
  try {
    if (int rc = db_metadata_insert_rows(p, inst, *records, count)) return rc;
    return p.commit_or_restart(inst);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Changes the class, property, value, description and date of the row with this record_id. The
// object's name, owner and type are not passed, so a record cannot be moved to another object this
// way.
int db_metadata_def_update(const MetadataWritePolicy& p, DB_INSTANCE* inst, const DB_METADATA_RECORD* record) {
  if (!inst || !record) return QO_INVALID_POINTER;
  try {
    const int32_t pairs[] = {DB_CT_INTEGER, 4,   DB_CT_NSTRING, 32, DB_CT_NSTRING, 32,
                             DB_CT_NSTRING, 255, DB_CT_NSTRING, 64, DB_CT_DATE,    16};
    vyr::odbc::CliCursor c;
    int rc = c.prepareParamsKind(inst, nullptr, p.update_call(inst), 6, pairs, false, vyr::odbc::kCursorPrimary);
    if (rc != 0) {
      MUB_print_vyrerr(common_state(inst)->log, VYR_LOG_ERROR, "DB_sp_metadata_update_def open error.\n");
      return rc;
    }
    SQL_TIMESTAMP_STRUCT now{};
    rc = p.now(inst, &now);
    if (rc == 0) rc = c.setInt(1, 0, record->record_id);
    if (rc == 0) rc = metadata_text_or_null(c, 2, record->class_name);
    if (rc == 0) rc = metadata_text_or_null(c, 3, record->property);
    if (rc == 0) rc = metadata_text_or_null(c, 4, record->prop_value);
    if (rc == 0) rc = metadata_text_or_null(c, 5, record->description);
    if (rc == 0) rc = c.setDate(6, 0, &now);
    if (rc == 0) rc = c.execute();
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    // Outside a user's transaction the change is committed as the insert's and delete's
    // are: it would otherwise wait for some later commit, or be rolled back with the
    // session.
    if (rc == 0 && !p.in_user_transaction(inst)) rc = p.commit_or_restart(inst);
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_metadata_def_delete(const MetadataWritePolicy& p, DB_INSTANCE* inst, int32_t count, const int32_t* record_ids) {
  if (!inst || (count > 0 && !record_ids)) return QO_INVALID_POINTER;
  try {
    // A negative count is treated as 0, which also allows a null id list.
    const size_t n = count > 0 ? size_t(count) : 0;
    size_t at = 0;
    // Full groups, then the rest (an empty call for none).
    for (; n - at > p.ids_per_call; at += p.ids_per_call)
      if (int rc = p.delete_ids(inst, record_ids + at, p.ids_per_call, true)) return rc;
    // The loop runs only while more than a full group remains, so this call takes the last 1 to
    // ids_per_call ids. For 200 ids at 100 a call, the loop deletes 100 and this the other 100.
    if (int rc = p.delete_ids(inst, n ? record_ids + at : nullptr, n - at, true)) return rc;
    return p.commit_or_restart(inst);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Deletes the metadata of one registered table, narrowed by an optional condition. When nothing
// matches, the caller gets QO_NO_STATISTICS and not 0.
int db_metadata_def_delete_by_where(const MetadataWritePolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg,
                                    const VYRWCHAR* where) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  try {
    const Text given = where ? vyr::core::wstr(where) : Text();
    const std::u16string_view condition = p.skip_where(given);
    if (!condition.empty() && p.condition_check(condition) != 0) return QO_INVALID_PARAM_VALUE;
    Text database = vyr::core::wstr(reg->database_name);
    if (database.empty()) database = p.current_database(inst);
    // The condition can refer to the table as m. It is added in brackets, so an OR in it cannot
    // reach rows of other tables. The values below follow the question marks: database, owner,
    // name.
    Text query = u"SELECT m.record_id FROM " + p.table(inst) +
                 u" m WHERE m.object_type = 1 AND    m.object_database = ? AND m.object_owner = ? AND m.object_name = ?";
    if (!condition.empty()) query += u" AND (" + Text(condition) + u")";
    return db_metadata_delete_by_query(p, inst, query,
                                       {database, vyr::core::wstr(reg->owner), vyr::core::wstr(reg->table_name)}, true);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::cli
