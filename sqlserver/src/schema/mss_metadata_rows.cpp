// Metadata rows through the installed procedures. The delete by a caller's where text
// keeps the caller to the table's own rows: its condition is checked as one expression
// and put in parentheses after the engine's bound conditions.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "schema/mss_metadata_rows.h"

#include "stream/mss_metadata_row.h"

#include "catalog/mss_client_sql.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_names.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_time.h"
#include "connection/mss_connect.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend_api.h"
#include "vyr/common/metadata_rows.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/metadata_record.h"

namespace {

namespace mss = vyr::sqlserver;
using Text = std::u16string;

constexpr size_t kIdsPerCall = 10;
// -267: a delete by query found no row.
constexpr int kMetadataNoRows = QO_NO_STATISTICS;

// One call of the delete procedure: the ids, then -1 up to ten.
int delete_call(DB_INSTANCE* inst, const int32_t* ids, size_t n, bool commit = true) {
  Text sql = u"{ call " + mss::db_make_systab_name(inst, u"VYR_metadata_def_delete") + u" ( ";
  for (size_t i = 0; i < kIdsPerCall; ++i) {
    sql += vyr::core::widen(std::to_string(i < n ? ids[i] : -1));
    if (i + 1 < kIdsPerCall) sql += u", ";
  }
  sql += u" ) }";
  int rc = mss::db_execute_direct(inst, sql, false, commit ? 1 : 0);
  if (rc != 0) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_sp_metadata_delete_def Execute error (%d).\n", rc);
  return rc;
}

// A text parameter: NULL when empty.
int metadata_text_or_null(vyr::odbc::CliCursor& c, int16_t index, const VYRWCHAR* value) {
  return c.setWString(index, value[0] ? 0 : 1, value);
}

SQL_TIMESTAMP_STRUCT dbms_now(DB_INSTANCE* inst, int* rc) {
  int64_t now = 0;
  *rc = DB_dbms_current_time(inst, &now);
  return mss::db_timestamp_from_time(now);
}

constexpr const char16_t* kMetadataColumns =
    u"SELECT record_id, object_name, object_database, object_owner, object_type, class_name, property, prop_value, "
    u"description, creation_date";

size_t dots_outside_quotes(std::u16string_view name) {
  size_t dots = 0;
  bool quoted = false;
  for (char16_t c : name) {
    if (c == u'"') quoted = !quoted;
    if (c == u'.' && !quoted) ++dots;
  }
  return dots;
}

// The first call of a scan: the statement on the instance's metadata cursor, any scan in
// progress discarded. The caller's condition is checked as one expression and put in
// parentheses; an object name's parts are bound, never pasted.
int start_scan(DB_INSTANCE* inst, const VYRWCHAR* where, const VYRWCHAR* object_name, DB_METADATA_RECORD* record) {
  const Text table = mss::db_make_metadata_table_name(inst);
  const Text condition = where ? vyr::core::wstr(where) : Text();
  const Text name = object_name ? vyr::core::wstr(object_name) : Text();
  if (!condition.empty()) {
    if (mss::db_client_condition_check(condition) != 0) return QO_INVALID_PARAM_VALUE;
    const Text sql = Text(kMetadataColumns) + u" FROM " + table + u" WHERE (" + condition + u") ORDER BY record_id";
    return mss::db_metadata_fetch_row(inst, &sql, record);
  }
  if (name.empty()) {
    const Text sql = Text(kMetadataColumns) + u" FROM " + table + u" ORDER BY record_id";
    return mss::db_metadata_fetch_row(inst, &sql, record);
  }
  mss::TableNameParts parts;
  if (int rc = mss::db_parse_table_name(inst, name, mss::db_current_user_name(inst), true, &parts)) return rc;
  const bool with_database = dots_outside_quotes(name) >= 2;
  const Text sql =
      Text(kMetadataColumns) + u" FROM " + table +
      (with_database ? u" WHERE object_name = ? AND object_database = ?    AND object_owner = ? ORDER BY record_id"
                     : u" WHERE object_name = ?   AND object_owner = ? ORDER BY record_id");
  if (!inst->metadata_cursor) inst->metadata_cursor = new (std::nothrow) vyr::odbc::CliCursor();
  vyr::odbc::CliCursor* cursor = inst->metadata_cursor;
  if (!cursor) return QO_OUT_OF_MEMORY;
  cursor->reset();
  const int32_t pairs[] = {DB_CT_NSTRING, DB_METADATA_OBJECT_LEN, DB_CT_NSTRING, DB_METADATA_PART_LEN,
                           DB_CT_NSTRING, DB_METADATA_PART_LEN};
  int rc = cursor->prepareParamsKind(inst, nullptr, sql, with_database ? 3 : 2, pairs, true, mss::kCursorDefault);
  int16_t at = 1;
  if (rc == 0) rc = cursor->setWString(at++, 0, parts.table.c_str());
  if (rc == 0 && with_database) rc = cursor->setWString(at++, 0, parts.database.c_str());
  if (rc == 0) rc = cursor->setWString(at++, 0, parts.owner.c_str());
  if (rc == 0) rc = cursor->execute();
  if (rc != 0) {
    cursor->reset();
    return rc;
  }
  mss::db_metadata_read_row(*cursor, record);
  return 0;
}

// A statement of its own: a scan in progress on the metadata cursor goes on.
int select_record(DB_INSTANCE* inst, int32_t record_id, std::unique_ptr<vyr::common::Cursor>* out) {
  auto made = std::make_unique<vyr::odbc::CliCursor>();
  vyr::odbc::CliCursor& c = *made;
  *out = std::move(made);
  return c.prepareAndExecuteDefault(inst, nullptr,
                                    Text(kMetadataColumns) + u" FROM " + mss::db_make_metadata_table_name(inst) +
                                        u" WHERE record_id = " + vyr::core::widen(std::to_string(record_id)));
}

}  // namespace

namespace vyr::sqlserver {

int db_metadata_scan(DB_INSTANCE* inst, int first, DB_METADATA_RECORD* record, const VYRWCHAR* where,
                     const VYRWCHAR* object_name) {
  if (first) return start_scan(inst, where, object_name, record);
  return db_metadata_fetch_row(inst, nullptr, record);
}

const vyr::common::MetadataTable& db_metadata_table() {
  static const vyr::common::MetadataTable table{select_record, {true}, db_metadata_scan};
  return table;
}

}  // namespace vyr::sqlserver

namespace vyr::sqlserver {

int db_metadata_delete_by_query(DB_INSTANCE* inst, const Text& query, const std::vector<Text>& values, bool commit) {
  std::vector<int32_t> ids;
  {
    std::vector<int32_t> pairs;
    for (const Text& v : values) pairs.insert(pairs.end(), {DB_CT_NSTRING, int32_t(v.size() > 160 ? v.size() : 160)});
    vyr::odbc::CliCursor c;
    int rc = c.prepareWithParams(inst, nullptr, query, int16_t(values.size()), pairs.data());
    for (size_t i = 0; rc == 0 && i < values.size(); ++i) rc = c.setWString(int16_t(i + 1), 0, values[i].c_str());
    if (rc == 0) rc = c.executeRowset(int32_t(kIdsPerCall));
    if (rc == QO_NO_MORE_ROWS) return kMetadataNoRows;
    for (; rc == 0; rc = c.fetch()) {
      int null = 0;
      int32_t id = 0;
      if ((rc = c.getInt(1, &null, &id)) != 0) return rc;
      if (null != vyr::common::kCursorNull) ids.push_back(id);
    }
    if (rc != QO_NO_MORE_ROWS) return rc;
  }
  for (size_t at = 0; at < ids.size(); at += kIdsPerCall) {
    const size_t n = ids.size() - at < kIdsPerCall ? ids.size() - at : kIdsPerCall;
    if (int rc = delete_call(inst, ids.data() + at, n, commit)) return rc;
  }
  return 0;
}

int db_metadata_insert_rows(DB_INSTANCE* inst, const DB_METADATA_RECORD* records, int32_t count) {
  const int32_t pairs[] = {DB_CT_INTEGER, 4,  DB_CT_NSTRING, 160, DB_CT_NSTRING, 32, DB_CT_NSTRING, 32,
                           DB_CT_INTEGER, 4,  DB_CT_NSTRING, 32,  DB_CT_NSTRING, 32, DB_CT_NSTRING, 255,
                           DB_CT_NSTRING, 64, DB_CT_DATE,    16};
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(
      inst, nullptr,
      u"{ call " + db_make_systab_name(inst, u"VYR_metadata_def_insert") + u" (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }",
      10, pairs, false, kCursorPrimary);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_sp_metadata_insert_def open error.\n");
    return rc;
  }
  // The DBMS's clock, not the records' own dates.
  const SQL_TIMESTAMP_STRUCT now = dbms_now(inst, &rc);
  if (rc != 0) return rc;
  const DB_METADATA_RECORD* r = records;
  for (int32_t i = 0; i < count; ++i, ++r) {
    rc = c.setInt(1, 0, r->record_id);
    if (rc == 0) rc = c.setWString(2, 0, r->object_name);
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

}  // namespace vyr::sqlserver

extern "C" {

int DB_sp_metadata_def_insert(DB_INSTANCE* inst, DB_METADATA_RECORD** records, int32_t count) {
  if (!inst || (count > 0 && (!records || !*records))) return QO_INVALID_POINTER;
  if (count <= 0) return 0;
  try {
    if (int rc = mss::db_metadata_insert_rows(inst, *records, count)) return rc;
    return mss::db_trans_commit_or_restart(inst);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_sp_metadata_def_update(DB_INSTANCE* inst, const DB_METADATA_RECORD* record) {
  if (!inst || !record) return QO_INVALID_POINTER;
  try {
    const int32_t pairs[] = {DB_CT_INTEGER, 4,   DB_CT_NSTRING, 32, DB_CT_NSTRING, 32,
                             DB_CT_NSTRING, 255, DB_CT_NSTRING, 64, DB_CT_DATE,    16};
    vyr::odbc::CliCursor c;
    int rc = c.prepareParamsKind(
        inst, nullptr, u"{ call " + mss::db_make_systab_name(inst, u"VYR_metadata_def_update") + u" (?, ?, ?, ?, ?, ?) }",
        6, pairs, false, mss::kCursorPrimary);
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_sp_metadata_update_def open error.\n");
      return rc;
    }
    const SQL_TIMESTAMP_STRUCT now = dbms_now(inst, &rc);
    if (rc == 0) rc = c.setInt(1, 0, record->record_id);
    if (rc == 0) rc = metadata_text_or_null(c, 2, record->class_name);
    if (rc == 0) rc = metadata_text_or_null(c, 3, record->property);
    if (rc == 0) rc = metadata_text_or_null(c, 4, record->prop_value);
    if (rc == 0) rc = metadata_text_or_null(c, 5, record->description);
    if (rc == 0) rc = c.setDate(6, 0, &now);
    if (rc == 0) rc = c.execute();
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    // Outside a user's transaction the change is committed as the insert's and delete's
    // are: at level 2 it would otherwise wait for some later commit, or be rolled back
    // with the session.
    if (rc == 0 && !mss::db_trans_in_user_transaction(inst)) rc = mss::db_trans_commit_or_restart(inst);
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_sp_metadata_def_delete(DB_INSTANCE* inst, int32_t count, const int32_t* record_ids) {
  if (!inst || (count > 0 && !record_ids)) return QO_INVALID_POINTER;
  try {
    const size_t n = count > 0 ? size_t(count) : 0;
    size_t at = 0;
    // Full groups of ten, then the rest padded (ten -1 values for none).
    for (; n - at > kIdsPerCall; at += kIdsPerCall)
      if (int rc = delete_call(inst, record_ids + at, kIdsPerCall)) return rc;
    if (int rc = delete_call(inst, n ? record_ids + at : nullptr, n - at)) return rc;
    return mss::db_trans_commit_or_restart(inst);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_sp_metadata_def_delete_by_where(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* where) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  try {
    const Text given = where ? vyr::core::wstr(where) : Text();
    const std::u16string_view condition = mss::db_sql_skip_where(given);
    if (!condition.empty() && mss::db_client_condition_check(condition) != 0) return QO_INVALID_PARAM_VALUE;
    Text database = vyr::core::wstr(reg->database_name);
    if (database.empty()) database = mss::db_current_database_name(inst);
    Text query = u"SELECT m.record_id FROM " + mss::db_make_metadata_table_name(inst) +
                 u" m WHERE m.object_type = 1 AND    m.object_database = ? AND m.object_owner = ? AND m.object_name = ?";
    if (!condition.empty()) query += u" AND (" + Text(condition) + u")";
    return mss::db_metadata_delete_by_query(
        inst, query, {database, vyr::core::wstr(reg->owner), vyr::core::wstr(reg->table_name)});
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
