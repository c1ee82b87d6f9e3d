// Start and end of log-file use by a connection, the purge of temporary log files,
// closing an open log file and the helpers the other log-file sources share.
#include "logfile/pg_log.h"

#include <unistd.h>

#include <cstring>
#include <ctime>

#include <libpq-fe.h>

#include "statement/pg_cursor.h"
#include "statement/pg_dbms.h"
#include "catalog/pg_instance_query.h"
#include "statement/pg_names.h"
#include "shared_state/pg_pinfo.h"
#include "statement/pg_session.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/common/backend.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/server_config.h"
#include "vyr/errors.h"

namespace vyr::pg {

std::string u8(const std::u16string& s) {
  std::string out;
  out = vyr::core::narrow(s);
  return out;
}

LogFileState* db_log_state(DB_INSTANCE* inst) { return inst ? inst->log_state : nullptr; }

int db_log_begin(DB_INSTANCE* inst) { return vyr::common::db_log_export_begin(inst, db_log_policy()); }

void db_log_state_free(DB_INSTANCE* inst) {
  if (!inst || !inst->log_state) return;
  delete inst->log_state;
  inst->log_state = nullptr;
}

std::u16string db_log_current_user(DB_INSTANCE* inst) {
  VYRWCHAR user[PG_USER_LEN] = {};
  DB_instance_get_current_user(inst, user);
  return user;
}

int db_log_user_is_admin(DB_INSTANCE* inst) {
  LogFileState* s = db_log_state(inst);
  if (s && s->admin >= 0) return s->admin;
  int answer = DB_instance_user_is_vyr_admin(inst, db_log_current_user(inst).c_str()) ? 1 : 0;
  if (s) s->admin = answer;
  return answer;
}

bool db_log_may_write(DB_INSTANCE* inst, const std::u16string& owner) {
  return wcasecmp(owner.c_str(), db_log_current_user(inst).c_str()) == 0 || db_log_user_is_admin(inst);
}

int32_t db_log_session_number(DB_INSTANCE* inst) {
  if (inst && inst->vyr_id > 0) return inst->vyr_id;
  return int32_t(std::time(nullptr) % 10000 + (getpid() % 10000) * 10000);
}

namespace {

// For the log-file exports written once in common (their policies are below and in
// pg_log_open.cpp).
const vyr::common::LogFileRegistration kLogFiles(db_log_policy(), db_log_read_policy(), db_log_combine_policy());

// Owners become schema names in SQL: only plain identifiers pass.
bool plain_identifier(const std::u16string& s) {
  if (s.empty() || s.size() > 31) return false;
  for (char16_t c : s) {
    bool ok = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$';
    if (!ok) return false;
  }
  return !(s[0] >= u'0' && s[0] <= u'9');
}

std::u16string lower_log_name(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
  return s;
}

std::u16string unquote(std::u16string s) {
  if (s.size() >= 2 && s.front() == u'"' && s.back() == u'"') return s.substr(1, s.size() - 2);
  return lower_log_name(s);
}

}  // namespace

int db_log_parse_name(DB_INSTANCE* inst, const VYRWCHAR* text, const VYRWCHAR* default_owner, PgLogName* out) {
  if (!text || !*text || !out) return QO_INVALID_PARAM_VALUE;
  std::u16string s = text;
  // The last of these stands for the separator when the name has no dot.
  if (s.find(u'.') == std::u16string::npos && s[0] != u'"') {
    size_t at = s.find_last_of(u"\\|,:;! ");
    if (at != std::u16string::npos) s[at] = u'.';
  }
  std::vector<std::u16string> parts;
  size_t start = 0;
  bool quoted = false;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i < s.size() && s[i] == u'"') quoted = !quoted;
    // The name itself may hold dots; only the first two separate parts.
    if (i == s.size() || (s[i] == u'.' && !quoted && parts.size() < 2)) {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  // "a.b.c.d": everything after the owner is the name.
  PgLogName n;
  if (parts.size() == 1) {
    n.name = parts[0];
  } else if (parts.size() == 2) {
    n.owner = unquote(parts[0]);
    n.name = parts[1];
  } else {
    n.database = unquote(parts[0]);
    n.owner = unquote(parts[1]);
    n.name = parts[2];
  }
  if (parts.size() == 3 && n.name.find(u'.') != std::u16string::npos) return QO_INVALID_PARAM_VALUE;
  if (parts.size() > 1 && n.owner.empty()) return QO_INVALID_PARAM_VALUE;
  if (n.owner.empty()) n.owner = default_owner && *default_owner ? lower_log_name(default_owner) : db_log_current_user(inst);
  if (n.name.empty() || n.name.size() > 255 || !plain_identifier(n.owner)) return QO_INVALID_PARAM_VALUE;
  if (!n.database.empty() && !plain_identifier(n.database)) return QO_INVALID_PARAM_VALUE;
  if (n.database.empty() && inst) {
    VYRWCHAR db[PG_CURRENT_DB_LEN] = {};
    DB_database_get_current(inst, db);
    n.database = lower_log_name(db);
  }
  *out = n;
  return 0;
}

std::u16string db_log_owner_of(DB_INSTANCE* inst, const DB_LOGFILE_INFO& info) {
  PgLogName n;
  if (db_log_parse_name(inst, info.name, nullptr, &n) != 0) return db_log_current_user(inst);
  return n.owner;
}

std::string db_log_data_table(DB_INSTANCE* inst, const DB_LOGFILE_INFO& info) {
  // Tables stored under their bare name are still named with their schema here, so
  // nothing depends on the search path.
  int32_t flags = info.flags;
  if (flags & DB_LOG_WHOLE_NAME) flags = (flags & ~DB_LOG_WHOLE_NAME) | DB_LOG_STANDALONE;
  std::u16string owner = db_log_owner_of(inst, info);
  VYRWCHAR out[PG_OBJECT_NAME_LEN] = {};
  const VYRWCHAR* data_owner = info.data_owner[0] ? info.data_owner : owner.c_str();
  if (db_make_logfile_data_table_name(inst, flags, data_owner, info.data_table, owner.c_str(), out) != 0) return {};
  return u8(out);
}

std::string db_log_data_condition(const DB_LOGFILE_INFO& info, const char* joiner) {
  if (!db_log_has_data_id(info)) return {};
  return std::string(joiner) + "logfile_data_id = " + std::to_string(info.data_id);
}

std::string db_log_catalogue(const std::u16string& owner) {
  VYRWCHAR out[PG_OBJECT_NAME_LEN] = {};
  db_make_logfiles_table_name(nullptr, owner.c_str(), out);
  return u8(out);
}

int db_log_run(DB_INSTANCE* inst, const std::string& sql) {
  return db_execute_direct_secondary(inst, from_utf8(sql).c_str(), 0, 0);
}

bool db_log_xerr_has(DB_INSTANCE* inst, const char* sqlstate) {
  std::string text = u8(inst->common.xerr.text) + u8(inst->common.xerr.message);
  return text.find(sqlstate) != std::string::npos;
}

LogFileEntry* db_log_find_entry(DB_INSTANCE* inst, int32_t descriptor) {
  return vyr::common::db_log_entry_find(db_log_state(inst), descriptor);
}

namespace {

// Only tables the log-file code makes are dropped by the purge, whatever a catalogue row says.
bool own_log_table(const DB_LOGFILE_INFO& r) {
  std::u16string t = r.data_table;
  return plain_identifier(t) && (t.rfind(u"vyr_logdata", 0) == 0 || t.rfind(u"vyr_session", 0) == 0) &&
         (!r.data_owner[0] || plain_identifier(r.data_owner));
}

// Each step stands alone: a failed one is logged and undone, and the purge goes on.
void purge_step(DB_INSTANCE* inst, const std::string& sql) {
  int rc = db_log_run(inst, sql);
  if (rc == 0 || rc == QO_NO_MORE_ROWS) {
    db_trans_commit_secondary(inst);
    return;
  }
  log_print(inst, 0, "Error purging logfiles: %s\n", sql.c_str());
  db_trans_rollback_secondary(inst);
}

std::string shared_table(const std::u16string& owner) { return u8(owner) + ".vyr_logfile_data"; }

// Rows of a dead session: its own tables are dropped, a pool table emptied, shared rows deleted.
void purge_record(DB_INSTANCE* inst, const std::u16string& owner, const DB_LOGFILE_INFO& r, bool* session_done) {
  if (db_log_in_own_table(r)) {
    bool session = r.flags & DB_LOG_SESSION;
    if (session && *session_done) return;
    if (session) *session_done = true;
    if (r.pool_table > 0) {
      std::string t = db_log_data_table(inst, r);
      purge_step(inst, (db_log_user_is_admin(inst) ? "TRUNCATE TABLE " : "DELETE FROM ") + t);
    } else if (own_log_table(r)) {
      purge_step(inst, "DROP TABLE IF EXISTS " + db_log_data_table(inst, r));
    }
  } else if (r.flags & DB_LOG_DELETE_BY_ID) {
    purge_step(inst, "DELETE FROM " + shared_table(owner) + " WHERE logfile_data_id = " + std::to_string(r.data_id));
  }
}

// A session is gone only when the server says it has no such connection and the
// process table has no row for it (a failed read is no answer).
bool session_gone(DB_INSTANCE* inst, int32_t tag) {
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.pinfo_by_id_hook || tag <= 0) return false;
  SM_PINFO* p = nullptr;
  if (h.pinfo_by_id_hook(h.server_context, tag, &p) != QO_FAILURE || p) return false;
  SM_PINFO row = {};
  int rc = vyr::common::backend().shared_state_store().pinfo_get_by_id(inst, tag, &row);
  db_trans_commit_secondary(inst);
  return rc == QO_PROCESS_NOT_FOUND;
}

constexpr char kCatalogueProbeSql[] = "SELECT CASE WHEN pg_catalog.to_regclass($1) IS NULL THEN 0 ELSE 1 END";

// How long after it went the probe sent ahead still answers the start's purge.
constexpr int64_t kProbeKeptMs = 500;

void take_probe(DB_INSTANCE* inst, const PGresult* r) {
  PgLogProbeAhead& a = inst->log_probe_ahead;
  if (!a.sent || PQnfields(r) != 1 || PQntuples(r) != 1 || PQgetisnull(r, 0, 0)) return;  // dropped meanwhile
  a.exists = std::strcmp(PQgetvalue(r, 0, 0), "0") != 0;
  a.answered = true;
}

// The answer sent ahead, when it is still this question's: taken once. Only this
// connection's log-file code makes the owner's catalogue, and not before its start, so
// statements on either connection meanwhile change nothing of it; another session's
// catalogue made a moment ago holds no dead session's rows.
bool probe_take_ahead(DB_INSTANCE* inst, const std::string& cat, bool* exists) {
  PgLogProbeAhead& a = inst->log_probe_ahead;
  if (!a.sent) return false;
  if (inst->primary_warming > 0) db_pipeline_settle(inst, inst->primary, false);
  const bool fresh = a.answered && a.catalogue == cat && db_steady_ms() - a.sent_ms < kProbeKeptMs;
  if (fresh) *exists = a.exists;
  a = PgLogProbeAhead{};
  return fresh;
}

// The log-file tables of an owner are made on first use: before then there is nothing to
// purge, and reading the missing catalogue would leave an error in the server's log for
// every session. When the bookkeeping transaction holds nothing, the probe ends it, and
// the next BEGIN follows, in the probe's round trip (`ended`): an empty transaction's end
// changes nothing, whatever the probe finds. Answered ahead, the probe sends nothing, and
// a transaction that holds nothing is left to the start's commit.
bool catalogue_exists(DB_INSTANCE* inst, const std::string& cat, bool* ended) {
  *ended = false;
  if (bool exists = false; probe_take_ahead(inst, cat, &exists)) {
    *ended = inst->in_trans_secondary != 1 || !inst->trans_work[1];
    return exists;
  }
  DBCursor cur;
  cur.useConnection(1);
  cur.disableSavepoint();
  cur.readsOnly();
  cur.prepareAtFirstExecute();  // read once: parsed with its execution
  if (inst->in_trans_secondary == 1 && !inst->trans_work[1]) cur.commitWithExecution();
  const PgParamDef defs[1] = {{PG_CT_STRING, int32_t(cat.size() + 1)}};
  int rc = cur.prepareWithParams(inst, nullptr, from_utf8(kCatalogueProbeSql).c_str(), 1, defs);
  if (rc == 0) rc = cur.setString(1, 0, cat.c_str());
  if (rc == 0) rc = cur.executeDiscard();
  int32_t found = 0;
  int ind = 0;
  if (rc == 0) rc = cur.getInt(1, &ind, &found);
  *ended = cur.committedWithExecution();
  cur.close();
  // A failed probe is no answer: the read below then reports what it finds.
  return rc != 0 || found != 0;
}

}  // namespace

int db_log_purge_orphan_rows(DB_INSTANCE* inst, const std::u16string& owner) {
  std::string sql = "DELETE FROM " + shared_table(owner) +
                    " WHERE logfile_data_id NOT IN (SELECT logfile_data_id FROM " + db_log_catalogue(owner) + ")";
  int rc = db_log_run(inst, sql);
  // Tables never made hold no orphans.
  if (rc == 0 || rc == QO_NO_MORE_ROWS || rc == QO_TABLE_NOEXIST) {
    db_trans_commit_secondary(inst);
    return 0;
  }
  db_trans_rollback_secondary(inst);
  return rc;
}

void db_log_catalogue_probe_ahead(DB_INSTANCE* inst, std::vector<PgWarmStatement>* list) {
  PgLogProbeAhead& a = inst->log_probe_ahead;
  a = PgLogProbeAhead{};
  // The same conditions as the purge at start (db_log_policy) and an owner known without
  // asking.
  if (!inst->common.hooks.registration_by_id_hook || !inst->schema_readable || !inst->user_name[0]) return;
  a.catalogue = db_log_catalogue(db_log_current_user(inst));
  a.sent = true;
  a.sent_ms = db_steady_ms();
  list->push_back(PgWarmStatement(kCatalogueProbeSql, 1, take_probe, {a.catalogue}));
}

void db_log_catalogue_probe_ahead_drop(DB_INSTANCE* inst) {
  if (inst) inst->log_probe_ahead = PgLogProbeAhead{};
}

int db_log_purge_logfiles(DB_INSTANCE* inst, int this_session) {
  LogFileState* s = db_log_state(inst);
  if (!inst || !s || !inst->schema_readable) return 0;
  std::u16string owner = db_log_current_user(inst);
  std::string cat = db_log_catalogue(owner);
  bool ended = false;
  if (!catalogue_exists(inst, cat, &ended)) return ended ? 0 : db_trans_commit_secondary(inst);
  std::vector<DB_LOGFILE_INFO> rows;
  std::string cond = this_session ? "session_tag = " + std::to_string(s->session) + " AND flags % 2 = 0"
                                  : "flags % 2 = 0";
  int rc = db_log_select_logfiles(inst, owner, cond, u"", 0, 1, &rows);
  if (rc == QO_TABLE_NOEXIST) {
    db_trans_rollback_secondary(inst);
    return 0;
  }
  if (rc != 0) {
    db_trans_rollback_secondary(inst);
    return rc;
  }
  bool session_done = false;
  if (this_session) {
    for (const DB_LOGFILE_INFO& r : rows) purge_record(inst, owner, r, &session_done);
    if (!session_done && s->session_table && s->session_pool == 0 && !s->session_name.empty())
      purge_step(inst, "DROP TABLE IF EXISTS " + u8(s->session_name));
    purge_step(inst, "DELETE FROM " + cat + " WHERE " + cond);
  } else {
    for (const DB_LOGFILE_INFO& r : rows) {
      if (r.session_tag == s->session || !session_gone(inst, r.session_tag)) continue;
      std::string del = "DELETE FROM " + cat + " WHERE logfile_id = " + std::to_string(r.logfile_id);
      if (int d = db_log_run(inst, del)) {
        log_print(inst, 0, "Error purging logfiles: %s\n", del.c_str());
        db_trans_rollback_secondary(inst);
        return d;
      }
      if (int c = db_trans_commit_secondary(inst)) return c;
      // Each dead session's session table is handled by its first record.
      bool done = false;
      purge_record(inst, owner, r, &done);
    }
  }
  return db_trans_commit_secondary(inst);
}

const vyr::common::LogFileExportPolicy& db_log_policy() {
  static const vyr::common::LogFileExportPolicy policy{
      [](DB_INSTANCE* inst) -> vyr::common::LogFileState** { return &inst->log_state; },
      db_log_session_number,
      [](DB_INSTANCE* inst) -> const DB_SERVER_CONFIG* { return inst->open.config; },
      // Without the server there is no way to tell which sessions are gone.
      [](DB_INSTANCE* inst) {
        if (inst->common.hooks.registration_by_id_hook) db_log_purge_logfiles(inst, 0);
      },
      db_log_current_user,
      vyr::common::log_store_of<PgLogStore>,
      vyr::common::log_name_parses<PgLogName, db_log_parse_name>,
      db_log_full_record,
      db_log_count_rows,
  };
  return policy;
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

int DB_log_init(DB_INSTANCE* inst) { return vyr::common::db_log_export_init(inst, db_log_policy()); }

int DB_log_end(DB_INSTANCE* inst) {
  if (!inst) return 0;
  LogFileState* s = inst->log_state;
  if (!s) return 0;
  if (s->enabled && inst->schema_readable) {
    db_log_purge_logfiles(inst, 1);
    if (s->shared_rows_written) db_log_purge_orphan_rows(inst, db_log_current_user(inst));
    bool session_done = false;
    for (LogFileEntry* e : s->list) {
      const DB_LOGFILE_INFO& r = e->info;
      bool session = r.flags & DB_LOG_SESSION;
      if (!db_log_in_own_table(r)) continue;
      if (session && session_done) continue;
      if (session) session_done = true;
      if (r.pool_table > 0) {
        if (int rc = db_log_pool_release_id(inst, r.pool_table))
          log_print(inst, 0, "Error release logfile pool table %d (%d).\n", r.pool_table, rc);
      } else if ((r.flags & DB_LOG_WHOLE_NAME) && own_log_table(r)) {
        // Tables under a bare name have no catalogue row: only the list knows them.
        purge_step(inst, "DROP TABLE IF EXISTS " + db_log_data_table(inst, r));
      }
    }
    if (!session_done && s->session_table && s->session_pool > 0)
      db_log_pool_release_id(inst, s->session_pool);
    db_trans_commit_secondary(inst);
  }
  db_log_state_free(inst);
  return 0;
}

}  // extern "C"
