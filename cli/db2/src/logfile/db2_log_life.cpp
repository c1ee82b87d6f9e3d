// Life of a log file on DB2: the start and end of log files on a connection, creation,
// deletion, change of persistence, emptying, and the purges of what finished or dead
// connections left.
#include <algorithm>

#include "catalog/db2_names.h"
#include "connection/db2_instance.h"
#include "logfile/db2_log.h"
#include "vyr/backend_api.h"
#include "vyr/cli/logfile/log_create.h"
#include "vyr/cli/logfile/log_operations.h"
#include "vyr/cli/logfile/log_purges.h"
#include "vyr/cli/logfile/log_rows.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/server_config.h"

namespace vyr::db2 {
namespace {

using Text = std::u16string;

void put(VYRWCHAR* out, size_t capacity, const Text& text) { vyr::core::wcopy(out, capacity, text.c_str()); }

bool standalone(const DB_LOGFILE_INFO& r) { return (r.flags & DB_LOG_STANDALONE) && r.pool_table <= 0; }

int give_back_pool(DB_INSTANCE* inst, const DB_LOGFILE_INFO& r) {
  return vyr::cli::db_log_give_back_pool(inst, r, db_log_calls());
}

// Shared rows whose data id no catalogue row holds.
int purge_orphan_data(DB_INSTANCE* inst, const Text& owner) {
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
  return at_end ? vyr::cli::db_log_purge_own(inst, user, db_log_calls())
                : vyr::cli::db_log_purge_gone(inst, user, db_log_calls());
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
  return vyr::cli::db_log_delete_named(inst, name, db_log_calls());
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
  vyr::cli::db_log_end_connection(inst, &inst->log_state, inst->has_system_tables, purge_orphan_data, db_log_calls());
  return 0;
}

int DB_log_delete(DB_INSTANCE* inst, const VYRWCHAR* name) {
  return vyr::cli::db_log_delete(inst, name, db_log_calls());
}

int DB_log_create(DB_INSTANCE* inst, DB_LOGFILE_INFO* info) {
  static const vyr::cli::LogCreateForm form{
      db_log_registration_table,
      // The tables of the connection are named by the vyr id in effect.
      [](DB_INSTANCE* i) { return i->proxy_vyr_id ? i->proxy_vyr_id : i->vyr_id; },
      [](DB_INSTANCE* i) { return vyr::core::wstr(i->database); },
      kAdminSchema,
      u"VYR_LOGPOOL_",
      u"VYR_LOGFILE_DATA",
      u'.',
      int32_t(kLogNameWidth),
      db_log_ensure_owner_tables,
      db_log_create_owner_tables,
      db_log_register,
  };
  return vyr::cli::db_log_create_with(form, inst, info, db_log_calls());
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
