// Open log files on SQL Server: opening by mode, the id buffers of the common rules
// written through the store, ids read back in rowsets, counting and sorting.
#include "catalog/mss_name_parse.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "logfile/mss_log.h"
#include "vyr/backend_api.h"
#include "vyr/common/log_open_mode.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {
namespace {

using Text = std::u16string;

constexpr int32_t kFetchRows = 100;

// The ids of a log file, fetched in rowsets on the primary connection.
int open_reader(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, std::unique_ptr<vyr::common::Cursor>* out) {
  auto made = std::make_unique<vyr::odbc::CliCursor>();
  vyr::odbc::CliCursor& cursor = *made;
  *out = std::move(made);
  return cursor.prepareAndExecuteRowset(
      inst, nullptr, u"SELECT vyr_row_id FROM " + db_log_data_table(inst, log) + db_log_key_condition(log, u" WHERE "),
      kCursorPrimary, kFetchRows);
}

const vyr::common::LogFileReadPolicy kReadPolicy{open_reader, nullptr};

// A stored log file without registration takes no ids while its table is registered.
int check_registration(DB_INSTANCE* inst, const DB_LOGFILE_INFO& stored) {
  if (stored.registration_id != 0) return 0;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.registration_by_name_hook) return QO_TABLE_NOEXIST;
  DB_REGINFO reg = {};
  if (int rc = h.registration_by_name_hook(h.server_context, stored.table_name, &reg)) return rc;
  return reg.registration_id > 0 ? QO_WRONG_LAYER_OR_TABLE : QO_TABLE_NOEXIST;
}

int open_log(DB_INSTANCE* inst, DB_LOGFILE_INFO* info, int32_t mode, int32_t* descriptor) {
  MssLogName n;
  if (db_log_parse_name(inst, info->name, nullptr, &n) != 0) return QO_INVALID_PARAM_VALUE;
  const bool may_write = db_log_may_write(inst, n.owner);
  DB_LOGFILE_INFO stored = {};
  const int found = DB_log_get_by_name(inst, info->name, &stored);
  if (found != 0 && found != QO_LOG_NOEXIST) return found;
  if (found == 0) {
    if (info->table_name[0]) {
      TableNameParts t;
      if (db_parse_table_name(inst, stored.table_name, db_log_user(inst), true, &t) != 0 ||
          !db_equal_table_names(inst, info->table_name, t.database, t.owner, t.table))
        return QO_LOG_EXISTS;
    }
    *info = stored;
  }
  // A second writer, or a writer beside readers, is refused before anything changes.
  if (mode == 1 || mode == 2) {
    for (const LogFileEntry* e : db_log_state(inst)->list) {
      MssLogName en;
      if (!e->closed && e->opened && db_log_parse_name(inst, e->info.name, nullptr, &en) == 0 &&
          db_log_same_name(inst, en, n))
        return QO_LOG_ALREADY_OPEN;
    }
  }
  if (int rc = vyr::common::db_log_open_by_mode(mode, found, may_write,
                                                 {[&] { return DB_log_create(inst, info); },
                                                  [&] { return db_log_clear_data(inst, n.owner, info); },
                                                  [&] { return check_registration(inst, *info); }}))
    return rc;
  MssLogStore store(inst);
  LogFileEntry* taken = nullptr;
  int rc = vyr::common::db_log_entry_reopen(
      db_log_state(inst), info, mode,
      [&](const LogFileEntry& e) {
        MssLogName en;
        return db_log_parse_name(inst, e.info.name, nullptr, &en) == 0 && db_log_same_name(inst, en, n);
      },
      store, &taken);
  if (rc != 0) return rc;
  if (taken) {
    *descriptor = taken->descriptor;
    return 0;
  }
  LogFileEntry* e = vyr::common::db_log_entry_add(db_log_state(inst), *info, mode, 1);
  if (!e) return QO_OUT_OF_MEMORY;
  *descriptor = e->descriptor;
  return 0;
}

}  // namespace

const vyr::common::LogFileReadPolicy& db_log_read_policy() { return kReadPolicy; }

int db_log_copy_rows(DB_INSTANCE* inst, const DB_LOGFILE_INFO& source, const DB_LOGFILE_INFO& target) {
  const bool keyed = vyr::common::db_log_has_data_id(target);
  const Text sql = u"INSERT INTO " + db_log_data_table(inst, target) + (keyed ? u" ( logfile_data_id," : u" (") +
                   u" vyr_row_id) SELECT " +
                   (keyed ? vyr::core::widen(std::to_string(target.data_id)) + u"," : Text()) + u" vyr_row_id FROM " +
                   db_log_data_table(inst, source) + db_log_key_condition(source, u" WHERE ");
  int rc = db_log_run(inst, sql);
  return rc == QO_LOG_NOEXIST ? 0 : rc;
}

int db_log_clear_by_id(DB_INSTANCE* inst, int32_t descriptor) {
  LogFileEntry* e = vyr::common::db_log_entry_find(db_log_state(inst), descriptor);
  if (!e) return QO_INVALID_LOG_DESCRIPTOR;
  if (e->mode == 0) return QO_LOGS_NOT_ENABLED;
  MssLogName n;
  if (int rc = db_log_parse_name(inst, e->info.name, nullptr, &n)) return rc;
  vyr::common::db_log_buffer_clear(e);
  return db_log_clear_data(inst, n.owner, &e->info);
}

int db_log_add_ids_by_query(DB_INSTANCE* inst, int32_t descriptor, const VYRWCHAR* column, const VYRWCHAR* from,
                            const VYRWCHAR* condition, int64_t* count) {
  if (count) *count = 0;
  LogFileState* s = db_log_state(inst);
  LogFileEntry* e = vyr::common::db_log_entry_find(s, descriptor);
  if (!e) return QO_INVALID_LOG_DESCRIPTOR;
  if (e->mode == 0) return QO_LOGS_NOT_ENABLED;
  MssLogStore store(inst);
  if (int rc = vyr::common::db_log_flush_entry(s, e, store)) return rc;
  const DB_LOGFILE_INFO& r = e->info;
  const Text id = column && *column ? Text(column)
                  : (r.flags & DB_LOG_LAYER) ? Text(r.column_name) : Text(r.reginfo.rowid_column);
  if (id.empty()) return QO_LOG_NO_ROWID_COLUMN;
  Text select;
  if (from && *from) {
    const bool qualified = id.find(u'.') != Text::npos;
    select = u"SELECT DISTINCT " + (qualified ? id : Text(r.table_name) + u"." + id) + u" AS id FROM " + from;
  } else {
    select = u"SELECT DISTINCT " + id + u" AS id FROM " + Text(r.table_name);
  }
  // The condition is one expression of the engine's own code, kept whole by its brackets.
  if (condition && *condition) select += u" WHERE (" + Text(condition) + u")";
  // Ids already in the log file are passed over, so one of them fails none of the others.
  const Text table = db_log_data_table(inst, r);
  const bool keyed = vyr::common::db_log_has_data_id(r);
  const Text key = keyed ? db_log_number(r.data_id) : Text();
  const Text sql = u"INSERT INTO " + table + (keyed ? u" (logfile_data_id, vyr_row_id) SELECT " + key + u", v.id"
                                                     : Text(u" (vyr_row_id) SELECT v.id")) +
                   u" FROM (" + select + u") v WHERE v.id > 0 AND NOT EXISTS (SELECT 1 FROM " + table +
                   u" WHERE " + (keyed ? u"logfile_data_id = " + key + u" AND " : Text()) + u"vyr_row_id = v.id)";
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepare(inst, nullptr, sql, inst->logfile_cursor_kind);
  int32_t rows = 0;
  if (rc == 0) rc = cursor.executeCount(&rows);
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc == 0 && count) *count = rows;
  return rc;
}

int db_log_full_record(DB_INSTANCE* inst, const DB_LOGFILE_INFO* in, DB_LOGFILE_INFO* out) {
  return DB_log_get_by_name(inst, in->name, out);
}

int db_log_count_rows(DB_INSTANCE* inst, const DB_LOGFILE_INFO& r, int64_t* count) {
  return db_fetch_int64(inst, u"SELECT count(*) FROM  " + db_log_data_table(inst, r) +
                                  db_log_key_condition(r, u" WHERE "),
                        count);
}

int db_log_count_ids(DB_INSTANCE* inst, const DB_LOGFILE_INFO& r, int64_t* count) {
  *count = 0;
  MssLogStore store(inst);
  if (int rc = vyr::common::db_log_flush_writers(db_log_state(inst), r.logfile_id, store)) return rc;
  return db_log_count_rows(inst, r, count);
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_log_open(DB_INSTANCE* inst, DB_LOGFILE_INFO* info, int32_t mode, int32_t* descriptor) {
  if (int rc = db_log_begin(inst)) return rc;
  if (!descriptor) return QO_INVALID_POINTER;
  *descriptor = 0;
  if (!info) return QO_INVALID_POINTER;
  if (mode < 0 || mode > 3) return QO_INVALID_PARAM_VALUE;
  return open_log(inst, info, mode, descriptor);
}

int DB_log_sort(DB_INSTANCE* inst, const VYRWCHAR* name, int64_t* count) {
  if (int rc = db_log_begin(inst)) return rc;
  if (!name || !count) return QO_INVALID_POINTER;
  *count = 0;
  MssLogName n;
  if (db_log_parse_name(inst, name, nullptr, &n) != 0) return QO_INVALID_PARAM_VALUE;
  if (!db_log_may_write(inst, n.owner)) return QO_LOGS_NOT_ENABLED;
  DB_LOGFILE_INFO r = {};
  if (int rc = DB_log_get_by_name(inst, name, &r)) return rc;
  if (db_log_is_open(inst, name)) return QO_LOG_OPEN;
  // The data tables' keys keep every id once: counting is all a sort has left to do.
  return db_log_count_ids(inst, r, count);
}

}  // extern "C"
