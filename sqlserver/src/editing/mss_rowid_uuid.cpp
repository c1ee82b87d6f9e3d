// Row ids of a registered table's rows by the UUIDs a client knows them by: the UUIDs go
// into the session's temporary table #VYR_UUID_TEMP in one array insert and are joined
// to the table (and a versioned table's adds table), so any number of UUIDs costs the
// same few statements. The table is made once per session and left empty.
#include <algorithm>
#include <string>
#include <vector>

#include "catalog/mss_procedures.h"
#include "connection/mss_cursor.h"
#include "connection/mss_exec.h"
#include "editing/mss_edit.h"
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

int load_uuids(DB_INSTANCE* inst, DB_STREAM* s, const VYRWCHAR* const* uuids, int32_t count) {
  DBCursor c;
  const int32_t pair[] = {DB_CT_UUID, kUuidChars};
  int rc = c.prepareParamsKind(inst, s, u"INSERT INTO #VYR_UUID_TEMP VALUES (?)", 1, pair, false, kCursorPrimary);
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
  rc = load_uuids(inst, s, uuids, count);
  if (rc == 0) {
    std::vector<std::u16string> keys(static_cast<size_t>(count));
    for (int32_t j = 0; j < count; ++j) keys[size_t(j)] = uuids[j] ? uuid_key(uuids[j]) : std::u16string();
    DBCursor c;
    const int32_t pair[] = {DB_CT_DATE, 16};
    rc = c.prepareParamsKind(inst, s, sql, history ? 1 : 0, pair, true, kCursorPrimaryDefault);
    if (rc == 0 && history) {
      const SQL_TIMESTAMP_STRUCT open = db_edit_open_ended_date();
      rc = c.setDate(1, 0, &open);
    }
    if (rc == 0) rc = c.executeRowset(kUuidRowset);
    for (; rc == 0; rc = c.fetch()) {
      int64_t id = 0;
      int16_t null = 0;
      VYRWCHAR text[kUuidChars + 2] = {};
      if ((rc = c.getInt64(1, &null, &id)) != 0) break;
      if (null) id = 0;
      int16_t text_null = 0;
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

}  // extern "C"
