// Log-file operations on whole log files: delete, lookups by owner and table, copy,
// combine (the common body over Oracle's statements), removing duplicates, and the
// grants that let another user read an owner's log files.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "catalog/ora_dbms_names.h"
#include "catalog/ora_names.h"
#include "logfile/ora_log.h"
#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/logfile.h"
#include "vyr/common/log_file_delete.h"
#include "vyr/common/log_file_exports.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

bool log_names_match(DB_INSTANCE* inst, const DB_LOGFILE_INFO& info, const OraLogName& want) {
  OraLogName n;
  return db_log_parse_name(inst, info.name, nullptr, &n) == 0 &&
         db_wstr_casecmp(inst, n.owner.c_str(), want.owner.c_str()) == 0 &&
         db_wstr_casecmp(inst, n.name.c_str(), want.name.c_str()) == 0;
}

int log_change_end(DB_INSTANCE* inst, OraCursor& c) { return db_trans_in_user_trans(inst) ? 0 : c.commit(); }

// The records in a block the caller frees with free().
int log_records_out(const std::vector<DB_LOGFILE_INFO>& rows, DB_LOGFILE_INFO** out, int32_t* count) {
  *out = nullptr;
  *count = 0;
  if (rows.empty()) return 0;
  *out = static_cast<DB_LOGFILE_INFO*>(std::malloc(rows.size() * sizeof(DB_LOGFILE_INFO)));
  if (!*out) return QO_OUT_OF_MEMORY;
  std::memcpy(*out, rows.data(), rows.size() * sizeof(DB_LOGFILE_INFO));
  *count = int32_t(rows.size());
  return 0;
}

// Open entries (not deleted) that match and are not listed yet.
void log_add_open(DB_INSTANCE* inst, const std::function<bool(const DB_LOGFILE_INFO&)>& match,
                  std::vector<DB_LOGFILE_INFO>* rows) {
  vyr::common::db_log_add_open_entries(*db_log_state(inst), match, rows);
}

int S_delete_logfile_data_table_by_id(DB_INSTANCE* inst, const std::u16string& table, int32_t data_id) {
  OraCursor c;
  int rc = c.prepare(inst, nullptr, u"DELETE FROM " + table + u" WHERE logfile_data_id = :data_id");
  if (rc == 0) rc = c.setInt(1, 0, data_id);
  if (rc == 0) rc = c.execute();
  if (rc != 0) return db_log_map_ora(c.lastError().native);
  return log_change_end(inst, c);
}

}  // namespace

int db_log_is_open(DB_INSTANCE* inst, const VYRWCHAR* name) {
  LogFileState* s = db_log_state(inst);
  OraLogName want;
  if (!s || !s->enabled || db_log_parse_name(inst, name, nullptr, &want) != 0) return 0;
  for (const LogFileEntry* e : s->list)
    if (e->opened && !e->closed && log_names_match(inst, e->info, want)) return 1;
  return 0;
}

int db_log_copy_rows(DB_INSTANCE* inst, const DB_LOGFILE_INFO& source, const DB_LOGFILE_INFO& target) {
  const bool to_id = !db_log_without_data_id(target), from_id = !db_log_without_data_id(source);
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"INSERT INTO " + db_make_logfile_data_table_name(inst, target) + u" (" + (to_id ? u"logfile_data_id, " : u"") +
                         u"vyr_row_id) SELECT DISTINCT " + (to_id ? u":lf_to_id, " : u"") + u"vyr_row_id FROM " +
                         db_make_logfile_data_table_name(inst, source) + (from_id ? u" WHERE logfile_data_id = :lf_from_id" : u""));
  int pos = 1;
  if (rc == 0 && to_id) rc = c.setInt(pos++, 0, target.data_id);
  if (rc == 0 && from_id) rc = c.setInt(pos++, 0, source.data_id);
  if (rc == 0) rc = c.execute();
  if (rc != 0 && rc != QO_NO_MORE_ROWS) return db_log_map_ora(c.lastError().native);
  return log_change_end(inst, c);
}

int db_log_run(DB_INSTANCE* inst, const std::u16string& sql) {
  const int32_t ora = db_execute_immediate(inst, sql.c_str(), 0, db_log_exec_kind(inst));
  return ora == 0 || ora == 1403 ? 0 : db_log_map_ora(ora);
}

int db_log_empty_own_table(DB_INSTANCE* inst, const DB_LOGFILE_INFO& info) {
  const std::u16string table = db_make_logfile_data_table_name(inst, info);
  if (info.pool_table > 0) return db_log_pool_truncate(inst, table);
  return db_log_truncate_table(inst, table);
}

namespace {

// A pool table goes back, and the connection forgets it held the session table or one
// more standalone table.
void log_entry_give_back(DB_INSTANCE* inst, LogFileState* s, const DB_LOGFILE_INFO& info) {
  if (info.pool_table > 0)
    if (int rc = db_log_pool_release_id(inst, info.pool_table))
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error release logfile pool table %d (%d).\n",
                       info.pool_table, rc);
  if (info.flags & DB_LOG_SESSION) {
    s->session_table = 0;
    s->session_pool = 0;
  } else if (s->standalone_count > 0) {
    --s->standalone_count;
  }
}

// A log file with a table of its own is deleted by emptying that table (by its data id
// while another log file uses the session table) and keeping the entry for the next
// temporary log file of the connection, catalogue row and all; its pool table goes back
// at once without HOLDLOGPOOLTABLES. A session table another log file uses stays.
int log_delete_own_entry(DB_INSTANCE* inst, LogFileState* s, LogFileEntry* e) {
  e->closed = 1;
  e->opened = 0;
  const DB_LOGFILE_INFO& info = e->info;
  const bool session = (info.flags & DB_LOG_SESSION) != 0;
  const bool shared_session = session && vyr::common::db_log_session_entries(*s) > 0;
  const int rc = shared_session
                     ? S_delete_logfile_data_table_by_id(inst, db_make_logfile_data_table_name(inst, info), info.data_id)
                     : db_log_empty_own_table(inst, info);
  if (rc != 0) {
    e->closed = 0;
    return rc;
  }
  if (shared_session) return 0;
  if (info.pool_table > 0 && !s->hold_pool) {
    log_entry_give_back(inst, s, info);
    vyr::common::db_log_entry_unlink(s, e);
  }
  return 0;
}

}  // namespace

void db_log_drop_deleted_entry(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& bare) {
  LogFileState* s = db_log_state(inst);
  OraLogName want;
  want.owner = owner;
  want.name = bare;
  for (LogFileEntry* e : std::vector<LogFileEntry*>(s->list)) {
    if (!e->closed || !log_names_match(inst, e->info, want)) continue;
    const DB_LOGFILE_INFO info = e->info;
    const bool session = (info.flags & DB_LOG_SESSION) != 0;
    const bool shared_session = session && vyr::common::db_log_session_entries(*s) > 0;
    // Each step on its own: one failure leaves the others to do.
    int rc = 0;
    if (db_log_without_data_id(info)) {
      rc = db_log_map_ora(db_execute_immediate(inst, (u"DROP TABLE " + db_make_logfile_data_table_name(inst, info)).c_str(),
                                               0, kExecEndsTransaction));
      if ((rc == 0 || rc == QO_TABLE_NOEXIST) && s->standalone_count > 0) --s->standalone_count;
    } else if (shared_session) {
      rc = S_delete_logfile_data_table_by_id(inst, db_make_logfile_data_table_name(inst, info), info.data_id);
    } else if (session) {
      rc = db_log_empty_own_table(inst, info);
    }
    if (rc != 0 && rc != QO_TABLE_NOEXIST)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error purging logfiles: %d\n", rc);
    if (vyr::common::db_log_has_catalogue_row(info)) {
      rc = S_cached_delete_logfile(inst, owner, bare);
      if (rc != 0 && rc != QO_LOG_NOEXIST && rc != QO_TABLE_NOEXIST)
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error purging logfiles: %d\n", rc);
    }
    if (info.pool_table > 0 && !shared_session) log_entry_give_back(inst, s, info);
    vyr::common::db_log_entry_unlink(s, e);
  }
}

int db_log_purge_logfiles(DB_INSTANCE* inst) {
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.registration_by_id_hook) return 0;
  LogFileState* s = db_log_state(inst);
  const std::u16string owner = db_log_current_user(inst);
  std::vector<DB_LOGFILE_INFO> rows;
  {
    OraCursor c;
    int rc = c.prepare(inst, nullptr,
                       u"SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, "
                       u"column_name,logfile_data_db, logfile_data_owner, logfile_data_table FROM " +
                           db_log_catalogue(owner) + u" WHERE  MOD(flags,2) = 0 ");
    if (rc == 0) rc = c.execute();
    // No catalogue: nothing to purge.
    if (rc != 0 && rc != QO_NO_MORE_ROWS) return c.lastError().native == 942 ? 0 : db_log_map_ora(c.lastError().native);
    for (; rc == 0; rc = c.fetch()) {
      DB_LOGFILE_INFO r = db_log_catalogue_row(c, owner);
      int ind = 0;
      c.getWString(9, &ind, r.data_owner, DB_LOG_PART_LEN);
      c.getWString(10, &ind, r.data_table, DB_LOG_PART_LEN);
      rows.push_back(r);
    }
  }
  std::vector<std::u16string> dropped;
  for (const DB_LOGFILE_INFO& r : rows) {
    // This connection's, or one the server knows to be gone: a failed lookup is no
    // answer, so a live connection keeps its log files.
    bool gone = r.session_tag == s->session;
    if (!gone && r.session_tag > 0 && h.pinfo_by_id_hook) {
      SM_PINFO* live = nullptr;
      gone = h.pinfo_by_id_hook(h.server_context, r.session_tag, &live) == QO_FAILURE && !live;
    }
    if (!gone) continue;
    int rc = S_delete_logfiles_table_by_id(inst, owner, r.logfile_id);
    if (rc != 0 && rc != QO_LOG_NOEXIST) return rc;
    const std::u16string table = db_make_logfile_data_table_name(inst, r);
    rc = 0;
    if (r.pool_table > 0) {
      rc = db_log_pool_truncate(inst, table);
    } else if (vyr::common::db_log_in_own_table(r)) {
      // A session table holds every log file of its session: dropped once.
      if (std::find(dropped.begin(), dropped.end(), table) != dropped.end()) continue;
      dropped.push_back(table);
      rc = db_log_map_ora(db_execute_immediate(inst, (u"DROP TABLE " + table).c_str(), 0, kExecEndsTransaction));
      if (rc == QO_TABLE_NOEXIST) rc = 0;
    } else if (r.flags & DB_LOG_DELETE_BY_ID) {
      rc = S_delete_log_data_by_id(inst, owner, r.data_id);
    }
    if (rc != 0) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error purging logfiles: %U\n", r.name);
  }
  return 0;
}

int db_log_delete_by_name(DB_INSTANCE* inst, const VYRWCHAR* name) {
  if (int rc = vyr::common::db_log_delete_check(inst, db_log_export_policy(), db_log_combine_policy(), name)) return rc;
  OraLogName n;
  db_log_parse_name(inst, name, nullptr, &n);
  LogFileState* s = db_log_state(inst);
  LogFileEntry* entry = nullptr;
  for (LogFileEntry* e : s->list)
    if (!entry && !e->closed && log_names_match(inst, e->info, n)) entry = e;
  if (entry && vyr::common::db_log_in_own_table(entry->info)) return log_delete_own_entry(inst, s, entry);
  if (entry) {
    DB_LOGFILE_INFO info = entry->info;
    int rc = 0;
    const bool own_table = db_log_without_data_id(info);
    if (own_table) {
      // A standalone table of its own goes with its log file.
      rc = db_log_map_ora(db_execute_immediate(inst, (u"DROP TABLE " + db_make_logfile_data_table_name(inst, info)).c_str(), 0,
                                               kExecEndsTransaction));
      if (rc == QO_TABLE_NOEXIST) rc = 0;
      if (rc == 0 && s->standalone_count > 0) --s->standalone_count;
    } else if (vyr::common::db_log_in_own_table(info) || info.pool_table > 0) {
      rc = S_delete_logfile_data_table_by_id(inst, db_make_logfile_data_table_name(inst, info), info.data_id);
    }
    if (rc != 0) return rc;
    if (vyr::common::db_log_has_catalogue_row(info)) {
      rc = S_delete_logfiles_table_by_id(inst, n.owner, info.logfile_id);
      if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
    }
    if (info.pool_table > 0 && (info.flags & DB_LOG_STANDALONE)) {
      if (!s->hold_pool) db_log_pool_release_id(inst, info.pool_table);
      if (s->standalone_count > 0) --s->standalone_count;
    }
    vyr::common::db_log_entry_unlink(s, entry);
    return 0;
  }
  std::vector<DB_LOGFILE_INFO> rows;
  int rc = S_cached_query_logfile(inst, n.owner, n.name, &rows);
  if (rc == QO_TABLE_NOEXIST || (rc == 0 && rows.empty())) return QO_LOG_NOEXIST;
  if (rc != 0) return rc;
  if ((rc = S_cached_delete_logfile(inst, n.owner, n.name))) return rc;
  // Other rows of a shared table are left for the purge.
  if (rows[0].flags & DB_LOG_DELETE_BY_ID) return S_delete_log_data_by_id(inst, n.owner, rows[0].data_id);
  return 0;
}

}  // namespace vyr::ora

using namespace vyr::ora;

namespace {

const vyr::common::LogFileCombinePolicy kLogCombine{
    [](DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b) {
      OraLogName x, y;
      return db_log_parse_name(inst, a, nullptr, &x) == 0 && db_log_parse_name(inst, b, nullptr, &y) == 0 &&
             db_wstr_casecmp(inst, x.owner.c_str(), y.owner.c_str()) == 0 &&
             db_wstr_casecmp(inst, x.name.c_str(), y.name.c_str()) == 0;
    },
    [](DB_INSTANCE* inst, const VYRWCHAR* name) {
      OraLogName n;
      return db_log_parse_name(inst, name, nullptr, &n) == 0 && db_log_may_write(inst, n.owner);
    },
    db_log_is_open,
    [](DB_INSTANCE* inst, const VYRWCHAR* result) {
      OraLogName n;
      db_log_parse_name(inst, result, nullptr, &n);
      return n.owner + u"." + n.name;
    },
    db_make_logfile_data_table_name,
    db_log_run,
    [](DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, int64_t* count) { return DB_log_count(inst, &log, count); },
    [](DB_INSTANCE* inst, const VYRWCHAR*, DB_LOGFILE_INFO* log) { return db_log_clear_data(inst, log); },
    db_log_copy_rows,
    db_log_delete_by_name,
};

int log_begin(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  LogFileState* s = db_log_state(inst);
  return s && s->enabled ? 0 : QO_LOGS_NOT_ENABLED;
}

// Grants or revokes SELECT on the owner's catalogue, shared data table and sequence.
int log_access(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* user, bool grant) {
  if (int rc = log_begin(inst)) return rc;
  if (!user || !*user) return QO_INVALID_PARAM_VALUE;
  const std::u16string who = owner && *owner ? std::u16string(owner) : db_log_current_user(inst);
  std::u16string o, u;
  // Both go into the statement: each must be one identifier.
  if (!db_log_plain_name(who) || !db_log_plain_name(user) || db_identifier_part(who, kOwnerPartUnits, &o) != 0 ||
      db_identifier_part(user, kOwnerPartUnits, &u) != 0)
    return QO_INVALID_PARAM_VALUE;
  if (!db_log_may_write(inst, o)) return QO_LOGS_NOT_ENABLED;
  for (const std::u16string& object :
       {db_log_catalogue(o), db_log_shared_table(o), o + u".vyr_logfile_lid_gen"}) {
    const std::u16string sql =
        grant ? u"GRANT SELECT ON " + object + u" TO " + u : u"REVOKE SELECT ON " + object + u" FROM " + u;
    const int32_t ora = db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
    // 1927: nothing was granted to revoke.
    if (ora != 0 && ora != 1927 && !(grant && ora == 955)) return db_log_map_ora(ora);
  }
  return 0;
}

}  // namespace

const vyr::common::LogFileCombinePolicy& vyr::ora::db_log_combine_policy() { return kLogCombine; }

extern "C" {

int DB_log_delete(DB_INSTANCE* inst, const VYRWCHAR* name) {
  if (int rc = log_begin(inst)) return rc;
  try {
    return db_log_delete_by_name(inst, name);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_log_get_by_owner(DB_INSTANCE* inst, const VYRWCHAR* owner, DB_LOGFILE_INFO** out, int32_t* count) {
  if (int rc = log_begin(inst)) return rc;
  if (!out || !count) return QO_INVALID_PARAM_VALUE;
  *out = nullptr;
  *count = 0;
  try {
    std::u16string o;
    const std::u16string given = owner && *owner ? std::u16string(owner) : db_log_current_user(inst);
    if (!db_log_plain_name(given) || db_identifier_part(given, kOwnerPartUnits, &o) != 0) return QO_INVALID_PARAM_VALUE;
    std::vector<DB_LOGFILE_INFO> rows;
    int rc = S_query_logfile(inst, o, 0, &rows);
    if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
    log_add_open(
        inst, [&](const DB_LOGFILE_INFO& info) { return db_wstr_casecmp(inst, db_log_owner_of(inst, info).c_str(), o.c_str()) == 0; },
        &rows);
    return log_records_out(rows, out, count);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_log_get_by_table(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, DB_LOGFILE_INFO** out,
                        int32_t* count) {
  if (int rc = log_begin(inst)) return rc;
  if (!table || !*table || !out || !count) return QO_INVALID_PARAM_VALUE;
  *out = nullptr;
  *count = 0;
  try {
    DB_INSTANCE_HOOKS& h = inst->common.hooks;
    if (!h.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
    DB_REGINFO reg = {};
    if (int rc = h.registration_by_name_hook(h.server_context, table, &reg)) return rc;
    const std::u16string given = owner && *owner ? std::u16string(owner) : db_log_current_user(inst);
    std::u16string o;
    if (!db_log_plain_name(given) || db_identifier_part(given, kOwnerPartUnits, &o) != 0) return QO_INVALID_PARAM_VALUE;
    std::vector<DB_LOGFILE_INFO> rows;
    int rc = S_query_logfile(inst, o, reg.registration_id, &rows);
    if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
    log_add_open(inst, [&](const DB_LOGFILE_INFO& info) { return info.registration_id == reg.registration_id; }, &rows);
    return log_records_out(rows, out, count);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_log_copy(DB_INSTANCE* inst, const VYRWCHAR* source, const VYRWCHAR* target) {
  if (int rc = log_begin(inst)) return rc;
  if (!source || !target) return QO_INVALID_PARAM_VALUE;
  try {
    OraLogName t, sname;
    if (db_log_parse_name(inst, target, nullptr, &t) != 0) return QO_INVALID_PARAM_VALUE;
    if (!db_log_may_write(inst, t.owner)) return QO_LOGS_NOT_ENABLED;
    if (db_log_parse_name(inst, source, nullptr, &sname) != 0) return QO_INVALID_PARAM_VALUE;
    DB_LOGFILE_INFO from = {};
    if (int rc = DB_log_get_by_name(inst, source, &from)) return rc;
    if (db_log_is_open(inst, source)) return QO_LOG_OPEN;
    DB_LOGFILE_INFO existing = {};
    if (DB_log_get_by_name(inst, target, &existing) == 0)
      if (int rc = db_log_delete_by_name(inst, target)) return rc;
    DB_LOGFILE_INFO to = from;
    vyr::core::wcopy(to.name, DB_LOG_NAME_LEN, (t.owner + u"." + t.name).c_str());
    to.session_tag = to.logfile_id = to.data_id = to.pool_table = 0;
    to.flags &= ~vyr::common::kLogPlaceFlags;
    if (int rc = DB_log_create(inst, &to)) return rc;
    if (int rc = db_log_copy_rows(inst, from, to)) {
      db_log_delete_by_name(inst, to.name);
      return rc;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_log_sort(DB_INSTANCE* inst, const VYRWCHAR* name, int64_t* count) {
  if (int rc = log_begin(inst)) return rc;
  if (!name || !count) return QO_INVALID_POINTER;
  *count = 0;
  try {
    OraLogName n;
    if (db_log_parse_name(inst, name, nullptr, &n) != 0) return QO_INVALID_PARAM_VALUE;
    if (!db_log_may_write(inst, n.owner)) return QO_LOGS_NOT_ENABLED;
    DB_LOGFILE_INFO info = {};
    if (int rc = DB_log_get_by_name(inst, name, &info)) return rc;
    if (db_log_is_open(inst, name)) return QO_LOG_OPEN;
    if (!db_log_without_data_id(info)) {
      // Repeats move to data id -1, which the purge of the shared table removes.
      const std::u16string table = db_make_logfile_data_table_name(inst, info);
      OraCursor c;
      int rc = c.prepare(inst, nullptr,
                         u"UPDATE " + table +
                             u" LF1_ SET LF1_.logfile_data_id = :deleted_log WHERE LF1_.logfile_data_id = :lf_data_id1 "
                             u"AND LF1_.rowid > ( SELECT MIN(LF2_.rowid) FROM " +
                             table +
                             u" LF2_ WHERE LF2_.logfile_data_id = :lf_data_id2 AND LF2_.vyr_row_id = LF1_.vyr_row_id )");
      if (rc == 0) rc = c.setInt(1, 0, -1);
      if (rc == 0) rc = c.setInt(2, 0, info.data_id);
      if (rc == 0) rc = c.setInt(3, 0, info.data_id);
      if (rc == 0) rc = c.execute();
      if (rc != 0 && rc != QO_NO_MORE_ROWS) return db_log_map_ora(c.lastError().native);
      if ((rc = log_change_end(inst, c))) return rc;
    }
    return DB_log_count(inst, &info, count);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_log_grant_access(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* user) {
  return log_access(inst, owner, user, true);
}

int DB_log_revoke_access(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* user) {
  return log_access(inst, owner, user, false);
}

}  // extern "C"

namespace {

// The rows of a temporary log file copied into the owner's shared table under
// `data_id`; the catalogue is made when the shared table is missing.
int db_log_copy_to_shared(DB_INSTANCE* inst, const std::u16string& owner, const DB_LOGFILE_INFO& stored,
                          int32_t data_id) {
  const bool by_id = !db_log_without_data_id(stored);
  const std::u16string from = db_make_logfile_data_table_name(inst, stored);
  auto copy = [&]() -> int {
    OraCursor c;
    int rc = c.prepare(inst, nullptr,
                       u"INSERT INTO " + db_log_shared_table(owner) +
                           u" (logfile_data_id, vyr_row_id) SELECT :lf_id, vyr_row_id FROM " + from +
                           (by_id ? u" WHERE logfile_data_id = :lf_data_id" : u""));
    if (rc == 0) rc = c.setInt(1, 0, data_id);
    if (rc == 0 && by_id) rc = c.setInt(2, 0, stored.data_id);
    if (rc == 0) rc = c.execute();
    if (rc != 0 && rc != QO_NO_MORE_ROWS) return db_log_map_ora(c.lastError().native);
    return log_change_end(inst, c);
  };
  int rc = copy();
  if (rc == QO_TABLE_NOEXIST) {
    // No shared table yet: the catalogue is made, then the copy runs again.
    if (db_trans_in_user_trans(inst)) return QO_LOG_SYSTEM_FAILURE;
    if ((rc = db_log_system_tables_create(inst, owner)) == 0) rc = copy();
  }
  return rc;
}

// The old rows of a log file whose rows went to the shared table: a standalone table of
// its own dropped, any other table's rows of its data id deleted.
int db_log_remove_own_rows(DB_INSTANCE* inst, const DB_LOGFILE_INFO& stored) {
  const std::u16string from = db_make_logfile_data_table_name(inst, stored);
  if (db_log_without_data_id(stored)) {
    const int rc = db_log_map_ora(db_execute_immediate(inst, (u"DROP TABLE " + from).c_str(), 0, kExecEndsTransaction));
    LogFileState* s = db_log_state(inst);
    if (rc == 0 && s->standalone_count > 0) --s->standalone_count;
    return rc;
  }
  return S_delete_logfile_data_table_by_id(inst, from, stored.data_id);
}

// The rows of a temporary log file with a table of its own moved into the owner's
// shared table under its data id, and its old table emptied or dropped.
int db_log_copy_into_shared(DB_INSTANCE* inst, const std::u16string& owner, const DB_LOGFILE_INFO& stored) {
  if (int rc = db_log_copy_to_shared(inst, owner, stored, stored.data_id)) return rc;
  return db_log_remove_own_rows(inst, stored);
}

// A log file known to this connection only (a pool table's, or one whose table is named
// whole) has no catalogue row. Made persistent it is registered in the owner's
// catalogue under a new id, its rows are copied under that id into the shared table, and
// only then are its own rows removed, a standalone pool table going back to the pool; a
// failure before the removal takes back the copied rows and the new row. Any other
// change of its flags is the connection's alone. The entries of the connection follow.
int db_log_alter_unlisted(DB_INSTANCE* inst, const OraLogName& n, const DB_LOGFILE_INFO& stored,
                          DB_LOGFILE_INFO* info) {
  LogFileState* s = db_log_state(inst);
  DB_LOGFILE_INFO next = stored;
  auto follow = [&]() {
    for (LogFileEntry* e : s->list)
      if (e->info.logfile_id == stored.logfile_id) e->info = next;
    *info = next;
    return 0;
  };
  if (!(info->flags & DB_LOG_PERSISTENT)) {
    // Where the ids are is the back-end's: the caller changes only what the log file is.
    next.flags = (info->flags & ~vyr::common::kLogPlaceFlags) | (stored.flags & vyr::common::kLogPlaceFlags);
    return follow();
  }
  next.flags = info->flags & ~vyr::common::kLogPlaceFlags;
  next.data_owner[0] = next.data_table[0] = 0;
  next.pool_table = 0;
  if (db_log_system_tables_exist(inst, n.owner) != 0) {
    if (db_trans_in_user_trans(inst)) return QO_LOG_SYSTEM_FAILURE;
    if (int rc = db_log_system_tables_create(inst, n.owner)) return rc;
  }
  if (int rc = S_register_logfile(inst, n.owner, n.name, &next)) return rc;
  auto undo = [&](int rc, bool copied) {
    const DB_XERR kept = inst->common.xerr;
    if (copied) S_delete_logfile_data_table_by_id(inst, db_log_shared_table(n.owner), next.data_id);
    S_delete_logfiles_table_by_id(inst, n.owner, next.logfile_id);
    inst->common.xerr = kept;
    return rc;
  };
  if (int rc = db_log_copy_to_shared(inst, n.owner, stored, next.data_id)) return undo(rc, false);
  const bool own_pool = stored.pool_table > 0 && !(stored.flags & DB_LOG_SESSION);
  // A standalone pool table is the log file's alone: emptied whole and handed back.
  if (int rc = own_pool ? db_log_empty_own_table(inst, stored) : db_log_remove_own_rows(inst, stored))
    return undo(rc, true);
  if (own_pool) log_entry_give_back(inst, s, stored);
  return follow();
}

}  // namespace

extern "C" int DB_log_alter(DB_INSTANCE* inst, DB_LOGFILE_INFO* info) {
  if (int rc = log_begin(inst)) return rc;
  if (!info) return QO_INVALID_PARAM_VALUE;
  try {
    OraLogName n;
    if (db_log_parse_name(inst, info->name, nullptr, &n) != 0) return QO_INVALID_PARAM_VALUE;
    if (!db_log_may_write(inst, n.owner)) return QO_LOGS_NOT_ENABLED;
    DB_LOGFILE_INFO stored = {};
    if (int rc = DB_log_get_by_name(inst, info->name, &stored)) return rc;
    if (!vyr::common::db_log_has_catalogue_row(stored)) return db_log_alter_unlisted(inst, n, stored, info);
    int32_t flags = info->flags;
    if (!(stored.flags & DB_LOG_PERSISTENT) && (flags & DB_LOG_PERSISTENT) &&
        vyr::common::db_log_in_own_table(stored)) {
      if (int rc = db_log_copy_into_shared(inst, n.owner, stored)) return rc;
      flags &= ~vyr::common::kLogPlaceFlags;
    } else {
      // Where the ids are is the back-end's: the caller changes only what the log file is.
      flags = (flags & ~vyr::common::kLogPlaceFlags) | (stored.flags & vyr::common::kLogPlaceFlags);
    }
    if (int rc = db_log_set_flags(inst, n.owner, flags, stored.logfile_id)) return rc;
    stored.flags = flags;
    if (!(flags & (DB_LOG_STANDALONE | DB_LOG_SESSION))) {
      stored.data_owner[0] = stored.data_table[0] = 0;
      stored.pool_table = 0;
    }
    for (LogFileEntry* e : db_log_state(inst)->list)
      if (e->info.logfile_id == stored.logfile_id) e->info = stored;
    *info = stored;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
