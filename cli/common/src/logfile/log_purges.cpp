// Log files emptied, deleted and purged on a CLI back-end, and their end on a connection.
#include "vyr/cli/logfile/log_purges.h"

#include <memory>
#include <vector>

#include "vyr/common/decimal_text.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {
namespace {

using Text = std::u16string;
using vyr::common::LogFileEntry;
using vyr::common::LogFileState;

bool standalone(const DB_LOGFILE_INFO& r) { return (r.flags & DB_LOG_STANDALONE) && r.pool_table <= 0; }

// Only tables the log files make are dropped, whatever a catalogue row names.
bool own_log_table(const DB_LOGFILE_INFO& r, const LogFileCalls& calls) {
  const Text t = vyr::core::wstr(r.data_table);
  return t.rfind(calls.standalone_prefix, 0) == 0 || t.rfind(calls.session_prefix, 0) == 0;
}

bool named(DB_INSTANCE* inst, const LogFileEntry& e, const LogName& want, const LogFileCalls& calls) {
  LogName n;
  return calls.parse_name(inst, e.info.name, nullptr, &n) == 0 && calls.same_name(inst, n, want);
}

int session_sharers(DB_INSTANCE* inst, const LogFileCalls& calls) {
  return vyr::common::db_log_session_entries(*calls.state(inst));
}

VYR_ERRLOG* log_of(DB_INSTANCE* inst) { return ::common_state(inst)->log; }

// Each purge step stands alone: a failure is logged and the purge goes on.
void purge_step(DB_INSTANCE* inst, const Text& sql, const LogFileCalls& calls) {
  if (calls.run(inst, sql) != 0) MUB_print_vyrerr(log_of(inst), VYR_LOG_ERROR, "Error purging logfiles: %U\n", sql.c_str());
}

// What a purged catalogue row kept: its own table dropped (a session table once), its
// shared rows deleted when it asks for that.
void purge_data(DB_INSTANCE* inst, const Text& owner, const DB_LOGFILE_INFO& r, bool* session_done,
                const LogFileCalls& calls) {
  if (vyr::common::db_log_in_own_table(r)) {
    if (r.flags & DB_LOG_SESSION) {
      if (*session_done) return;
      *session_done = true;
    }
    if (r.pool_table <= 0 && own_log_table(r, calls))
      purge_step(inst, u"DROP TABLE " + calls.data_table(inst, r), calls);
    return;
  }
  if (r.flags & DB_LOG_DELETE_BY_ID)
    purge_step(inst,
               u"DELETE FROM " + calls.shared_table(inst, owner) + u" WHERE logfile_data_id = " +
                   vyr::common::db_decimal(r.data_id),
               calls);
}

}  // namespace

int db_log_empty_own_table(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, const LogFileCalls& calls) {
  const Text table = calls.data_table(inst, log);
  if ((log.flags & DB_LOG_SESSION) && session_sharers(inst, calls) > 1)
    return calls.run(inst,
                     u"DELETE FROM " + table + u" WHERE logfile_data_id = " + vyr::common::db_decimal(log.data_id));
  return calls.run(inst, u"DELETE FROM " + table);
}

int db_log_give_back_pool(DB_INSTANCE* inst, const DB_LOGFILE_INFO& r, const LogFileCalls& calls) {
  LogFileState* s = calls.state(inst);
  if (int rc = calls.pool_release(inst, r.pool_table)) return rc;
  if (r.flags & DB_LOG_SESSION) {
    s->session_table = 0;
    s->session_pool = 0;
  } else if (s->standalone_count > 0) {
    --s->standalone_count;
  }
  return 0;
}

int db_log_drop_kept_entry(DB_INSTANCE* inst, const LogName& want, const LogFileCalls& calls) {
  LogFileState* s = calls.state(inst);
  for (LogFileEntry* e : s->list) {
    if (!e->closed || !named(inst, *e, want, calls)) continue;
    const DB_LOGFILE_INFO r = e->info;
    const bool session = r.flags & DB_LOG_SESSION;
    const bool shared_session = session && session_sharers(inst, calls) > 0;
    int rc = 0;
    if (standalone(r)) {
      rc = calls.run(inst, u"DROP TABLE " + calls.data_table(inst, r));
      if (rc == 0 && s->standalone_count > 0) --s->standalone_count;
    } else if (session) {
      rc = shared_session ? calls.run(inst, u"DELETE FROM " + calls.data_table(inst, r) +
                                                u" WHERE logfile_data_id = " + vyr::common::db_decimal(r.data_id))
                          : calls.run(inst, u"DELETE FROM " + calls.data_table(inst, r));
    }
    if (rc == 0 && vyr::common::db_log_has_catalogue_row(r))
      rc = calls.run(inst, u"DELETE FROM " + calls.catalogue(inst, want.owner) + u" WHERE logfile_id = " +
                               vyr::common::db_decimal(r.logfile_id));
    if (rc != 0) return rc;
    if (r.pool_table > 0 && !shared_session)
      if ((rc = db_log_give_back_pool(inst, r, calls)) != 0) return rc;
    vyr::common::db_log_entry_unlink(s, e);
    return 0;
  }
  return 0;
}

int db_log_purge_gone(DB_INSTANCE* inst, const Text& owner, const LogFileCalls& calls) {
  const DB_INSTANCE_HOOKS& h = ::common_state(inst)->hooks;
  if (!h.pinfo_by_id_hook) return 0;
  std::vector<DB_LOGFILE_INFO> rows;
  int rc = calls.query(inst, owner, calls.temporary_condition, nullptr, false, true, &rows);
  if (rc == QO_TABLE_NOEXIST) return 0;
  if (rc != 0) return rc;
  bool session_done = false;
  for (const DB_LOGFILE_INFO& r : rows) {
    if (r.session_tag <= 0) continue;
    // Gone only when the server knows no such connection: a failed lookup is no answer.
    SM_PINFO* live = nullptr;
    const int32_t found = h.pinfo_by_id_hook(h.server_context, r.session_tag, &live);
    if (r.session_tag != calls.state(inst)->session && (found != QO_FAILURE || live)) continue;
    if (int d = calls.run(inst, u"DELETE FROM " + calls.catalogue(inst, owner) + u" WHERE logfile_id = " +
                                    vyr::common::db_decimal(r.logfile_id)))
      return d;
    purge_data(inst, owner, r, &session_done, calls);
  }
  return 0;
}

int db_log_purge_own(DB_INSTANCE* inst, const Text& owner, const LogFileCalls& calls) {
  LogFileState* s = calls.state(inst);
  const Text condition = u" session_tag = " + vyr::common::db_decimal(s->session) + u" AND" + calls.temporary_condition;
  std::vector<DB_LOGFILE_INFO> rows;
  int rc = calls.query(inst, owner, condition, nullptr, false, true, &rows);
  if (rc == QO_TABLE_NOEXIST) return 0;
  if (rc != 0) return rc;
  bool session_done = false;
  for (const DB_LOGFILE_INFO& r : rows) purge_data(inst, owner, r, &session_done, calls);
  if (!session_done && s->session_table && s->session_pool <= 0)
    calls.run(inst, u"DROP TABLE " + calls.session_table(inst, owner));
  if (rows.empty()) return 0;
  return calls.run(inst, u"DELETE FROM " + calls.catalogue(inst, owner) + u" WHERE" + condition);
}

int db_log_delete_named(DB_INSTANCE* inst, const VYRWCHAR* name, const LogFileCalls& calls) {
  if (!name || !*name) return QO_INVALID_PARAM_VALUE;
  if (calls.is_open(inst, name)) return QO_LOG_OPEN;
  LogName n;
  if (calls.parse_name(inst, name, nullptr, &n) != 0) return QO_INVALID_PARAM_VALUE;
  if (!calls.may_write(inst, n.owner)) return QO_LOGS_NOT_ENABLED;
  LogFileState* s = calls.state(inst);
  for (LogFileEntry* e : s->list) {
    if (e->closed || !named(inst, *e, n, calls)) continue;
    const DB_LOGFILE_INFO r = e->info;
    if (!vyr::common::db_log_in_own_table(r)) break;
    // Emptied while it still counts among the session table's log files.
    if (int rc = db_log_empty_own_table(inst, r, calls)) return rc;
    e->closed = 1;
    e->opened = 0;
    if ((r.flags & DB_LOG_SESSION) && session_sharers(inst, calls) > 0) return 0;
    if (r.pool_table <= 0 || s->hold_pool) return 0;
    if (int rc = db_log_give_back_pool(inst, r, calls)) return rc;
    vyr::common::db_log_entry_unlink(s, e);
    return 0;
  }
  std::vector<DB_LOGFILE_INFO> rows;
  int rc = calls.query(inst, n.owner, calls.name_condition, &n.table, true, false, &rows);
  if (rc == QO_TABLE_NOEXIST || (rc == 0 && rows.empty())) return QO_LOG_NOEXIST;
  if (rc != 0) return rc;
  if ((rc = calls.run(inst, u"DELETE FROM " + calls.catalogue(inst, n.owner) + u" WHERE logfile_id = " +
                                vyr::common::db_decimal(rows[0].logfile_id))))
    return rc;
  if (rows[0].flags & DB_LOG_DELETE_BY_ID)
    return calls.run(inst, u"DELETE FROM " + calls.shared_table(inst, n.owner) + u" WHERE logfile_data_id = " +
                               vyr::common::db_decimal(rows[0].data_id));
  return 0;
}

int db_log_copy_ids(DB_INSTANCE* inst, const DB_LOGFILE_INFO& source, const DB_LOGFILE_INFO& target,
                    const LogFileCalls& calls) {
  const bool keyed = vyr::common::db_log_has_data_id(target);
  return calls.run(
      inst, u"INSERT INTO " + calls.data_table(inst, target) +
                (keyed ? u" (logfile_data_id, vyr_row_id) SELECT " + vyr::common::db_decimal(target.data_id) + u","
                       : Text(u" (vyr_row_id) SELECT")) +
                u" vyr_row_id FROM " + calls.data_table(inst, source) +
                (vyr::common::db_log_has_data_id(source)
                     ? u" WHERE logfile_data_id = " + vyr::common::db_decimal(source.data_id)
                     : Text()));
}

void db_log_end_connection(DB_INSTANCE* inst, LogFileState** slot, bool purge,
                           int (*orphans)(DB_INSTANCE* inst, const Text& owner), const LogFileCalls& calls) {
  LogFileState* s = *slot;
  if (!s) return;
  if (s->enabled && purge) {
    const std::unique_ptr<vyr::common::LogFileStore> store = calls.make_store(inst);
    for (LogFileEntry* e : s->list)
      if (e->opened && !e->closed && e->mode != 0) vyr::common::db_log_flush_entry(s, e, *store);
    const Text user = calls.user(inst);
    db_log_purge_own(inst, user, calls);
    if (s->max_standalone == 0 && s->allow_session == 0) orphans(inst, user);
    bool session_done = false;
    for (LogFileEntry* e : s->list) {
      const DB_LOGFILE_INFO& r = e->info;
      if (r.pool_table <= 0 || !vyr::common::db_log_in_own_table(r)) continue;
      if (r.flags & DB_LOG_SESSION) {
        if (session_done) continue;
        session_done = true;
      }
      if (int p = calls.pool_release(inst, r.pool_table))
        MUB_print_vyrerr(log_of(inst), VYR_LOG_ERROR, "Error release logfile pool table %d (%d).\n", r.pool_table, p);
    }
    if (!session_done && s->session_table && s->session_pool > 0) calls.pool_release(inst, s->session_pool);
  }
  delete s;
  *slot = nullptr;
}

}  // namespace vyr::cli
