// Catalogue rows of log files and the arrays of ids written into their data tables.
#include "vyr/cli/logfile/log_rows.h"

#include <algorithm>
#include <cstring>

#include "vyr/column_def.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/log_files.h"
#include "vyr/common/state.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

namespace {

using Text = std::u16string;

constexpr int32_t kArrayRows = 101;
constexpr int32_t kRowsetRows = 100;

// A text into a fixed record field, never cut past its end.
void put(VYRWCHAR* out, size_t capacity, const Text& text) { vyr::core::wcopy(out, capacity, text.c_str()); }

}  // namespace

int db_log_read_catalogue(DB_INSTANCE* inst, const Text& owner, const Text& sql, const Text* bound, bool single,
                          bool with_location, std::vector<DB_LOGFILE_INFO>* out) {
  const int32_t pairs[] = {DB_CT_NSTRING, kLogNameChars};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParamsKind(inst, nullptr, sql, bound ? 1 : 0, pairs, true, vyr::odbc::kCursorPrimary);
  if (rc == 0 && bound) rc = cursor.setWString(1, 0, bound->c_str());
  if (rc == 0) rc = cursor.executeRowset(single ? 1 : kRowsetRows);
  while (rc == 0) {
    DB_LOGFILE_INFO r = {};
    int null = 0;
    VYRWCHAR name[kLogNameChars + 1] = {};
    int32_t registration = 0, tag = 0;
    cursor.getWString(1, &null, name, kLogNameChars + 1);
    cursor.getInt(2, &null, &r.logfile_id);
    cursor.getInt(3, &null, &r.data_id);
    cursor.getInt(4, &null, &registration);
    cursor.getInt(5, &null, &r.flags);
    cursor.getInt(6, &null, &tag);
    if (cursor.getWString(7, &null, r.column_name, DB_LOG_COLUMN_LEN) == 0 && null == vyr::common::kCursorNull)
      r.column_name[0] = 0;
    if (with_location) {
      VYRWCHAR* parts[] = {r.data_db, r.data_owner, r.data_table};
      for (int16_t c = 0; c < 3; ++c)
        if (cursor.getWString(int16_t(8 + c), &null, parts[c], DB_LOG_PART_LEN) == 0 && null == vyr::common::kCursorNull)
          parts[c][0] = 0;
    }
    r.registration_id = registration;
    r.session_tag = tag;
    put(r.name, DB_LOG_NAME_LEN, owner + u"." + name);
    const bool accepted = with_location || !vyr::common::db_log_in_own_table(r);
    if (accepted) out->push_back(r);
    if (accepted && single) break;
    rc = cursor.fetch();
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

void db_log_fill_registrations(DB_INSTANCE* inst, std::u16string (*table_name)(const DB_REGINFO& registration),
                               std::vector<DB_LOGFILE_INFO>* rows) {
  const DB_INSTANCE_HOOKS& h = ::common_state(inst)->hooks;
  for (size_t i = 0; i < rows->size(); ++i) {
    DB_LOGFILE_INFO& r = (*rows)[i];
    bool copied = false;
    for (size_t j = 0; j < i && !copied; ++j) {
      const DB_LOGFILE_INFO& e = (*rows)[j];
      if (e.registration_id != r.registration_id) continue;
      r.reginfo = e.reginfo;
      std::memcpy(r.table_name, e.table_name, sizeof r.table_name);
      if ((r.flags & e.flags & DB_LOG_LAYER) != 0) {
        r.layer_id = e.layer_id;
        std::memcpy(r.column_name, e.column_name, sizeof r.column_name);
      }
      copied = true;
    }
    if (copied || !h.registration_by_id_hook) continue;
    DB_REGINFO reg = {};
    if (h.registration_by_id_hook(h.server_context, r.registration_id, &reg) != 0) continue;
    r.reginfo = reg;
    put(r.table_name, DB_LOG_TABLE_LEN, table_name(reg));
    if (!(r.flags & DB_LOG_LAYER)) continue;
    QO_LAYER* layer = nullptr;
    if (DB_layer_get_info_by_table_name(inst, nullptr, r.table_name, nullptr, reg.owner, &layer) == 0 && layer) {
      r.layer_id = layer->layer_id;
      put(r.column_name, DB_LOG_COLUMN_LEN, layer->spatial_column);
    }
  }
}

int db_log_query_catalogue(const LogQueryPolicy& p, DB_INSTANCE* inst, const std::u16string& owner_in,
                           const std::u16string& condition, const std::u16string* bound, bool single,
                           bool with_location, std::vector<DB_LOGFILE_INFO>* out) {
  const Text owner = owner_in.empty() ? p.user(inst) : owner_in;
  const Text catalogue = p.catalogue(inst, owner);
  Text sql = p.select_head;
  if (with_location) sql += u", logfile_data_db, logfile_data_owner, logfile_data_table";
  sql += u" FROM " + catalogue;
  if (!condition.empty()) sql += u" WHERE " + condition;
  std::vector<DB_LOGFILE_INFO> rows;
  int rc = db_log_read_catalogue(inst, owner, sql, bound, single, with_location, &rows);
  if (rc == QO_COLUMN_NOEXIST && p.upgrade) {
    if (int u = p.upgrade(inst, catalogue)) return u;
    rows.clear();
    rc = db_log_read_catalogue(inst, owner, sql, bound, single, with_location, &rows);
  }
  if (rc != 0) return rc;
  db_log_fill_registrations(inst, p.registration_table, &rows);
  out->insert(out->end(), rows.begin(), rows.end());
  return 0;
}

int db_log_write_ids(DB_INSTANCE* inst, const Text& sql, bool wide, int32_t cursor_kind, const std::vector<int64_t>& ids) {
  const int32_t type = wide ? DB_CT_INT64 : DB_CT_INTEGER, size = wide ? 8 : 4;
  const int32_t pairs[] = {type, size, type, size};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParamsKind(inst, nullptr, sql, 2, pairs, false, cursor_kind);
  for (size_t at = 0; rc == 0 && at < ids.size(); at += kArrayRows) {
    const size_t n = std::min<size_t>(kArrayRows, ids.size() - at);
    rc = cursor.setArraySize(uint32_t(n));
    for (size_t i = 0; rc == 0 && i < n; ++i) {
      const int64_t id = ids[at + i];
      rc = wide ? cursor.setInt64(1, 0, id) : cursor.setInt(1, 0, int32_t(id));
      if (rc == 0) rc = wide ? cursor.setInt64(2, 0, id) : cursor.setInt(2, 0, int32_t(id));
      if (rc == 0) rc = i + 1 == n ? cursor.execute() : cursor.nextParamRow();
      if (rc == QO_NO_MORE_ROWS) rc = 0;
    }
  }
  return rc;
}

int db_log_insert_ids(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, const Text& table, size_t block,
                      const std::vector<int64_t>& ids) {
  const bool keyed = vyr::common::db_log_has_data_id(log);
  const int32_t data_id = log.data_id;
  const Text sql = keyed ? u"INSERT INTO " + table + u" (logfile_data_id,vyr_row_id) VALUES (?, ?)"
                         : u"INSERT INTO " + table + u" (vyr_row_id) VALUES (?)";
  const int32_t keyed_pairs[] = {DB_CT_INTEGER, 4, DB_CT_INT64, 8};
  const int32_t plain_pairs[] = {DB_CT_INT64, 8};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParamsKind(inst, nullptr, sql, keyed ? 2 : 1, keyed ? keyed_pairs : plain_pairs, false,
                                    vyr::odbc::kCursorAutonomous);
  for (size_t at = 0; rc == 0 && at < ids.size(); at += block) {
    const size_t n = std::min<size_t>(block, ids.size() - at);
    rc = cursor.setArraySize(int32_t(n));
    for (size_t i = 0; rc == 0 && i < n; ++i) {
      if (keyed) rc = cursor.setInt(1, 0, data_id);
      if (rc == 0) rc = cursor.setInt64(keyed ? 2 : 1, 0, ids[at + i]);
      if (rc == 0) rc = i + 1 == n ? cursor.execute() : cursor.nextParamRow();
      if (rc == QO_NO_MORE_ROWS) rc = 0;
    }
  }
  if (rc == 0) return cursor.commit() == 0 ? 0 : QO_DB_IO_ERROR;
  cursor.rollback();
  return rc == QO_NO_PERMISSIONS ? QO_LOGS_NOT_ENABLED : QO_DB_IO_ERROR;
}

int db_log_rename_row(DB_INSTANCE* inst, const Text& sql, const Text& name, int32_t width, int32_t logfile_id) {
  const int32_t pairs[] = {DB_CT_NSTRING, width, DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParamsKind(inst, nullptr, sql, 2, pairs, false, vyr::odbc::kCursorAutonomous);
  if (rc == 0) rc = cursor.setWString(1, 0, name.c_str());
  if (rc == 0) rc = cursor.setInt(2, 0, logfile_id);
  int32_t rows = 0;
  if (rc == 0) rc = cursor.executeCount(&rows);
  if (rc == 0) rc = cursor.commit();
  if (rc != 0) {
    cursor.rollback();
    return rc == QO_OBJECT_EXISTS ? QO_LOG_EXISTS : rc;
  }
  return 0;
}

int db_log_remove_ids(DB_INSTANCE* inst, const Text& sql, int32_t cursor_kind, const std::vector<int32_t>& ids) {
  const int32_t pairs[] = {DB_CT_INT64, 8};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParamsKind(inst, nullptr, sql, 1, pairs, false, cursor_kind);
  if (rc == 0 && !ids.empty()) rc = cursor.setArraySize(uint32_t(ids.size()));
  for (size_t i = 0; rc == 0 && i < ids.size(); ++i) {
    rc = cursor.setInt64(1, 0, ids[i]);
    if (rc == 0) rc = i + 1 == ids.size() ? cursor.execute() : cursor.nextParamRow();
    if (rc == QO_NO_MORE_ROWS) rc = 0;
  }
  return rc;
}

}  // namespace vyr::cli
