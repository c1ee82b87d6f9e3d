// Life of a log file on SQL Server: the start and end of log files on a connection,
// creation, deletion, change of persistence, emptying, and the purges of what finished
// or dead connections left.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "catalog/mss_dbms.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_exec.h"
#include "instance/mss_proxy.h"
#include "logfile/mss_log.h"
#include "vyr/cli/logfile/log_checks.h"
#include "vyr/cli/logfile/log_operations.h"
#include "vyr/backend_api.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/server_config.h"

namespace vyr::sqlserver {
namespace {

using Text = std::u16string;


// Releases the pool table and undoes its bookkeeping: a session log file clears session_table and
// session_pool, another one lowers standalone_count, which stops at zero. It reports no result, so
// code that must return a failed release, such as the session branch of drop_removed_entry, calls
// db_log_pool_release itself.
void give_back_pool(DB_INSTANCE* inst, const DB_LOGFILE_INFO& r) {
  LogFileState* s = db_log_state(inst);
  db_log_pool_release(inst, r.pool_table);
  if (r.flags & DB_LOG_SESSION) {
    s->session_table = 0;
    s->session_pool = 0;
  } else if (s->standalone_count > 0) {
    --s->standalone_count;
  }
}

// A log file of that owner and name deleted earlier whose table the connection kept:
// it goes before a catalogued log file of the name is made.
int drop_removed_entry(DB_INSTANCE* inst, const MssLogName& want) {
  LogFileState* s = db_log_state(inst);
  // Only entries already marked closed can match, and names are compared after parsing. The first
  // match ends the loop: the entry is unlinked right before the return, so the walk never goes on
  // over a changed list.
  for (LogFileEntry* e : s->list) {
    MssLogName n;
    if (!e->closed || db_log_parse_name(inst, e->info.name, nullptr, &n) != 0 || !db_log_same_name(inst, n, want))
      continue;
    const DB_LOGFILE_INFO r = e->info;
    const bool session = r.flags & DB_LOG_SESSION;
    // While other log files still use the session table, just the rows of this data id go, for
    // example "WHERE logfile_data_id = 57", and the table and the session fields stay. Without
    // sharers the whole table is emptied and, if it came from the pool, given back further down.
    const bool shared_session = session && db_log_session_sharers(inst, r) > 0;
    int rc = 0;
    // A standalone table with pool_table 0 does not belong to the pool, so it is dropped instead
    // of emptied. The count goes down only after the drop worked.
    if ((r.flags & DB_LOG_STANDALONE) && r.pool_table == 0) {
      rc = db_log_run(inst, u"DROP TABLE " + db_log_data_table(inst, r));
      if (rc == 0 && s->standalone_count > 0) --s->standalone_count;
    } else if (shared_session) {
      rc = db_log_run(inst, u"DELETE FROM " + db_log_data_table(inst, r) + u" WHERE logfile_data_id = " +
                                vyr::common::db_decimal(r.data_id));
    } else if (vyr::common::db_log_in_own_table(r)) {
      rc = db_log_empty_table(inst, r);
    }
    // The catalogue row goes after the data. If either statement fails, the function returns with
    // the entry still in the list, so the next creation under this name tries the cleanup again.
    if (rc == 0 && vyr::common::db_log_has_catalogue_row(r))
      rc = db_log_run(inst, u"DELETE FROM " + db_log_catalogue(inst, want.owner) + u" WHERE logfile_name = ?",
                      {want.table});
    if (rc != 0) return rc;
    if (r.pool_table > 0 && !shared_session) {
      if (session) {
        if ((rc = db_log_pool_release(inst, r.pool_table)) != 0) return rc;
        s->session_table = 0;
        s->session_pool = 0;
      } else {
        give_back_pool(inst, r);
      }
    }
    vyr::common::db_log_entry_unlink(s, e);
    return 0;
  }
  // Finding no kept entry is success: the name is free as far as this connection's list goes.
  return 0;
}

// Makes sure the log file catalogue exists, asking the DBMS once per connection state. The mark is
// set only after the catalogue was found or made, so a failed creation is tried again by the next
// call.
int ensure_catalogue(DB_INSTANCE* inst) {
  LogFileState* s = db_log_state(inst);
  if (s->catalogue_checked) return 0;
  if (!db_log_catalogue_exists(inst))
    if (int rc = db_log_create_catalogue(inst)) return rc;
  s->catalogue_checked = 1;
  return 0;
}

// Remembers an owner in whose catalogue this connection has temporary log files. The purge at the
// end visits just these owners, so one that is not noted here keeps its rows. Names equal under
// db_name_equal are stored once, which spares a second purge of the same catalogue.
void note_owner(DB_INSTANCE* inst, const Text& owner) {
  for (const Text& o : inst->log_owners)
    if (db_name_equal(inst, o.c_str(), owner.c_str())) return;
  inst->log_owners.push_back(owner);
}

// Only tables the log files make are dropped, whatever a catalogue row names.
bool own_log_table(const DB_LOGFILE_INFO& r) {
  // The names end up as text in a DROP TABLE statement, so each part is held to ASCII letters,
  // digits, underscore and #. An empty table name is refused, while an empty owner or database is
  // accepted as not given.
  const Text table = r.data_table;
  auto plain = [](const Text& t) {
    for (char16_t c : t)
      if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
            c == u'#'))
        return false;
    return !t.empty();
  };
  // The marker may stand anywhere in the name, so a leading # does no harm: "#VYR_session3" and
  // "VYR_logdata12" pass. "roads" fails for lack of a marker, and "VYR_logdata 12" fails because
  // of the space.
  const bool ours = table.find(u"VYR_logdata") != Text::npos || table.find(u"VYR_session") != Text::npos;
  return ours && plain(table) && (!r.data_owner[0] || plain(r.data_owner)) && (!r.data_db[0] || plain(r.data_db));
}

// Each purge step stands alone: a failure is logged and the purge goes on.
void purge_step(DB_INSTANCE* inst, const Text& sql) {
  if (db_log_run(inst, sql) != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error purging logfiles: %U\n", sql.c_str());
}

// What a purged catalogue row kept: its own table dropped, a pool table emptied, its
// shared rows deleted.
void purge_row(DB_INSTANCE* inst, const Text& owner, const DB_LOGFILE_INFO& r, bool* session_done) {
  if (vyr::common::db_log_in_own_table(r)) {
    const bool session = r.flags & DB_LOG_SESSION;
    if (session && *session_done) return;
    if (session) *session_done = true;
    if (r.pool_table > 0) purge_step(inst, u"DELETE FROM " + db_log_data_table(inst, r));
    else if (own_log_table(r)) purge_step(inst, u"DROP TABLE " + db_log_data_table(inst, r));
    return;
  }
  purge_step(inst, u"DELETE FROM " + db_log_shared_table(inst, owner) + u" WHERE logfile_data_id = " +
                       vyr::common::db_decimal(r.data_id));
}

// Purges one owner's catalogue in one of two ways. With at_end it takes the rows tagged with this
// connection's session; otherwise it looks for rows whose connection is gone. A missing catalogue
// means there is nothing to purge and counts as success.
int purge_owner(DB_INSTANCE* inst, const Text& owner, bool at_end) {
  LogFileState* s = db_log_state(inst);
  std::vector<DB_LOGFILE_INFO> rows;
  // Both forms take only rows whose lowest flag bit is clear. For session 53 the end form reads
  // "flags%2 = 0 AND session_tag = 53", and the same text is used again for the final DELETE, so
  // the rows read and the rows removed are chosen alike.
  const Text condition =
      at_end ? u"flags%2 = 0 AND session_tag = " + vyr::common::db_decimal(s->session) : Text(u"flags%2 = 0");
  int rc = db_log_query(inst, owner, condition, nullptr, false, true, &rows);
  if (rc == QO_TABLE_NOEXIST) return 0;
  if (rc != 0) return rc;
  bool session_done = false;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  const Text catalogue = db_log_catalogue(inst, owner);
  for (const DB_LOGFILE_INFO& r : rows) {
    if (!at_end) {
      // Rows of this connection are still in use, and a tag of zero or less names no connection to
      // ask about. The helper row that db_log_clear_data inserts has flags 0 and tag 0, so it
      // meets the query's condition but is passed over here. Without the hook nothing can be
      // decided and no row is touched.
      if (r.session_tag == s->session || r.session_tag <= 0 || !h.pinfo_by_id_hook) continue;
      // Gone only when the server knows no such connection: a failed lookup is no answer.
      SM_PINFO* live = nullptr;
      if (h.pinfo_by_id_hook(h.server_context, r.session_tag, &live) != QO_FAILURE || live) continue;
      // The catalogue row goes before its data. If this delete fails, the purge stops with the
      // data still in place and the row still there for a later purge to find.
      if (int d = db_log_run(
              inst, u"DELETE FROM " + catalogue + u" WHERE logfile_id = " + vyr::common::db_decimal(r.logfile_id)))
        return d;
      purge_row(inst, owner, r, &session_done);
      continue;
    }
    // This connection's own tables are dropped or given back from its list.
    if (!vyr::common::db_log_in_own_table(r) && (r.flags & DB_LOG_DELETE_BY_ID)) purge_row(inst, owner, r, &session_done);
  }
  // The rows go last, in one statement, because the loop above needs what they say about the data.
  if (at_end) return db_log_run(inst, u"DELETE FROM " + catalogue + u" WHERE " + condition);
  return 0;
}

// Deletes shared rows whose data id no catalogue row of this owner names. With ids 4 and 7 in the
// catalogue, rows stored under 5 go. Such rows are left by db_log_clear_data and
// db_log_delete_by_name, which set shared_rows_written so that callers know this scan is worth
// running.
void purge_orphans(DB_INSTANCE* inst, const Text& owner) {
  purge_step(inst, u"DELETE FROM " + db_log_shared_table(inst, owner) +
                       u" WHERE logfile_data_id NOT IN (SELECT logfile_data_id FROM " +
                       db_log_catalogue(inst, owner) + u")");
}

}  // namespace

// Without at_end only the catalogue of the current user is searched, for log files of connections
// that are gone. With at_end this connection's own temporary log files go, in the catalogues of
// all noted owners. On an instance that is not installed it does nothing.
int db_log_purge_logfiles(DB_INSTANCE* inst, bool at_end) {
  if (!inst->installed) return 0;
  if (!at_end) return purge_owner(inst, db_log_user(inst), false);
  // The owners in whose catalogues this connection made temporary log files hold the
  // rows with its tag; shared rows whose log file went are removed with them.
  int first = 0;
  // The loop runs over a copy, so it does not depend on the list in the instance staying
  // unchanged. A failing owner does not stop the others, and the first non-zero code is the one
  // returned: results 0, 5, 7 give 5.
  for (const Text& owner : std::vector<Text>(inst->log_owners)) {
    int rc = purge_owner(inst, owner, true);
    if (db_log_state(inst)->shared_rows_written) purge_orphans(inst, owner);
    if (first == 0) first = rc;
  }
  // With the list empty, a second purge at the end has no owner left to visit.
  inst->log_owners.clear();
  return first;
}

// Empties a log file in the cheapest way its place allows: a table of its own is emptied, shared
// rows are deleted when DB_LOG_DELETE_BY_ID is set, and otherwise the log file moves to a new data
// id. In that last case log->data_id changes, so a caller must use the updated record afterwards.
int db_log_clear_data(DB_INSTANCE* inst, const std::u16string& owner, DB_LOGFILE_INFO* log) {
  if (vyr::common::db_log_in_own_table(*log)) return db_log_empty_table(inst, *log);
  const Text shared = db_log_shared_table(inst, owner);
  if (log->flags & DB_LOG_DELETE_BY_ID)
    return db_log_run(inst,
                      u"DELETE FROM " + shared + u" WHERE logfile_data_id = " + vyr::common::db_decimal(log->data_id));
  // The old rows stay for the orphan purge; the log file gets a fresh data id from a
  // helper row of the catalogue.
  const Text catalogue = db_log_catalogue(inst, owner);
  const Text tag = vyr::common::db_decimal(db_log_state(inst)->session);
  // The insert names no logfile_id, so the table supplies one, which is then read back by the
  // helper's name. For session 53 a row named 53 is inserted; if it got logfile_id 812, the log
  // file's data id becomes 812 and the helper row is deleted. Rows under the old data id are then
  // no longer selected.
  int rc = db_log_run(inst, u"INSERT INTO " + catalogue +
                                u" (logfile_name, logfile_data_id, registration_id,      flags, session_tag) VALUES (N'" +
                                tag + u"', " + tag + u", 0, 0, 0)");
  int32_t id = 0;
  if (rc == 0) rc = db_fetch_int(inst, u"SELECT logfile_id FROM " + catalogue + u" where logfile_name = '" + tag + u"'", &id);
  if (rc == 0)
    rc = db_log_run(inst, u"UPDATE " + catalogue + u" SET logfile_data_id = " + vyr::common::db_decimal(id) +
                              u" WHERE logfile_id = " + vyr::common::db_decimal(log->logfile_id));
  if (rc == 0)
    rc = db_log_run(inst, u"DELETE FROM " + catalogue + u" WHERE logfile_id = " + vyr::common::db_decimal(id));
  // Memory follows only after all four statements worked. Open entries of the same log file must
  // take the new id too, or they would go on reading and writing under the old one. The mark makes
  // the purge at the end look for the rows left behind.
  if (rc == 0) {
    log->data_id = id;
    db_log_state(inst)->shared_rows_written = 1;
    for (LogFileEntry* e : db_log_state(inst)->list)
      if (!e->closed && e->info.logfile_id == log->logfile_id) e->info.data_id = id;
  }
  return rc;
}

// Deletes a log file that is not open. This connection's list is searched first, since a log file
// in a table of its own is finished there; anything else is looked up in the owner's catalogue.
// The name and the write right are checked before anything is changed.
int db_log_delete_by_name(DB_INSTANCE* inst, const VYRWCHAR* name) {
  if (!name || !*name) return QO_INVALID_PARAM_VALUE;
  if (db_log_is_open(inst, name)) return QO_LOG_OPEN;
  MssLogName n;
  if (db_log_parse_name(inst, name, nullptr, &n) != 0) return QO_INVALID_PARAM_VALUE;
  if (!db_log_may_write(inst, n.owner)) return QO_LOGS_NOT_ENABLED;
  LogFileState* s = db_log_state(inst);
  for (LogFileEntry* e : s->list) {
    MssLogName en;
    if (e->closed || db_log_parse_name(inst, e->info.name, nullptr, &en) != 0 || !db_log_same_name(inst, en, n))
      continue;
    const DB_LOGFILE_INFO r = e->info;
    // A listed log file that lives in the shared table leaves the loop here and is deleted through
    // its catalogue row below.
    if (!vyr::common::db_log_in_own_table(r)) break;
    // Emptied while it still counts among the session table's log files.
    if (int rc = db_log_empty_table(inst, r)) return rc;
    // The entry is marked closed, not unlinked, because its table may have to outlive the log
    // file: other log files share the session table, the table is not from the pool, or hold_pool
    // is set. In these cases the entry stays listed, and drop_removed_entry or DB_log_end deals
    // with the table later.
    e->closed = 1;
    e->opened = 0;
    if ((r.flags & DB_LOG_SESSION) && db_log_session_sharers(inst, r) > 0) return 0;
    if (r.pool_table == 0 || s->hold_pool) return 0;
    if (int rc = db_log_pool_release(inst, r.pool_table)) return rc;
    if (r.flags & DB_LOG_SESSION) {
      s->session_table = 0;
      s->session_pool = 0;
    } else if (s->standalone_count > 0) {
      --s->standalone_count;
    }
    vyr::common::db_log_entry_unlink(s, e);
    return 0;
  }
  std::vector<DB_LOGFILE_INFO> rows;
  int rc = db_log_query(inst, n.owner, u"logfile_name = ?", &n.table, true, false, &rows);
  // A missing catalogue and a missing row give the caller the same answer, QO_LOG_NOEXIST.
  if (rc == QO_TABLE_NOEXIST) return QO_LOG_NOEXIST;
  if (rc != 0) return rc;
  if (rows.empty()) return QO_LOG_NOEXIST;
  // The catalogue row goes first, so the log file can no longer be found by name even if deleting
  // its shared rows fails. Without DB_LOG_DELETE_BY_ID those rows stay, and the mark set below
  // leaves them to purge_orphans.
  if ((rc = db_log_run(inst, u"DELETE FROM " + db_log_catalogue(inst, n.owner) + u" WHERE logfile_name = ?", {n.table})))
    return rc;
  if (rows[0].flags & DB_LOG_DELETE_BY_ID)
    return db_log_run(inst, u"DELETE FROM " + db_log_shared_table(inst, n.owner) + u" WHERE logfile_data_id = " +
                                vyr::common::db_decimal(rows[0].data_id));
  s->shared_rows_written = 1;
  return 0;
}

const vyr::common::LogFileExportPolicy& db_log_policy() {
  // A function-local static is built on the first call, so kLogFiles can use it while static
  // objects are still being set up. The entries are matched by position and must keep the order of
  // the policy's fields.
  static const vyr::common::LogFileExportPolicy policy{
      [](DB_INSTANCE* inst) -> LogFileState** { return &inst->log_state; },
      db_log_session_tag,
      [](DB_INSTANCE* inst) -> const DB_SERVER_CONFIG* { return inst->server_config; },
      // Only the server can tell which connections are gone.
      [](DB_INSTANCE* inst) {
        if (!inst->common.hooks.pinfo_by_id_hook) return;
        int rc = db_log_purge_logfiles(inst, false);
        // The failure is only logged, as this callback has no result to hand back.
        if (rc != 0) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error purging logfiles (%d).\n", rc);
      },
      db_log_user,
      vyr::common::log_store_of<MssLogStore>,
      vyr::common::log_name_parses<MssLogName, db_log_parse_name>,
      db_log_full_record,
      db_log_count_rows,
  };
  return policy;
}

namespace {

// For the log-file exports written once in common.
const vyr::common::LogFileRegistration kLogFiles(db_log_policy(), db_log_read_policy(), db_log_combine_policy());

}  // namespace

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_log_init(DB_INSTANCE* inst) {
  const int rc = vyr::common::db_log_export_init(inst, db_log_policy());
  // The pointer is set only after the common start succeeded, and the test of inst keeps a null
  // instance from being written through.
  if (rc == 0 && inst) inst->log_data_table = &db_log_data_table;
  return rc;
}

// Ends what the connection's proxy users hold, then its log files: the pending ids of
// open writers are written, its temporary log files purged, its own tables dropped and
// its pool tables given back.
int DB_log_end(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  LogFileState* s = inst->log_state;
  if (s && s->enabled) {
    // Pending ids are written first because the steps below remove the tables and finally the
    // entries that hold them. Entries with mode 0 are passed over; db_log_add_ids_by_query refuses
    // to write to those as well.
    MssLogStore store(inst);
    for (LogFileEntry* e : s->list)
      if (e->opened && !e->closed && e->mode != 0) vyr::common::db_log_flush_entry(s, e, store);
  }
  // A proxy user's log files are purged while the connection still acts as that user.
  if (s && s->enabled && inst->proxy_session_id >= 0 && inst->installed) {
    // The user is read before the proxy sessions are removed. Owners equal to it are purged now
    // and taken off the list; the rest wait in log_owners for the general purge, so no owner is
    // purged twice.
    const Text proxy = db_log_user(inst);
    std::vector<Text> rest;
    for (const Text& owner : inst->log_owners)
      if (db_name_equal(inst, owner.c_str(), proxy.c_str())) {
        purge_owner(inst, owner, true);
        if (s->shared_rows_written) purge_orphans(inst, owner);
      } else {
        rest.push_back(owner);
      }
    inst->log_owners = rest;
  }
  int rc = db_proxy_sessions_remove(inst);
  if (!s) return rc;
  if (s->enabled) {
    const Text user = db_log_user(inst);
    // This has to be found out before db_log_purge_logfiles, which clears log_owners. That purge
    // removes orphans only for noted owners, so a user who made just persistent log files needs
    // the extra call.
    bool user_purged = false;
    for (const Text& owner : inst->log_owners)
      if (db_name_equal(inst, owner.c_str(), user.c_str())) user_purged = true;
    db_log_purge_logfiles(inst, true);
    if (s->shared_rows_written && !user_purged) purge_orphans(inst, user);
    // Each session table (one per user the connection acted as) is handled once.
    std::vector<Text> sessions_done;
    for (LogFileEntry* e : s->list) {
      const DB_LOGFILE_INFO& r = e->info;
      if (!vyr::common::db_log_in_own_table(r)) continue;
      if (r.flags & DB_LOG_SESSION) {
        // Several entries can name the same session table. The full table name serves as the key,
        // so the table is dropped or released for the first of them and the others are skipped.
        const Text table = db_log_data_table(inst, r);
        if (std::find(sessions_done.begin(), sessions_done.end(), table) != sessions_done.end()) continue;
        sessions_done.push_back(table);
      }
      if (r.pool_table > 0) {
        if (int p = db_log_pool_release(inst, r.pool_table))
          MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error release logfile pool table %d (%d).\n",
                           r.pool_table, p);
      } else if (!(r.flags & DB_LOG_WHOLE_NAME)) {
        // Tables marked DB_LOG_WHOLE_NAME are neither released nor dropped here.
        db_log_run(inst, u"DROP TABLE " + db_log_data_table(inst, r));
      }
    }
    // A session pool table that no log file holds any more is given back too.
    db_log_use_session_of_user(inst);
    for (const DB_INSTANCE::MSS_LOG_SESSION& kept : inst->log_sessions) {
      // Names already in sessions_done were released in the loop above and must not be released
      // again. The comparison relies on db_make_logpool_table_name writing a name just as
      // db_log_data_table does.
      if (!kept.table || kept.pool <= 0) continue;
      const Text table = db_make_logpool_table_name(inst, kept.pool);
      if (std::find(sessions_done.begin(), sessions_done.end(), table) == sessions_done.end())
        db_log_pool_release(inst, kept.pool);
    }
  }
  delete s;
  // With the pointer cleared, a second call finds no state and returns right after the proxy step.
  inst->log_state = nullptr;
  inst->log_owners.clear();
  inst->log_sessions.clear();
  inst->log_session_user.clear();
  return 0;
}

int DB_log_delete(DB_INSTANCE* inst, const VYRWCHAR* name) {
  return vyr::cli::db_log_delete(inst, name, db_log_calls());
}

int DB_log_create(DB_INSTANCE* inst, DB_LOGFILE_INFO* info) {
  MssLogName n;
  // The test of inst guards only the row id type lookup; a null instance still goes on to
  // db_log_create_begin. On success n holds the parsed name that the later steps use.
  if (int rc = vyr::cli::db_log_create_begin(inst, info, db_log_calls(), db_log_registration_table,
                                             inst && db_log_rowid_type(inst) == u"BIGINT", &n))
    return rc;
  LogFileState* s = db_log_state(inst);
  const bool persistent = info->flags & DB_LOG_PERSISTENT;

  const Text user = db_log_user(inst);
  int shared = 1;
  LogFileEntry* reused = nullptr;
  bool same = false;
  if (int rc = vyr::cli::db_log_create_place(inst, info, n, db_get_current_vyr_id(inst), db_log_use_session_of_user,
                                             db_log_calls(), &shared, &reused, &same))
    return rc;
  // Collects what differs on SQL Server for the common last step of creation. The callbacks
  // capture this function's locals by reference, so f must not be kept beyond this call.
  vyr::cli::LogCreateFinish f;
  f.data_database = inst->admin_database;
  f.pool_owner = inst->admin_schema[0] ? Text(inst->admin_schema) : Text(u"vyr");
  f.pool_prefix = u"VYR_logpool_";
  f.shared_table = u"VYR_logfile_data";
  // The kept name always has three parts: database gis, owner ann and table roads give
  // "gis.ann.roads".
  f.kept_name = n.database + u"." + n.owner + u"." + n.table;
  f.ensure_shared = [&] { return ensure_catalogue(inst); };
  // A reused log file keeps its logfile_id and gets a new name in the catalogue of the acting
  // user, whereas register_row works in the catalogue of n.owner.
  f.rename_reused = [&] {
    return db_log_run(inst,
                      u"UPDATE " + db_log_catalogue(inst, user) +
                          u" SET logfile_name = ? WHERE logfile_id = " + vyr::common::db_decimal(info->logfile_id),
                      {n.table});
  };
  f.drop_kept = [&] { return drop_removed_entry(inst, n); };
  f.register_row = [&] { return db_log_register(inst, n.owner, n.table, info); };
  f.make_catalogue = [&] { return db_log_create_catalogue(inst); };
  f.registered = [&](int rc) {
    // Both signs of a name already taken come back as the one code QO_LOG_EXISTS. The owner of a
    // temporary log file is noted only after success, so that the purge at the end finds its row.
    if (rc == QO_OBJECT_EXISTS || inst->common.xerr.dbms_code == 2627) rc = QO_LOG_EXISTS;
    if (rc == 0 && !persistent) note_owner(inst, n.owner);
    return rc;
  };
  return vyr::cli::db_log_create_finish(inst, info, n, shared, reused, same, s, f);
}

// Only the persistence changes. A temporary log file in a table of its own that becomes
// persistent is registered first and its ids copied under the id it is registered with.
int DB_log_alter(DB_INSTANCE* inst, DB_LOGFILE_INFO* info) {
  MssLogName n;
  DB_LOGFILE_INFO stored = {};
  bool unchanged = false;
  if (int rc = vyr::cli::db_log_alter_begin(inst, info, db_log_calls(), &n, &stored, &unchanged)) return rc;
  if (unchanged) return 0;
  LogFileState* s = db_log_state(inst);
  DB_LOGFILE_INFO next = stored;
  // Only the persistence bit is taken from the caller's record; the other flags stay as stored.
  next.flags = (stored.flags & ~DB_LOG_PERSISTENT) | (info->flags & DB_LOG_PERSISTENT);
  const bool to_persistent = next.flags & DB_LOG_PERSISTENT;
  if (to_persistent && vyr::common::db_log_in_own_table(stored)) {
    // The catalogue must exist before a row can be updated or registered in it. Then next is
    // changed to describe the shared table: no place flags, no pool table and no session tag.
    if (int rc = ensure_catalogue(inst)) return rc;
    next.flags &= ~vyr::common::kLogPlaceFlags;
    next.pool_table = 0;
    next.session_tag = 0;
    db_log_put(next.data_owner, DB_LOG_PART_LEN, n.owner);
    db_log_put(next.data_table, DB_LOG_PART_LEN, u"VYR_logfile_data");
    // A log file that already has a row keeps its ids and only has its place rewritten. One
    // without a row is registered, and next then supplies the data id used for the copy.
    if (vyr::common::db_log_has_catalogue_row(stored)) {
      if (int rc = db_log_run(inst, u"UPDATE " + db_log_catalogue(inst, n.owner) +
                                        u" SET session_tag = 0, logfile_data_owner = ?, logfile_data_table = ? WHERE "
                                        u"logfile_id = " + vyr::common::db_decimal(stored.logfile_id),
                              {n.owner, u"VYR_logfile_data"}))
        return rc;
    } else if (int rc = db_log_register(inst, n.owner, n.table, &next)) {
      return rc;
    }
    // The ids are copied before the old table is touched, so a failed copy leaves them where they
    // were. With data id 31 each row id is inserted as the pair 31 and that id.
    int rc = db_log_run(inst, u"INSERT INTO " + db_log_shared_table(inst, n.owner) +
                                  u" (logfile_data_id, vyr_row_id) SELECT " + vyr::common::db_decimal(next.data_id) +
                                  u", vyr_row_id FROM " + db_log_data_table(inst, stored) +
                                  db_log_key_condition(stored, u" WHERE "));
    if (rc != 0) return rc;
    // A session table may serve other log files, so it is not dropped. A pool table goes back to
    // the pool, and any other table is dropped.
    if (stored.flags & DB_LOG_SESSION) rc = db_log_empty_table(inst, stored);
    else if (stored.pool_table > 0) rc = db_log_pool_release(inst, stored.pool_table);
    else rc = db_log_run(inst, u"DROP TABLE " + db_log_data_table(inst, stored));
    if (rc != 0) return rc;
    if ((stored.flags & DB_LOG_STANDALONE) && s->standalone_count > 0) --s->standalone_count;
  }
  // Tag 0 keeps a persistent log file out of the purges; a temporary one needs this session's tag
  // to be found by the purge at the end.
  next.session_tag = to_persistent ? 0 : s->session;
  int rc = db_log_run(inst, u"UPDATE " + db_log_catalogue(inst, n.owner) + u" SET flags = " +
                                vyr::common::db_decimal(next.flags) + u", session_tag = " +
                                vyr::common::db_decimal(next.session_tag) + u" WHERE logfile_id = " +
                                vyr::common::db_decimal(next.logfile_id));
  // A missing catalogue is accepted, since there is then no row to change and the entries in
  // memory are still updated.
  if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
  if (!to_persistent) note_owner(inst, n.owner);
  db_log_put(next.name, DB_LOG_NAME_LEN, n.database + u"." + n.owner + u"." + n.table);
  // Entries are looked up by the stored id, because next may carry another one after a new
  // registration.
  vyr::common::db_log_entries_altered(s, stored.logfile_id, next, info);
  return 0;
}

}  // extern "C"
