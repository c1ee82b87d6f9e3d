// Open log files: the connection's open list with its id buffers, how buffered ids
// reach the data tables, reading ids back, counting and combining log files.
#include <algorithm>
#include <cstring>

#include "statement/pg_cursor.h"
#include "logfile/pg_log.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/errors.h"
#include "vyr/common/log_file_open.h"

namespace vyr::pg {
namespace {

bool same_log_name(const std::u16string& a, const std::u16string& b) { return wcasecmp(a.c_str(), b.c_str()) == 0; }

void analyse(DB_INSTANCE* inst, const std::string& table) {
  if (int rc = db_log_run(inst, "ANALYZE " + table + " ")) {
    log_print(inst, 0, "Error analyzing vyr_logfile_data table (%d)\n", rc);
    db_trans_rollback_secondary(inst);
  }
}

bool entry_named(DB_INSTANCE* inst, const LogFileEntry& e, const PgLogName& want) {
  PgLogName n;
  return db_log_parse_name(inst, e.info.name, nullptr, &n) == 0 && same_log_name(n.owner, want.owner) &&
         same_log_name(n.name, want.name);
}

// Ids per INSERT statement.
constexpr size_t kInsertRows = 1000;


}  // namespace

int PgLogStore::insert_ids(const DB_LOGFILE_INFO& log, const std::vector<int64_t>& ids) {
  std::string table = db_log_data_table(inst_, log);
  bool with_id = db_log_has_data_id(log);
  std::string head = "INSERT INTO " + table + (with_id ? " (logfile_data_id,vyr_row_id) VALUES " : " (vyr_row_id) VALUES ");
  int rc = 0;
  for (size_t at = 0; rc == 0 && at < ids.size(); at += kInsertRows) {
    std::string sql = head;
    size_t end = std::min(ids.size(), at + kInsertRows);
    for (size_t i = at; i < end; ++i) {
      if (i > at) sql += ",";
      sql += with_id ? "(" + std::to_string(log.data_id) + "," + std::to_string(ids[i]) + ")"
                     : "(" + std::to_string(ids[i]) + ")";
    }
    // An id already in the log file is passed over.
    rc = db_log_run(inst_, sql + " ON CONFLICT DO NOTHING");
  }
  if (rc != 0) {
    db_trans_rollback_secondary(inst_);
    return rc;
  }
  if ((rc = db_trans_commit_secondary(inst_)) != 0) return rc;
  analyse(inst_, table);
  db_trans_commit_secondary(inst_);
  return 0;
}

int PgLogStore::delete_ids(const DB_LOGFILE_INFO& log, const std::vector<int32_t>& ids) {
  std::string sql = "DELETE FROM " + db_log_data_table(inst_, log) + " WHERE " + db_log_data_condition(log, "") +
                    (db_log_has_data_id(log) ? " AND " : "") + "vyr_row_id IN (";
  for (size_t i = 0; i < ids.size(); ++i) sql += (i ? "," : "") + std::to_string(ids[i]);
  int rc = db_log_run(inst_, sql + ")");
  if (rc != 0 && rc != QO_NO_MORE_ROWS) {
    db_trans_rollback_secondary(inst_);
    return rc;
  }
  return db_trans_commit_secondary(inst_);
}

int db_log_add_open_entry(DB_INSTANCE* inst, const DB_LOGFILE_INFO* info, int mode, int opened, int32_t* descriptor) {
  LogFileEntry* e = vyr::common::db_log_entry_add(db_log_state(inst), *info, mode, opened);
  if (!e) return QO_OUT_OF_MEMORY;
  if (descriptor) *descriptor = e->descriptor;
  return 0;
}

int db_log_is_open(DB_INSTANCE* inst, const VYRWCHAR* name) {
  LogFileState* s = db_log_state(inst);
  PgLogName n;
  if (!s || !s->enabled || db_log_parse_name(inst, name, nullptr, &n) != 0) return 0;
  for (LogFileEntry* e : s->list)
    if (e->opened && !e->closed && entry_named(inst, *e, n)) return 1;
  return 0;
}

int db_log_copy_rows(DB_INSTANCE* inst, const DB_LOGFILE_INFO& source, const DB_LOGFILE_INFO& target) {
  bool tid = db_log_has_data_id(target);
  std::string sql = "INSERT INTO " + db_log_data_table(inst, target) + (tid ? " (logfile_data_id, vyr_row_id)" : " (vyr_row_id)") +
                    " SELECT " + (tid ? std::to_string(target.data_id) + ", " : std::string()) + "vyr_row_id FROM " +
                    db_log_data_table(inst, source) + db_log_data_condition(source, " WHERE ") + " ON CONFLICT DO NOTHING";
  int rc = db_log_run(inst, sql);
  if (rc != 0 && rc != QO_LOG_NOEXIST && rc != QO_NO_MORE_ROWS) {
    db_trans_rollback_secondary(inst);
    return rc;
  }
  return db_trans_commit_secondary(inst);
}

int db_log_clear_by_id(DB_INSTANCE* inst, int32_t descriptor) {
  LogFileEntry* e = db_log_find_entry(inst, descriptor);
  if (!e) return QO_INVALID_LOG_DESCRIPTOR;
  if (e->mode == 0) return QO_LOGS_NOT_ENABLED;
  vyr::common::db_log_buffer_clear(e);
  return db_log_clear_rows(inst, &e->info);
}

namespace {

// Prepares a query that feeds a written log file and adds what it yields.
int add_by_query_text(DB_INSTANCE* inst, int32_t descriptor, const std::u16string& sql, int64_t* count) {
  DBCursor cur;
  cur.prepareAtFirstExecute();
  int64_t n = 0;
  int rc = cur.prepare(inst, nullptr, sql.c_str());
  if (rc == 0) rc = db_log_add_ids_from_cursor(inst, &cur, descriptor, &n);
  if (count) *count = n;
  return rc;
}

int written(DB_INSTANCE* inst, int32_t descriptor, LogFileEntry** out) {
  LogFileEntry* e = db_log_find_entry(inst, descriptor);
  if (!e) return QO_INVALID_LOG_DESCRIPTOR;
  if (e->mode == 0) return QO_LOGS_NOT_ENABLED;
  *out = e;
  return 0;
}

}  // namespace

int db_log_add_ids_from_cursor(DB_INSTANCE* inst, DBCursor* cursor, int32_t descriptor, int64_t* count) {
  if (!count) return 0;
  *count = 0;
  if (!cursor) return QO_INVALID_PARAM_VALUE;
  LogFileEntry* e = nullptr;
  if (int rc = written(inst, descriptor, &e)) return rc;
  PgLogStore store(inst);
  LogFileState* s = db_log_state(inst);
  if (int rc = vyr::common::db_log_flush_deletes(e, store)) return rc;
  // The query runs on the primary connection, so it sees the caller's transaction; the
  // ids go out every batch and at the end.
  int rc = cursor->executeRowset(100);
  int64_t n = 0;
  while (rc == 0) {
    int ind = 0;
    int64_t v = 0;
    cursor->getInt64(1, &ind, &v);
    if (!ind && v > 0) {
      ++n;
      if ((rc = vyr::common::db_log_buffer_take_id(s, e, v, store)) != 0) return rc;
    }
    rc = cursor->fetch();
  }
  if (rc != QO_NO_MORE_ROWS) return rc;
  if ((rc = vyr::common::db_log_flush_inserts(s, e, store)) != 0) return rc;
  *count = n;
  return 0;
}

int db_log_add_ids_by_query(DB_INSTANCE* inst, int32_t descriptor, const VYRWCHAR* query, int64_t* count) {
  if (count) *count = 0;
  if (!query) return QO_INVALID_PARAM_VALUE;
  LogFileEntry* e = nullptr;
  if (int rc = written(inst, descriptor, &e)) return rc;
  // Tables with a data id column take (data id, row id) pairs: the row id is the second.
  std::u16string sql = query;
  if (db_log_has_data_id(e->info))
    sql = u"SELECT v.vyr_row_id FROM (" + sql + u") AS v (logfile_data_id,vyr_row_id)";
  return add_by_query_text(inst, descriptor, sql, count);
}

int db_log_make_user_ids_sql(DB_INSTANCE* inst, int32_t descriptor, const VYRWCHAR* column, const VYRWCHAR* tables,
                             const VYRWCHAR* condition, std::u16string* out, int32_t* data_id) {
  if (data_id) *data_id = -1;
  if (!out) return QO_INVALID_PARAM_VALUE;
  LogFileEntry* e = nullptr;
  if (int rc = written(inst, descriptor, &e)) return rc;
  const DB_LOGFILE_INFO& r = e->info;
  std::u16string col = column && *column ? column
                       : (r.flags & DB_LOG_USER_COLUMN) ? r.column_name : r.reginfo.rowid_column;
  if (col.empty()) return QO_LOG_NO_ROWID_COLUMN;
  std::u16string table = std::u16string(r.reginfo.owner) + u"." + r.reginfo.table_name;
  if (tables && *tables) {
    bool expression = col.find_first_of(u".(") != std::u16string::npos;
    *out = u"SELECT DISTINCT " + (expression ? col : table + u"." + col) + u" FROM " + tables;
  } else {
    *out = u"SELECT DISTINCT " + col + u" FROM " + table;
  }
  if (condition && *condition) *out += u" WHERE (" + std::u16string(condition) + u")";
  if (data_id) *data_id = r.data_id;
  return 0;
}

int db_log_add_user_ids_sql(DB_INSTANCE* inst, int32_t descriptor, const VYRWCHAR* column, const VYRWCHAR* tables,
                            const VYRWCHAR* condition, int64_t* count) {
  if (count) *count = 0;
  std::u16string sql;
  if (int rc = db_log_make_user_ids_sql(inst, descriptor, column, tables, condition, &sql, nullptr)) return rc;
  return add_by_query_text(inst, descriptor, sql, count);
}

int db_log_full_record(DB_INSTANCE* inst, const DB_LOGFILE_INFO* in, DB_LOGFILE_INFO* out) {
  if (in->data_table[0]) {
    *out = *in;
    return 0;
  }
  return DB_log_get_by_name(inst, in->name, out);
}

int db_log_count_rows(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, int64_t* count) {
  std::string sql = "SELECT count(*) FROM " + db_log_data_table(inst, log) + db_log_data_condition(log, " WHERE ");
  int rc = db_select_int64_secondary(inst, from_utf8(sql).c_str(), count);
  if (rc != 0) {
    db_trans_rollback_secondary(inst);
    return rc;
  }
  return db_trans_commit_secondary(inst);
}

}  // namespace vyr::pg

using namespace vyr::pg;

namespace {

const vyr::common::LogFileOpenPolicy kOpenPolicy{
    [](DB_INSTANCE* inst, const DB_LOGFILE_INFO& stored, const VYRWCHAR* name) {
      VYRWCHAR db[PG_DB_PART_LEN] = {}, owner[PG_OWNER_PART_LEN] = {}, table[PG_TABLE_PART_LEN] = {};
      std::u16string user = db_log_current_user(inst);
      return db_parse_table_name(inst, name, user.c_str(), db, owner, table) == 0 &&
             db_equal_table_names(inst, stored.table_name, db, owner, table);
    },
};

// The ids in order on the bookkeeping connection, whose transaction ends after the last.
int open_reader(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, std::unique_ptr<vyr::common::Cursor>* out) {
  auto made = std::make_unique<DBCursor>();
  DBCursor& cursor = *made;
  *out = std::move(made);
  cursor.useConnection(1);
  std::string sql = "SELECT (vyr_row_id)::bigint FROM " + db_log_data_table(inst, log) +
                    db_log_data_condition(log, " WHERE ") + " ORDER BY 1";
  int rc = cursor.prepareAndExecute(inst, nullptr, from_utf8(sql).c_str(), 100);
  if (rc != 0 && rc != QO_NO_MORE_ROWS) db_trans_rollback_secondary(inst);
  return rc;
}

const vyr::common::LogFileReadPolicy kReadPolicy{
    open_reader, [](DB_INSTANCE* inst) { db_trans_commit_secondary(inst); }};

bool same_named(DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b) {
  PgLogName x, y;
  return db_log_parse_name(inst, a, nullptr, &x) == 0 && db_log_parse_name(inst, b, nullptr, &y) == 0 &&
         same_log_name(x.owner, y.owner) && same_log_name(x.name, y.name);
}

const vyr::common::LogFileCombinePolicy kCombinePolicy{
    same_named,
    [](DB_INSTANCE* inst, const VYRWCHAR* name) {
      PgLogName n;
      return db_log_parse_name(inst, name, nullptr, &n) == 0 && db_log_may_write(inst, n.owner);
    },
    db_log_is_open,
    [](DB_INSTANCE*, const VYRWCHAR* result) { return std::u16string(result); },
    [](DB_INSTANCE* inst, const DB_LOGFILE_INFO& log) { return from_utf8(db_log_data_table(inst, log)); },
    [](DB_INSTANCE* inst, const std::u16string& sql) {
      int rc = db_log_run(inst, u8(sql));
      if (rc == 0 || rc == QO_NO_MORE_ROWS) return db_trans_commit_secondary(inst);
      db_trans_rollback_secondary(inst);
      return rc;
    },
    [](DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, int64_t* count) { return DB_log_count(inst, &log, count); },
    [](DB_INSTANCE* inst, const VYRWCHAR*, DB_LOGFILE_INFO* log) { return db_log_clear_rows(inst, log); },
    db_log_copy_rows,
    db_log_delete_by_name,
};

}  // namespace

const vyr::common::LogFileReadPolicy& vyr::pg::db_log_read_policy() { return kReadPolicy; }

const vyr::common::LogFileCombinePolicy& vyr::pg::db_log_combine_policy() { return kCombinePolicy; }

extern "C" {

int DB_log_open(DB_INSTANCE* inst, DB_LOGFILE_INFO* info, int32_t mode, int32_t* descriptor) {
  if (int rc = db_log_begin(inst)) return rc;
  if (!descriptor || !info) return QO_INVALID_POINTER;
  *descriptor = 0;
  if (mode < 0 || mode > 3) return QO_INVALID_PARAM_VALUE;
  return vyr::common::db_log_export_open(inst, db_log_policy(), kCombinePolicy, kOpenPolicy, info, mode, descriptor);
}

}  // extern "C"
