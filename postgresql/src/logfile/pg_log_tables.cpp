// Tables that keep log files: the per-owner catalogue and shared data table, the
// connection's session and standalone tables, and the instance's pool of tables.
#include <ctime>

#include "statement/pg_cursor.h"
#include "catalog/pg_dbtune.h"
#include "logfile/pg_log.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

enum : int32_t { kLdStorage = 19, kLdIndexAll = 20, kLfStorage = 21, kLfIndexId = 22, kLfIndexName = 23,
                 kSessionStorage = 24, kSessionIndex = 25, kSessionTempTable = 26 };

// Storage clauses of the log-file keyword of a user ("LOGFILE_<user>", else
// LOGFILE_DEFAULTS); a clause that is not a plain storage clause is refused.
struct LogStorage {
  DB_DBTUNE_KEYWORD* k = nullptr;
  bool found = false;
  int rc = 0;
  std::string get(int32_t id) {
    if (!k) return {};
    std::string c = u8(db_dbtune_param_get_string(k, id));
    if (c.empty()) return {};
    if (!db_storage_clause_is_safe(c)) {
      rc = QO_INVALID_PARAM_VALUE;
      return {};
    }
    return " " + c;
  }
  int temp_tables() const {
    if (!k) return 1;
    return db_dbtune_param_get_int(k, kSessionTempTable) != 0 ? 1 : 0;
  }
};

LogStorage storage_of(DB_INSTANCE* inst, const std::u16string& user, const char* what) {
  LogStorage s;
  std::u16string kw = u"LOGFILE_";
  for (char16_t c : user) kw += (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
  int rc = db_dbtune_get_logfile_keyword(inst, kw.c_str(), &s.k);
  if (rc != 0) s.k = nullptr;
  s.found = s.k && s.k->own_rows;
  if (rc == QO_TABLE_NOEXIST)  // the set-up creates the pool tables before it loads DBTUNE
    log_print(inst, 2, "%s for user '%s' take the DBMS default storage: the DBTUNE table is not there yet.\n", what,
              u8(user).c_str());
  else if (!s.k)
    log_print(inst, 0,
              "Warning: DBTUNE file does not contain either LOGFILE_DEFAULTS or %s keywords. %s will be created "
              "using DBMS default values for user '%s'.\n",
              u8(kw).c_str(), what, u8(user).c_str());
  return s;
}

int create_failed(DB_INSTANCE* inst, const std::string& table, int rc, const char* what = "create the") {
  log_print(inst, 0, "Unable to %s %s table, error = %d.\n", what, table.c_str(), rc == QO_NO_PERMISSIONS ? QO_LOGS_NOT_ENABLED : rc);
  db_print_dbms_error(inst, 0);
  db_trans_rollback_secondary(inst);
  return QO_LOG_SYSTEM_FAILURE;
}

int64_t now() { return int64_t(std::time(nullptr)); }

std::string pair_table(const std::string& name, const std::string& pk, const std::string& index,
                       const std::string& storage) {
  return "CREATE TABLE " + name + " (logfile_data_id INTEGER NOT NULL, vyr_row_id INTEGER NOT NULL, CONSTRAINT " +
         pk + " PRIMARY KEY (logfile_data_id, vyr_row_id)" + index + ")" + storage;
}

}  // namespace

int db_log_tables_exist(DB_INSTANCE* inst, const std::u16string& owner) {
  for (const std::string& t : {db_log_catalogue(owner), u8(owner) + ".vyr_logfile_data"}) {
    int rc = db_log_run(inst, "SELECT logfile_data_id FROM " + t + " LIMIT 0");
    if (rc != 0 && rc != QO_NO_MORE_ROWS) {
      db_trans_rollback_secondary(inst);
      return rc;
    }
  }
  db_trans_commit_secondary(inst);
  return 0;
}

int db_log_create_tables(DB_INSTANCE* inst, const std::u16string& owner) {
  LogStorage st = storage_of(inst, owner, "VYR logfile system tables");
  std::string cat = db_log_catalogue(owner);
  std::string data = u8(owner) + ".vyr_logfile_data";
  std::string ddl_cat = "CREATE TABLE " + cat +
                        " (logfile_name VARCHAR(255) NOT NULL, logfile_id SERIAL, logfile_data_id INTEGER NOT NULL, "
                        "registration_id INTEGER NOT NULL, flags INTEGER NOT NULL, session_tag INTEGER NOT NULL, "
                        "logfile_data_db VARCHAR(32), logfile_data_owner VARCHAR(32), logfile_data_table VARCHAR(32), "
                        "column_name VARCHAR(32), CONSTRAINT vyr_logfiles_pk PRIMARY KEY (logfile_id)" +
                        st.get(kLfIndexId) + ", CONSTRAINT vyr_logfiles_uk UNIQUE (logfile_name)" +
                        st.get(kLfIndexName) + ")" + st.get(kLfStorage);
  std::string ddl_data = pair_table(data, "vyr_logfile_data_pk", st.get(kLdIndexAll), st.get(kLdStorage));
  if (st.rc) return st.rc;
  for (const auto& [table, ddl] : {std::pair{cat, ddl_cat}, std::pair{data, ddl_data}}) {
    int rc = db_log_run(inst, ddl);
    if (rc != 0 && rc != QO_OBJECT_EXISTS) return create_failed(inst, table, rc);
    if (rc == 0 && (rc = db_log_run(inst, "GRANT SELECT ON " + table + " TO PUBLIC")) != 0) {
      if (rc == QO_OBJECT_EXISTS) return rc;
      return create_failed(inst, table, rc, "GRANT SELECT ON");
    }
    if (int c = db_trans_commit_secondary(inst)) return c;
  }
  if (int rc = db_log_run(inst, "ANALYZE " + data + " ")) {
    log_print(inst, 0, "Update Statistics failed on logfile table.\n");
    log_print(inst, 0, "VYR code:%d, DBMS error: %d,%s\n", rc, inst->common.xerr.dbms_code,
              u8(inst->common.xerr.message).c_str());
    db_trans_rollback_secondary(inst);
    return QO_LOG_SYSTEM_FAILURE;
  }
  if (LogFileState* s = db_log_state(inst)) s->catalogue_checked = 1;
  return db_trans_commit_secondary(inst);
}

int db_log_next_logfile_id(DB_INSTANCE* inst, const std::u16string& owner, int32_t* id) {
  std::string seq = u8(owner) + ".vyr_logfiles_logfile_id_seq";
  int rc = db_select_int_secondary(inst, from_utf8("SELECT nextval('" + seq + "')").c_str(), id);
  if (rc != 0) db_trans_rollback_secondary(inst);
  return rc;
}

int db_log_pool_get_id(DB_INSTANCE* inst, int32_t* number) {
  LogFileState* s = db_log_state(inst);
  *number = 0;
  if (!s) return QO_LOGS_NOT_ENABLED;
  int64_t t = now();
  int32_t reclaim = 0;
  if (!vyr::common::db_log_pool_may_ask(*s, inst->vyr_id, t, &reclaim)) return 0;
  VYRWCHAR fn[PG_OBJECT_NAME_LEN] = {};
  db_make_vyr_object_name(inst, "VYR_logfile_pool_get_id", fn);
  std::string sql = "SELECT " + u8(fn) + "(" + std::to_string(inst->vyr_id) + ", " + std::to_string(reclaim) + ", " +
                    std::to_string(db_log_user_is_admin(inst)) + ")";
  DBCursor cur;
  cur.useConnection(1);
  cur.disableSavepoint();
  int rc = cur.executeImmediate(inst, nullptr, from_utf8(sql).c_str());
  int32_t v = 0;
  int ind = 0;
  if (rc == 0) rc = cur.getInt(1, &ind, &v);
  if (rc == QO_FUNCTION_MISSING || rc == QO_TABLE_NOEXIST) rc = 0, ind = 1;  // no pool installed: no pool table
  if (rc != 0) {
    db_trans_rollback_secondary(inst);
    return rc;
  }
  if (ind) v = 0;
  if (v < 0 && v != QO_NO_PERMISSIONS) v = 0;
  if (v == QO_NO_PERMISSIONS) {
    db_trans_rollback_secondary(inst);
    return QO_LOGS_NOT_ENABLED;
  }
  if (int c = db_trans_commit_secondary(inst)) return c;
  vyr::common::db_log_pool_answered(s, t, reclaim, v);
  *number = v;
  return 0;
}

int db_log_pool_release_id(DB_INSTANCE* inst, int32_t number) {
  VYRWCHAR fn[PG_OBJECT_NAME_LEN] = {};
  db_make_vyr_object_name(inst, "VYR_logfile_pool_release_id", fn);
  int32_t v = 0;
  int rc = db_select_int_secondary(inst, from_utf8("SELECT " + u8(fn) + "(" + std::to_string(number) + ")").c_str(), &v);
  if (rc == 0 && v != 0) rc = v == QO_NO_PERMISSIONS ? QO_LOGS_NOT_ENABLED : v;
  if (rc != 0) {
    db_trans_rollback_secondary(inst);
    return rc;
  }
  return db_trans_commit_secondary(inst);
}

int PgLogStore::pool_take(int32_t* table) { return db_log_pool_get_id(inst_, table); }

namespace {

int create_own_table(DB_INSTANCE* inst, bool session, int32_t* temporary, std::u16string* qualified,
                     std::u16string* bare) {
  std::u16string user = db_log_current_user(inst);
  LogStorage st = storage_of(inst, user, session ? "VYR logfile session table" : "VYR standalone logfile table");
  *temporary = st.temp_tables();
  VYRWCHAR q[PG_OBJECT_NAME_LEN] = {}, b[PG_OBJECT_NAME_LEN] = {};
  int rc = session ? db_make_session_table_name(inst, user.c_str(), *temporary, q)
                   : db_make_logdata_table_name(inst, user.c_str(), *temporary, q);
  if (rc == 0)
    rc = session ? db_make_session_table_name(inst, nullptr, *temporary, b)
                 : db_make_logdata_table_name(inst, nullptr, *temporary, b);
  if (rc != 0) return rc;
  std::string ix = st.get(kSessionIndex), sto = st.get(kSessionStorage);
  if (st.rc) return st.rc;
  std::string numbers = u8(b).substr(u8(b).find_first_of("0123456789"));
  std::string ddl = session ? pair_table(u8(q), "vyr_session_pk" + numbers, ix, sto)
                            : "CREATE TABLE " + u8(q) + " (vyr_row_id INTEGER NOT NULL, CONSTRAINT vyr_standalone_pk" +
                                  numbers + " PRIMARY KEY (vyr_row_id)" + ix + ")" + sto;
  rc = db_log_run(inst, ddl);
  if (rc != 0) return create_failed(inst, u8(q), rc);
  if (int c = db_trans_commit_secondary(inst)) return c;
  *qualified = q;
  *bare = b;
  return 0;
}

}  // namespace

int db_log_create_session_table(DB_INSTANCE* inst, int32_t* temporary, std::u16string* qualified,
                                std::u16string* bare) {
  return create_own_table(inst, true, temporary, qualified, bare);
}

int db_log_create_standalone_table(DB_INSTANCE* inst, int32_t* temporary, std::u16string* qualified,
                                   std::u16string* bare) {
  // Standalone table names carry a number of the connection's own.
  ++inst->open.logdata_table_number;
  return create_own_table(inst, false, temporary, qualified, bare);
}

int PgLogStore::create_table(bool session, int32_t* temporary, std::u16string* qualified, std::u16string* bare) {
  return session ? db_log_create_session_table(inst_, temporary, qualified, bare)
                 : db_log_create_standalone_table(inst_, temporary, qualified, bare);
}

int db_log_empty_table(DB_INSTANCE* inst, const DB_LOGFILE_INFO& info) {
  bool truncate = info.pool_table == 0 || db_log_user_is_admin(inst);
  return db_log_run(inst, (truncate ? "TRUNCATE TABLE " : "DELETE FROM ") + db_log_data_table(inst, info));
}

int db_log_clear_rows(DB_INSTANCE* inst, DB_LOGFILE_INFO* info) {
  std::string table = db_log_data_table(inst, *info);
  int rc = 0;
  if (info->flags & DB_LOG_STANDALONE) {
    rc = db_log_empty_table(inst, *info);
  } else if (info->flags & DB_LOG_SESSION) {
    rc = vyr::common::db_log_session_entries(*db_log_state(inst)) > 1
             ? db_log_run(inst, "DELETE FROM " + table + " WHERE logfile_data_id = " + std::to_string(info->data_id))
             : db_log_empty_table(inst, *info);
  } else if (info->flags & DB_LOG_DELETE_BY_ID) {
    rc = db_log_run(inst, "DELETE FROM " + table + " WHERE logfile_data_id = " + std::to_string(info->data_id));
  } else {
    // The old rows stay as orphans until the session ends.
    std::u16string owner = db_log_owner_of(inst, *info);
    int32_t id = 0;
    rc = db_log_next_logfile_id(inst, owner, &id);
    if (rc == 0)
      rc = db_log_run(inst, "UPDATE " + db_log_catalogue(owner) + " SET logfile_data_id = " + std::to_string(id) +
                                " WHERE logfile_id = " + std::to_string(info->logfile_id));
    if (rc == 0) {
      info->data_id = id;
      if (LogFileState* s = db_log_state(inst)) {
        s->shared_rows_written = 1;
        for (LogFileEntry* e : s->list)
          if (e->info.logfile_id == info->logfile_id && !e->closed) e->info.data_id = id;
      }
    }
  }
  if (rc != 0 && rc != QO_NO_MORE_ROWS) {
    db_trans_rollback_secondary(inst);
    return rc;
  }
  return db_trans_commit_secondary(inst);
}

int db_log_pool_tables_adjust(DB_INSTANCE* inst, int32_t pool_size) {
  if (!inst) return QO_INVALID_POINTER;
  std::string pool = db_systab_name(inst, "vyr_logfile_pool");
  std::string pinfo = db_systab_name(inst, "vyr_process_information");
  auto fail = [&](int rc) {
    db_trans_rollback_secondary(inst);
    return rc == QO_NO_PERMISSIONS ? QO_LOGS_NOT_ENABLED : rc;
  };
  int rc = db_log_run(inst, "SELECT table_id FROM " + pool + " LIMIT 0");
  if (rc != 0 && rc != QO_NO_MORE_ROWS) return fail(rc);
  DBCursor cur;
  cur.useConnection(1);
  cur.disableSavepoint();
  std::string list = std::string("SELECT relname FROM pg_class,pg_namespace WHERE pg_class.relnamespace = "
                                  "pg_namespace.oid AND relkind in ('r','v') AND relname ~ '^vyr_logpool_' AND "
                                  "nspname = lower('") + db_admin_schema(inst) + "')";
  std::vector<int32_t> have;
  rc = cur.prepareAndExecute(inst, nullptr, from_utf8(list).c_str(), 100);
  while (rc == 0) {
    char name[80] = {};
    int ind = 0;
    cur.getString(1, &ind, name, sizeof name);
    have.push_back(std::atoi(name + 12));
    rc = cur.fetch();
  }
  if (rc != QO_NO_MORE_ROWS) return fail(rc);
  for (int32_t n : have) {
    if (n <= pool_size) continue;
    int32_t holder = 0;
    std::string held = "SELECT count(*) FROM " + pool + " LP INNER JOIN " + pinfo +
                       " PR ON LP.vyr_id = PR.vyr_id WHERE LP.table_id = " + std::to_string(n);
    if ((rc = db_select_int_secondary(inst, from_utf8(held).c_str(), &holder)) != 0) return fail(rc);
    if (holder > 0) continue;
    VYRWCHAR t[PG_OBJECT_NAME_LEN] = {};
    db_make_logpool_table_name(inst, n, t);
    if ((rc = db_log_run(inst, "DELETE FROM " + pool + " WHERE table_id = " + std::to_string(n))) != 0) return fail(rc);
    rc = db_log_run(inst, "DROP TABLE " + u8(t));
    if (rc != 0 && rc != QO_TABLE_NOEXIST) return fail(rc);
    if ((rc = db_trans_commit_secondary(inst)) != 0) return fail(rc);
  }
  LogStorage st = storage_of(inst, u"vyr", "VYR logfile system tables");
  std::string ix = st.get(kLdIndexAll), sto = st.get(kLdStorage);
  if (st.rc) return fail(st.rc);
  for (int32_t n = 1; n <= pool_size; ++n) {
    bool exists = false;
    for (int32_t h : have) exists = exists || h == n;
    VYRWCHAR t[PG_OBJECT_NAME_LEN] = {};
    db_make_logpool_table_name(inst, n, t);
    if (!exists) {
      rc = db_log_run(inst, pair_table(u8(t), "vyr_logpool" + std::to_string(n) + "_pk", ix, sto));
      if (rc != 0 && rc != QO_OBJECT_EXISTS) return fail(rc);
      if (rc == 0 && (rc = db_log_run(inst, "GRANT SELECT, INSERT, UPDATE, DELETE ON " + u8(t) + " TO PUBLIC")) != 0)
        return fail(rc);
      // Every connection may borrow a pool table, so all may write them; the rows are
      // reachable only while a connection of the session's own login holds the table.
      if (rc == 0) rc = db_log_run(inst, "ALTER TABLE " + u8(t) + " ENABLE ROW LEVEL SECURITY");
      if (rc == 0) {
        std::string held = "EXISTS (SELECT 1 FROM " + pool + " lp JOIN " + pinfo +
                           " pr ON pr.vyr_id = lp.vyr_id WHERE lp.table_id = " + std::to_string(n) +
                           " AND pr.owner = session_user::text)";
        rc = db_log_run(inst, "CREATE POLICY vyr_logpool_holder ON " + u8(t) + " USING (" + held + ") WITH CHECK (" +
                                  held + ")");
      }
      if (rc != 0) return fail(rc);
    }
    // The pool row may be missing also where the table survived an interrupted run.
    rc = db_log_run(inst, "INSERT INTO " + pool + " (table_id) VALUES (" + std::to_string(n) + ") ON CONFLICT DO NOTHING");
    if (rc != 0) return fail(rc);
    if ((rc = db_trans_commit_secondary(inst)) != 0) return fail(rc);
  }
  return db_trans_commit_secondary(inst);
}

// The pool's own tables, brought to the given number (0 or a code; -37 without pool table).
int db_logfile_pool_tables_check(DB_INSTANCE* inst, int32_t pool_size) { return db_log_pool_tables_adjust(inst, pool_size); }

}  // namespace vyr::pg
