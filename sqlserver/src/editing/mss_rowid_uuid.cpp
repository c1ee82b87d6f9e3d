// Row ids of a registered table's rows by the UUIDs a client knows them by: the UUIDs go
// into the session's temporary table #VYR_UUID_TEMP in one array insert and are joined
// to the table (and a versioned table's adds table), so any number of UUIDs costs the
// same few statements. The table is made once per session and left empty.
#include <algorithm>
#include <string>
#include <vector>

#include "catalog/mss_name_parse.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "editing/mss_edit.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

constexpr const char16_t* kUuidTemp = u"#VYR_UUID_TEMP";
constexpr int32_t kUuidChars = 38;
constexpr int32_t kUuidBatch = 250;
constexpr int32_t kUuidRowset = 100;

// A UUID as the server prints it (upper case, no braces) and as a client gives it
// (braced, either case) are the same UUID.
std::u16string uuid_key(std::u16string_view text) {
  std::u16string k;
  for (char16_t c : text)
    if (c != u'{' && c != u'}' && c != u' ') k += vyr::core::ascii_lower(c);
  return k;
}

// Made at the session's first call: asked of the catalogue, not found by a failure.
int ensure_uuid_table(DB_INSTANCE* inst) {
  int32_t exists = 0;
  if (int rc = db_fetch_int(inst, u"SELECT CASE WHEN OBJECT_ID('tempdb..#VYR_UUID_TEMP') IS NULL THEN 0 ELSE 1 END",
                            &exists))
    return rc;
  if (exists) return 0;
  return db_execute_immediate(inst, u"CREATE TABLE #VYR_UUID_TEMP (globalid uniqueidentifier)", true, 0);
}

int load_uuids(DB_INSTANCE* inst, DB_STREAM* s, const std::u16string& temp, const VYRWCHAR* const* uuids,
               int32_t count) {
  vyr::odbc::CliCursor c;
  const int32_t pair[] = {DB_CT_UUID, kUuidChars};
  int rc = c.prepareParamsKind(inst, s, u"INSERT INTO " + temp + u" VALUES (?)", 1, pair, false, kCursorPrimary);
  const int32_t batch = std::min(count, kUuidBatch);
  if (rc == 0) rc = c.setArraySize(uint32_t(batch));
  for (int32_t first = 0; rc == 0 && first < count; first += batch) {
    for (int32_t i = first; rc == 0 && i < count && i < first + batch; ++i) {
      if (i > first) rc = c.nextParamRow();
      if (rc == 0) rc = c.setWString(1, uuids[i] ? 0 : 1, uuids[i]);
    }
    if (rc == 0) rc = c.execute();
  }
  return rc;
}

// The keys of the caller's UUIDs, by position.
std::vector<std::u16string> uuid_keys(const VYRWCHAR* const* uuids, int32_t count) {
  std::vector<std::u16string> keys(static_cast<size_t>(count));
  for (int32_t j = 0; j < count; ++j) keys[size_t(j)] = uuids[j] ? uuid_key(uuids[j]) : std::u16string();
  return keys;
}

// Runs the join and writes the row ids found into the open log file in lists of 100;
// every position of a UUID without a row gets its bit. The ids read before a failure
// are written all the same.
int S_log_joined_ids(DB_INSTANCE* inst, DB_STREAM* s, const std::u16string& sql, bool history,
                     const std::vector<std::u16string>& keys, uint32_t* not_found, int32_t descriptor) {
  vyr::odbc::CliCursor c;
  const int32_t pair[] = {DB_CT_DATE, 16};
  int rc = c.prepareParamsKind(inst, s, sql, history ? 1 : 0, pair, true, kCursorPrimaryDefault);
  if (rc == 0 && history) {
    const SQL_TIMESTAMP_STRUCT open = db_edit_open_ended_date();
    rc = c.setDate(1, 0, &open);
  }
  if (rc == 0) rc = c.executeRowset(kUuidRowset);
  std::vector<int64_t> ids;
  ids.reserve(kUuidRowset);
  auto add = [&]() {
    const int added = ids.empty() ? 0 : DB_log_add_id_list(inst, descriptor, ids.data(), int32_t(ids.size()));
    ids.clear();
    return added;
  };
  for (; rc == 0; rc = c.fetch()) {
    int64_t id = 0;
    int null = 0;
    VYRWCHAR text[kUuidChars + 2] = {};
    int text_null = 0;
    if ((rc = c.getInt64(1, &null, &id)) != 0) break;
    if ((rc = c.getWString(2, &text_null, text, kUuidChars + 2)) != 0) break;
    if (!null) {
      ids.push_back(id);
      if (int32_t(ids.size()) == kUuidRowset && (rc = add()) != 0) return rc;
      continue;
    }
    // No row: the bit of every position listing this UUID; no id is logged for it.
    const std::u16string key = text_null ? std::u16string() : uuid_key(text);
    for (size_t j = 0; j < keys.size(); ++j)
      if (!text_null && keys[j] == key) not_found[j / 32] |= 1u << (j % 32);
  }
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  const int added = add();
  return rc != 0 ? rc : added;
}

}  // namespace

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_stream_query_rowid_by_uuid_array(DB_STREAM* s, const DB_REGINFO* reg, void*, const VYRWCHAR* uuid_column,
                                        const VYRWCHAR* const* uuids, int32_t count, int64_t* row_ids) {
  if (!s || !s->common.instance || !reg || !uuid_column) return QO_INVALID_POINTER;
  if (count <= 0) return 0;
  if (!uuids || !row_ids) return QO_INVALID_POINTER;
  std::fill(row_ids, row_ids + count, 0);
  vyr_xerr_clear(&s->common.xerr);
  DB_INSTANCE* inst = s->common.instance;
  // The column name reaches the join text: a plain identifier only.
  if (DB_check_identifier(inst, uuid_column) != 0 || !reg->rowid_column[0]) return QO_INVALID_PARAM_VALUE;
  const std::u16string table = db_edit_registered_name(inst, *reg);
  const std::u16string r = db_edit_column_name(reg->rowid_column), u = db_edit_column_name(uuid_column);
  const bool versioned = (reg->object_flags & DB_REG_MULTIVERSION) != 0;
  const bool history = db_edit_archives_in_place(*reg);
  std::u16string sql;
  if (versioned) {
    const std::u16string adds = db_edit_beside(inst, *reg, u"a" + db_edit_number(reg->registration_id));
    auto part = [&](const std::u16string& t) {
      return u"SELECT distinct b." + r + u", t.globalid FROM #VYR_UUID_TEMP t LEFT OUTER JOIN " + t +
             u" b ON t.globalid = b." + u + u" WHERE b." + r + u" IS NOT NULL";
    };
    sql = u"SELECT V." + r + u", V.globalid FROM (" + part(table) + u" UNION " + part(adds) + u") V";
  } else {
    sql = u"SELECT b." + r + u", t.globalid FROM #VYR_UUID_TEMP t LEFT OUTER JOIN " + table + u" b ON t.globalid = b." +
          u;
    // A table that keeps its history: only the current row of a UUID.
    if (history) sql += u" AND b.KWX_TO_DATE = ?";
  }
  int rc = ensure_uuid_table(inst);
  if (rc != 0) {
    db_stream_copy_instance_xerr(inst, s);
    return rc;
  }
  rc = load_uuids(inst, s, kUuidTemp, uuids, count);
  if (rc == 0) {
    const std::vector<std::u16string> keys = uuid_keys(uuids, count);
    vyr::odbc::CliCursor c;
    const int32_t pair[] = {DB_CT_DATE, 16};
    rc = c.prepareParamsKind(inst, s, sql, history ? 1 : 0, pair, true, kCursorPrimaryDefault);
    if (rc == 0 && history) {
      const SQL_TIMESTAMP_STRUCT open = db_edit_open_ended_date();
      rc = c.setDate(1, 0, &open);
    }
    if (rc == 0) rc = c.executeRowset(kUuidRowset);
    for (; rc == 0; rc = c.fetch()) {
      int64_t id = 0;
      int null = 0;
      VYRWCHAR text[kUuidChars + 2] = {};
      if ((rc = c.getInt64(1, &null, &id)) != 0) break;
      if (null) id = 0;
      int text_null = 0;
      if ((rc = c.getWString(2, &text_null, text, kUuidChars + 2)) != 0) break;
      if (text_null) continue;
      // Every position that lists this UUID gets its row id.
      const std::u16string key = uuid_key(text);
      for (int32_t j = 0; j < count; ++j)
        if (keys[size_t(j)] == key && row_ids[j] == 0) row_ids[j] = id;
    }
    if (rc == QO_NO_MORE_ROWS) rc = 0;
  }
  // The table stays for the session, empty.
  const int truncated = db_execute_immediate(inst, u"TRUNCATE TABLE #VYR_UUID_TEMP", false, 0);
  if (truncated != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DB_stream_query_rowid_by_uuid: WARNING: Could not truncate temporary table %U, rc = %d.\n\n",
                     kUuidTemp, truncated);
  return rc != 0 ? rc : truncated;
}

int DB_stream_query_rowid_by_uuid(DB_STREAM* s, const DB_REGINFO* reg, void*, const VYRWCHAR* uuid_column,
                                  const VYRWCHAR* const* uuids, int32_t count, uint32_t* not_found,
                                  DB_LOGFILE_INFO* log_info) {
  if (!s || !s->common.instance || !reg || !uuid_column || !log_info) return QO_INVALID_POINTER;
  if (count < 0 || (count > 0 && (!uuids || !not_found))) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  DB_INSTANCE* inst = s->common.instance;
  // The column name reaches the table's definition and the join: a plain identifier only.
  if (DB_check_identifier(inst, uuid_column) != 0 || !reg->rowid_column[0]) return QO_INVALID_PARAM_VALUE;
  std::fill(not_found, not_found + (count + 31) / 32, 0u);
  const std::u16string temp = u"#t" + db_edit_number(reg->registration_id);
  const std::u16string table = db_edit_registered_name(inst, *reg);
  const std::u16string r = db_edit_column_name(reg->rowid_column), u = db_edit_column_name(uuid_column);
  *log_info = DB_LOGFILE_INFO{};
  if (int rc = DB_log_make_name(inst, log_info->name)) return rc;
  // The log file names its table as database.owner.table.
  std::u16string log_table = vyr::core::wstr(reg->database_name);
  if (log_table.empty()) log_table = db_current_database_name(inst);
  log_table += u"." + vyr::core::wstr(reg->owner) + u"." + vyr::core::wstr(reg->table_name);
  vyr::core::wcopy(log_info->table_name, DB_LOG_TABLE_LEN, log_table);
  log_info->registration_id = reg->registration_id;
  log_info->flags = DB_LOG_ROWID | DB_LOG_DELETE_BY_ID;
  log_info->reginfo = *reg;
  const bool history = db_edit_archives_in_place(*reg);
  std::u16string sql;
  if (reg->object_flags & DB_REG_MULTIVERSION) {
    const std::u16string adds = db_edit_beside(inst, *reg, u"a" + db_edit_number(reg->registration_id));
    sql = u"SELECT U_." + r + u", t." + u + u" FROM " + temp + u" t LEFT OUTER JOIN (SELECT b." + r + u", b." + u +
          u" FROM " + table + u" b UNION SELECT a." + r + u", a." + u + u" FROM " + adds + u" a) U_ ON t." + u +
          u" = U_." + u;
  } else {
    sql = u"SELECT b." + r + u", t." + u + u" FROM " + temp + u" t LEFT OUTER JOIN " + table + u" b ON t." + u +
          u" = b." + u;
    if (history) sql += u" AND b.KWX_TO_DATE = ?";
  }
  if (int rc = db_execute_immediate(inst, u"CREATE TABLE " + temp + u" (" + u + u" uniqueidentifier)", true, 0)) {
    db_stream_copy_instance_xerr(inst, s);
    return rc;
  }
  int rc = load_uuids(inst, s, temp, uuids, count);
  int32_t descriptor = 0;
  bool opened = false;
  if (rc == 0) {
    rc = DB_log_open(inst, log_info, 1, &descriptor);
    opened = rc == 0;
  }
  if (rc == 0) rc = S_log_joined_ids(inst, s, sql, history, uuid_keys(uuids, count), not_found, descriptor);
  // The temporary table goes in every case; the log file is closed, or deleted when it
  // cannot be.
  if (int dropped = db_execute_immediate(inst, u"DROP TABLE " + temp, false, 0))
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DB_stream_query_rowid_by_uuid: WARNING: Could not drop temporary table %U, rc = %d.\n\n",
                     temp.c_str(), dropped);
  if (opened) {
    if (int closed = DB_log_close(inst, descriptor)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "DB_stream_query_rowid_by_uuid: ERROR: Could not close logfile %U, rc = %d. Deleting logfile.\n\n",
                       log_info->name, closed);
      DB_log_delete(inst, log_info->name);
      return closed;
    }
  }
  return rc;
}

}  // extern "C"
