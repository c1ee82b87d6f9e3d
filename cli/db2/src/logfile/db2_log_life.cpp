// Life of a log file on DB2: the start and end of log files on a connection, creation,
// deletion, change of persistence, emptying, and the purges of what finished or dead
// connections left.
#include <algorithm>

#include "catalog/db2_names.h"
#include "connection/db2_instance.h"
#include "logfile/db2_log.h"
#include "vyr/backend_api.h"
#include "vyr/cli/logfile/log_operations.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/server_config.h"

namespace vyr::db2 {
namespace {

using Text = std::u16string;

void put(VYRWCHAR* out, size_t capacity, const Text& text) { vyr::core::wcopy(out, capacity, text.c_str()); }

bool standalone(const DB_LOGFILE_INFO& r) { return (r.flags & DB_LOG_STANDALONE) && r.pool_table <= 0; }

// Only tables the log files make are dropped, whatever a catalogue row names.
bool own_log_table(const DB_LOGFILE_INFO& r) {
  const Text t = vyr::core::wstr(r.data_table);
  return t.rfind(u"VYR_LOGDATA", 0) == 0 || t.rfind(u"VYR_SESSION", 0) == 0;
}

bool named(DB_INSTANCE* inst, const LogFileEntry& e, const Db2LogName& want) {
  Db2LogName n;
  return db_log_parse_name(inst, e.info.name, nullptr, &n) == 0 && db_log_same_name(inst, n, want);
}

// A pool table given back, and the count of what the connection holds.
int give_back_pool(DB_INSTANCE* inst, const DB_LOGFILE_INFO& r) {
  LogFileState* s = db_log_state(inst);
  if (int rc = db_log_pool_release_table(inst, r.pool_table)) return rc;
  if (r.flags & DB_LOG_SESSION) {
    s->session_table = 0;
    s->session_pool = 0;
  } else if (s->standalone_count > 0) {
    --s->standalone_count;
  }
  return 0;
}

// A log file of that owner and name deleted earlier whose table the connection kept:
// it goes before a catalogued log file of the name is made.
int drop_kept_entry(DB_INSTANCE* inst, const Db2LogName& want) {
  LogFileState* s = db_log_state(inst);
  for (LogFileEntry* e : s->list) {
    if (!e->closed || !named(inst, *e, want)) continue;
    const DB_LOGFILE_INFO r = e->info;
    const bool session = r.flags & DB_LOG_SESSION;
    const bool shared_session = session && db_log_session_sharers(inst) > 0;
    int rc = 0;
    if (standalone(r)) {
      rc = db_log_run(inst, u"DROP TABLE " + db_log_data_table(inst, r));
      if (rc == 0 && s->standalone_count > 0) --s->standalone_count;
    } else if (session) {
      rc = shared_session ? db_log_run(inst, u"DELETE FROM " + db_log_data_table(inst, r) +
                                                 u" WHERE logfile_data_id = " + db_log_number(r.data_id))
                          : db_log_run(inst, u"DELETE FROM " + db_log_data_table(inst, r));
    }
    if (rc == 0 && vyr::common::db_log_has_catalogue_row(r))
      rc = db_log_run(inst, u"DELETE FROM " + db_log_catalogue(inst, want.owner) + u" WHERE logfile_id = " +
                                db_log_number(r.logfile_id));
    if (rc != 0) return rc;
    if (r.pool_table > 0 && !shared_session)
      if ((rc = give_back_pool(inst, r)) != 0) return rc;
    vyr::common::db_log_entry_unlink(s, e);
    return 0;
  }
  return 0;
}

// Each purge step stands alone: a failure is logged and the purge goes on.
void purge_step(DB_INSTANCE* inst, const Text& sql) {
  if (db_log_run(inst, sql) != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error purging logfiles: %U\n", sql.c_str());
}

// What a purged catalogue row kept: its own table dropped (a session table once), its
// shared rows deleted when it asks for that.
void purge_data(DB_INSTANCE* inst, const Text& owner, const DB_LOGFILE_INFO& r, bool* session_done) {
  if (vyr::common::db_log_in_own_table(r)) {
    if (r.flags & DB_LOG_SESSION) {
      if (*session_done) return;
      *session_done = true;
    }
    if (r.pool_table <= 0 && own_log_table(r)) purge_step(inst, u"DROP TABLE " + db_log_data_table(inst, r));
    return;
  }
  if (r.flags & DB_LOG_DELETE_BY_ID)
    purge_step(inst, u"DELETE FROM " + db_log_shared_table(inst, owner) + u" WHERE logfile_data_id = " +
                         db_log_number(r.data_id));
}

const Text kTemporary = u" SYSFUN.MOD(flags,2) = 0";

// Rows of the owner's temporary log files whose connection the server knows to be gone.
int purge_dead(DB_INSTANCE* inst, const Text& owner) {
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.pinfo_by_id_hook) return 0;
  std::vector<DB_LOGFILE_INFO> rows;
  int rc = db_log_query(inst, owner, kTemporary, nullptr, false, true, &rows);
  if (rc == QO_TABLE_NOEXIST) return 0;
  if (rc != 0) return rc;
  bool session_done = false;
  for (const DB_LOGFILE_INFO& r : rows) {
    if (r.session_tag <= 0) continue;
    // Gone only when the server knows no such connection: a failed lookup is no answer.
    SM_PINFO* live = nullptr;
    const int32_t found = h.pinfo_by_id_hook(h.server_context, r.session_tag, &live);
    if (r.session_tag != db_log_state(inst)->session && (found != QO_FAILURE || live)) continue;
    if (int d = db_log_run(inst, u"DELETE FROM " + db_log_catalogue(inst, owner) + u" WHERE logfile_id = " +
                                     db_log_number(r.logfile_id)))
      return d;
    purge_data(inst, owner, r, &session_done);
  }
  return 0;
}

// This connection's temporary log files in the owner's catalogue.
int purge_own(DB_INSTANCE* inst, const Text& owner) {
  LogFileState* s = db_log_state(inst);
  const Text condition = u" session_tag = " + db_log_number(s->session) + u" AND" + kTemporary;
  std::vector<DB_LOGFILE_INFO> rows;
  int rc = db_log_query(inst, owner, condition, nullptr, false, true, &rows);
  if (rc == QO_TABLE_NOEXIST) return 0;
  if (rc != 0) return rc;
  bool session_done = false;
  for (const DB_LOGFILE_INFO& r : rows) purge_data(inst, owner, r, &session_done);
  if (!session_done && s->session_table && s->session_pool <= 0)
    db_log_run(inst, u"DROP TABLE " + db_log_session_table(inst, owner));
  if (rows.empty()) return 0;
  return db_log_run(inst, u"DELETE FROM " + db_log_catalogue(inst, owner) + u" WHERE" + condition);
}

// Shared rows whose data id no catalogue row holds.
int db_log_purge_orphan_data(DB_INSTANCE* inst, const Text& owner) {
  const Text shared = db_log_shared_table(inst, owner);
  return db_log_run(inst, u"DELETE FROM " + shared +
                              u" WHERE logfile_data_id IN (SELECT DISTINCT b.logfile_data_id FROM " + shared +
                              u" b EXCEPT SELECT DISTINCT a.logfile_data_id FROM " + db_log_catalogue(inst, owner) +
                              u" a)");
}

}  // namespace

int db_log_purge_logfiles(DB_INSTANCE* inst, bool at_end) {
  if (!inst->has_system_tables) return 0;
  const Text user = db_log_user(inst);
  return at_end ? purge_own(inst, user) : purge_dead(inst, user);
}

int db_log_clear_data(DB_INSTANCE* inst, const std::u16string& owner, DB_LOGFILE_INFO* log) {
  if (vyr::common::db_log_in_own_table(*log)) return db_log_empty_table(inst, *log);
  if (log->flags & DB_LOG_DELETE_BY_ID)
    return db_log_run(inst, u"DELETE FROM " + db_log_shared_table(inst, owner) + u" WHERE logfile_data_id = " +
                                db_log_number(log->data_id));
  // The old rows stay for the orphan purge; the log file takes a fresh data id.
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareAndExecute(inst, nullptr,
                                    u"SELECT NEXTVAL FOR " + owner + u".vyr_logfile_lid_gen FROM SYSIBM.SYSDUMMY1",
                                    vyr::odbc::kCursorAutonomous);
  int32_t id = 0;
  int null = 0;
  if (rc == 0) rc = cursor.getInt(1, &null, &id);
  if (rc != 0) return rc == QO_NO_PERMISSIONS ? QO_LOGS_NOT_ENABLED : rc;
  if ((rc = db_log_run(inst, u"UPDATE " + db_log_catalogue(inst, owner) + u" SET logfile_data_id = " +
                                 db_log_number(id) + u" WHERE logfile_id = " + db_log_number(log->logfile_id))))
    return rc;
  log->data_id = id;
  for (LogFileEntry* e : db_log_state(inst)->list)
    if (!e->closed && e->info.logfile_id == log->logfile_id) e->info.data_id = id;
  return 0;
}

int db_log_delete_by_name(DB_INSTANCE* inst, const VYRWCHAR* name) {
  if (!name || !*name) return QO_INVALID_PARAM_VALUE;
  if (db_log_is_open(inst, name)) return QO_LOG_OPEN;
  Db2LogName n;
  if (db_log_parse_name(inst, name, nullptr, &n) != 0) return QO_INVALID_PARAM_VALUE;
  if (!db_log_may_write(inst, n.owner)) return QO_LOGS_NOT_ENABLED;
  LogFileState* s = db_log_state(inst);
  for (LogFileEntry* e : s->list) {
    if (e->closed || !named(inst, *e, n)) continue;
    const DB_LOGFILE_INFO r = e->info;
    if (!vyr::common::db_log_in_own_table(r)) break;
    // Emptied while it still counts among the session table's log files.
    if (int rc = db_log_empty_table(inst, r)) return rc;
    e->closed = 1;
    e->opened = 0;
    if ((r.flags & DB_LOG_SESSION) && db_log_session_sharers(inst) > 0) return 0;
    if (r.pool_table <= 0 || s->hold_pool) return 0;
    if (int rc = give_back_pool(inst, r)) return rc;
    vyr::common::db_log_entry_unlink(s, e);
    return 0;
  }
  std::vector<DB_LOGFILE_INFO> rows;
  int rc = db_log_query(inst, n.owner, u"logfile_name = ?", &n.table, true, false, &rows);
  if (rc == QO_TABLE_NOEXIST || (rc == 0 && rows.empty())) return QO_LOG_NOEXIST;
  if (rc != 0) return rc;
  if ((rc = db_log_run(inst, u"DELETE FROM " + db_log_catalogue(inst, n.owner) + u" WHERE logfile_id = " +
                                 db_log_number(rows[0].logfile_id))))
    return rc;
  if (rows[0].flags & DB_LOG_DELETE_BY_ID)
    return db_log_run(inst, u"DELETE FROM " + db_log_shared_table(inst, n.owner) + u" WHERE logfile_data_id = " +
                                db_log_number(rows[0].data_id));
  return 0;
}

const vyr::common::LogFileExportPolicy& db_log_policy() {
  static const vyr::common::LogFileExportPolicy policy{
      [](DB_INSTANCE* inst) -> LogFileState** { return &inst->log_state; },
      db_log_session_tag,
      [](DB_INSTANCE* inst) -> const DB_SERVER_CONFIG* { return inst->server_config; },
      [](DB_INSTANCE* inst) {
        if (int rc = db_log_purge_logfiles(inst, false))
          MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error purging logfiles (%d).\n", rc);
      },
      db_log_user,
      vyr::common::log_store_of<Db2LogStore>,
      vyr::common::log_name_parses<Db2LogName, db_log_parse_name>,
      db_log_full_record,
      db_log_count_rows,
  };
  return policy;
}

namespace {

// For the log-file exports written once in common.
const vyr::common::LogFileRegistration kLogFiles(db_log_policy(), db_log_read_policy(), db_log_combine_policy());

}  // namespace

}  // namespace vyr::db2

using namespace vyr::db2;

extern "C" {

int DB_log_init(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  // The server's settings when it gave them, else those DB_instance_init kept.
  const int rc = vyr::common::db_log_export_init(inst, db_log_policy());
  if (rc == 0 && !inst->server_config && inst->log_state) {
    inst->log_state->max_standalone = inst->max_standalone_logs;
    inst->log_state->allow_session = inst->allow_session_logfile;
    inst->log_state->hold_pool = inst->hold_logpool_tables;
  }
  return rc;
}

// The pending ids of open writers are written, the connection's temporary log files
// purged, its own tables dropped and its pool tables given back. Never fails.
int DB_log_end(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  LogFileState* s = inst->log_state;
  if (!s) return 0;
  if (s->enabled && inst->has_system_tables) {
    Db2LogStore store(inst);
    for (LogFileEntry* e : s->list)
      if (e->opened && !e->closed && e->mode != 0) vyr::common::db_log_flush_entry(s, e, store);
    const Text user = db_log_user(inst);
    db_log_purge_logfiles(inst, true);
    if (s->max_standalone == 0 && s->allow_session == 0) db_log_purge_orphan_data(inst, user);
    bool session_done = false;
    for (LogFileEntry* e : s->list) {
      const DB_LOGFILE_INFO& r = e->info;
      if (r.pool_table <= 0 || !vyr::common::db_log_in_own_table(r)) continue;
      if (r.flags & DB_LOG_SESSION) {
        if (session_done) continue;
        session_done = true;
      }
      if (int p = db_log_pool_release_table(inst, r.pool_table))
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error release logfile pool table %d (%d).\n",
                         r.pool_table, p);
    }
    if (!session_done && s->session_table && s->session_pool > 0) db_log_pool_release_table(inst, s->session_pool);
  }
  delete s;
  inst->log_state = nullptr;
  return 0;
}

int DB_log_delete(DB_INSTANCE* inst, const VYRWCHAR* name) {
  return vyr::cli::db_log_delete(inst, name, db_log_calls());
}

int DB_log_create(DB_INSTANCE* inst, DB_LOGFILE_INFO* info) {
  Db2LogName n;
  // Named-column log files keep INTEGER values.
  if (int rc = vyr::cli::db_log_create_begin(inst, info, db_log_calls(), db_log_registration_table, false, &n))
    return rc;
  LogFileState* s = db_log_state(inst);

  const Text user = db_log_user(inst);
  int shared = 1;
  LogFileEntry* reused = nullptr;
  bool same = false;
  // The tables of the connection are named by the vyr id in effect.
  const int32_t id = inst->proxy_vyr_id ? inst->proxy_vyr_id : inst->vyr_id;
  if (int rc = vyr::cli::db_log_create_place(inst, info, n, id, nullptr, db_log_calls(), &shared, &reused, &same))
    return rc;
  vyr::cli::LogCreateFinish f;
  f.data_database = vyr::core::wstr(inst->database);
  f.pool_owner = kAdminSchema;
  f.pool_prefix = u"VYR_LOGPOOL_";
  f.shared_table = u"VYR_LOGFILE_DATA";
  f.kept_name = (n.database.empty() ? Text() : n.database + u".") + n.owner + u"." + n.table;
  f.ensure_shared = [&] { return db_log_ensure_owner_tables(inst); };
  f.rename_reused = [&] {
    const Text sql = u"UPDATE " + db_log_catalogue(inst, user) + u" SET logfile_name = ? WHERE logfile_id = ?";
    const int32_t pairs[] = {DB_CT_NSTRING, int32_t(kLogNameWidth), DB_CT_INTEGER, 4};
    vyr::odbc::CliCursor cursor;
    int rc = cursor.prepareParamsKind(inst, nullptr, sql, 2, pairs, false, vyr::odbc::kCursorAutonomous);
    if (rc == 0) rc = cursor.setWString(1, 0, n.table.c_str());
    if (rc == 0) rc = cursor.setInt(2, 0, info->logfile_id);
    int32_t rows = 0;
    if (rc == 0) rc = cursor.executeCount(&rows);
    if (rc == 0) rc = cursor.commit();
    if (rc != 0) {
      cursor.rollback();
      return rc == QO_OBJECT_EXISTS ? QO_LOG_EXISTS : rc;
    }
    return 0;
  };
  f.drop_kept = [&] { return drop_kept_entry(inst, n); };
  f.register_row = [&] { return db_log_register(inst, n.owner, n.table, info); };
  f.make_catalogue = [&] { return db_log_create_owner_tables(inst); };
  return vyr::cli::db_log_create_finish(inst, info, n, shared, reused, same, s, f);
}

// Only the persistence changes. A temporary log file in a table of its own that becomes
// persistent moves its ids into the owner's shared table under its catalogue row.
int DB_log_alter(DB_INSTANCE* inst, DB_LOGFILE_INFO* info) {
  Db2LogName n;
  DB_LOGFILE_INFO stored = {};
  bool unchanged = false;
  if (int rc = vyr::cli::db_log_alter_begin(inst, info, db_log_calls(), &n, &stored, &unchanged)) return rc;
  if (unchanged) return 0;
  LogFileState* s = db_log_state(inst);
  DB_LOGFILE_INFO next = stored;
  next.flags = (stored.flags & ~DB_LOG_PERSISTENT) | (info->flags & DB_LOG_PERSISTENT);
  const bool to_persistent = next.flags & DB_LOG_PERSISTENT;
  if (to_persistent && vyr::common::db_log_in_own_table(stored)) {
    if (int rc = db_log_ensure_owner_tables(inst)) return rc;
    next.flags &= ~vyr::common::kLogPlaceFlags;
    next.pool_table = 0;
    next.session_tag = 0;
    put(next.data_owner, DB_LOG_PART_LEN, n.owner);
    put(next.data_table, DB_LOG_PART_LEN, u"VYR_LOGFILE_DATA");
    if (!vyr::common::db_log_has_catalogue_row(stored))
      if (int rc = db_log_register(inst, n.owner, n.table, &next)) return rc;
    const Text insert = u"INSERT INTO " + db_log_shared_table(inst, n.owner) +
                        u" (logfile_data_id, vyr_row_id) SELECT " + db_log_number(next.data_id) +
                        u", vyr_row_id FROM " + db_log_data_table(inst, stored) +
                        db_log_key_condition(stored, u" WHERE ");
    int rc = db_log_run(inst, insert);
    if (rc == QO_TABLE_NOEXIST && (rc = db_log_create_owner_tables(inst)) == 0) rc = db_log_run(inst, insert);
    if (rc != 0) return rc;
    if (stored.flags & DB_LOG_SESSION) rc = db_log_empty_table(inst, stored);
    else if (stored.pool_table > 0) rc = give_back_pool(inst, stored);
    else rc = db_log_run(inst, u"DROP TABLE " + db_log_data_table(inst, stored));
    if (rc != 0) return rc;
    if (standalone(stored) && s->standalone_count > 0) --s->standalone_count;
  }
  next.session_tag = to_persistent ? 0 : s->session;
  const Text update = u"UPDATE " + db_log_catalogue(inst, n.owner) + u" SET flags = " + db_log_number(next.flags) +
                      u", session_tag = " + db_log_number(next.session_tag) + u" WHERE logfile_id = " +
                      db_log_number(next.logfile_id);
  int rc = db_log_run(inst, update);
  // A change not stored is no change: the owner's tables are made and the change tried again.
  if (rc == QO_TABLE_NOEXIST && (rc = db_log_create_owner_tables(inst)) == 0) rc = db_log_run(inst, update);
  if (rc != 0) return rc;
  for (LogFileEntry* e : s->list)
    if (!e->closed && e->info.logfile_id == stored.logfile_id) e->info = next;
  info->flags = next.flags;
  return 0;
}

}  // extern "C"
