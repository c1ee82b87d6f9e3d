// Row ids by UUID: one array insert of the UUIDs, one join read back in rowsets, so any
// number of UUIDs costs the same few statements.
#include "vyr/cli/stream/rowid_by_uuid.h"

#include <algorithm>
#include <vector>

#include "vyr/backend/logfile.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/column_def.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

constexpr int32_t kUuidChars = 38;
constexpr int32_t kUuidBatch = 250;
constexpr int32_t kUuidRowset = 100;

int load_uuids(DB_INSTANCE* inst, DB_STREAM* s, const std::u16string& insert_sql, const VYRWCHAR* const* uuids,
               int32_t count) {
  vyr::odbc::CliCursor c;
  const int32_t pair[] = {DB_CT_UUID, kUuidChars};
  int rc = c.prepareParamsKind(inst, s, insert_sql, 1, pair, false, vyr::odbc::kCursorPrimary);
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
  for (int32_t j = 0; j < count; ++j) keys[size_t(j)] = uuids[j] ? db_uuid_key(uuids[j]) : std::u16string();
  return keys;
}

int run_join(DB_INSTANCE* inst, DB_STREAM* s, const UuidJoin& join, vyr::odbc::CliCursor* c) {
  int rc = c->prepareParamsKind(inst, s, join.sql, join.markers, join.pairs, true, vyr::odbc::kCursorPrimaryDefault);
  if (rc == 0 && join.markers > 0) rc = join.bind(c);
  if (rc == 0) rc = c->executeRowset(kUuidRowset);
  return rc;
}

// Runs the join and writes the row ids found into the open log file in lists of 100;
// every position of a UUID without a row gets its bit. The ids read before a failure
// are written all the same.
int S_log_joined_ids(DB_INSTANCE* inst, DB_STREAM* s, const UuidJoin& join, const std::vector<std::u16string>& keys,
                     uint32_t* not_found, int32_t descriptor) {
  vyr::odbc::CliCursor c;
  int rc = run_join(inst, s, join, &c);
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
    const std::u16string key = text_null ? std::u16string() : db_uuid_key(text);
    for (size_t j = 0; j < keys.size(); ++j)
      if (!text_null && keys[j] == key) not_found[j / 32] |= 1u << (j % 32);
  }
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  const int added = add();
  return rc != 0 ? rc : added;
}

}  // namespace

std::u16string db_uuid_key(std::u16string_view text) {
  std::u16string k;
  for (char16_t c : text)
    if (c != u'{' && c != u'}' && c != u' ') k += vyr::core::ascii_lower(c);
  return k;
}

int db_uuid_row_ids(DB_INSTANCE* inst, DB_STREAM* s, const UuidTempTable& temp, const UuidJoin& join,
                    const VYRWCHAR* const* uuids, int32_t count, int64_t* row_ids) {
  int rc = temp.make();
  if (rc != 0) {
    db_stream_copy_instance_xerr(inst, s);
    return rc;
  }
  rc = load_uuids(inst, s, temp.insert_sql, uuids, count);
  if (rc == 0) {
    const std::vector<std::u16string> keys = uuid_keys(uuids, count);
    vyr::odbc::CliCursor c;
    rc = run_join(inst, s, join, &c);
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
      const std::u16string key = db_uuid_key(text);
      for (int32_t j = 0; j < count; ++j)
        if (keys[size_t(j)] == key && row_ids[j] == 0) row_ids[j] = id;
    }
    if (rc == QO_NO_MORE_ROWS) rc = 0;
  }
  const int released = temp.release();
  return rc != 0 ? rc : released;
}

int db_uuid_row_ids_to_log(DB_INSTANCE* inst, DB_STREAM* s, const DB_REGINFO& reg, const std::u16string& log_table,
                           const UuidTempTable& temp, const UuidJoin& join, const VYRWCHAR* const* uuids,
                           int32_t count, uint32_t* not_found, DB_LOGFILE_INFO* log_info) {
  *log_info = DB_LOGFILE_INFO{};
  if (int rc = DB_log_make_name(inst, log_info->name)) return rc;
  vyr::core::wcopy(log_info->table_name, DB_LOG_TABLE_LEN, log_table);
  log_info->registration_id = reg.registration_id;
  log_info->flags = DB_LOG_ROWID | DB_LOG_DELETE_BY_ID;
  log_info->reginfo = reg;
  if (int rc = temp.make()) {
    db_stream_copy_instance_xerr(inst, s);
    return rc;
  }
  int rc = load_uuids(inst, s, temp.insert_sql, uuids, count);
  int32_t descriptor = 0;
  bool opened = false;
  if (rc == 0) {
    rc = DB_log_open(inst, log_info, 1, &descriptor);
    opened = rc == 0;
  }
  if (rc == 0) rc = S_log_joined_ids(inst, s, join, uuid_keys(uuids, count), not_found, descriptor);
  // The temporary table goes in every case; the log file is closed, or deleted when it
  // cannot be.
  temp.release();
  if (opened) {
    if (int closed = DB_log_close(inst, descriptor)) {
      MUB_print_vyrerr(db_instance_get_log(inst), VYR_LOG_ERROR,
                       "DB_stream_query_rowid_by_uuid: ERROR: Could not close logfile %U, rc = %d. Deleting logfile.\n\n",
                       log_info->name, closed);
      DB_log_delete(inst, log_info->name);
      return closed;
    }
  }
  return rc;
}

}  // namespace vyr::cli
