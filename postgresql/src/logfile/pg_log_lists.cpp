// Lists of log files (by owner, by table, by data id), copying a log file under a new
// name and the count of a closed one.
#include <cstdlib>
#include <cstring>

#include "logfile/pg_log.h"
#include "statement/pg_names.h"
#include "registry/pg_registration.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "statement/pg_session.h"
#include "vyr/errors.h"
#include "vyr/common/id_lists.h"

namespace vyr::pg {
namespace {

// Hands the records over in one malloc'ed array the caller frees.
int hand_over(const std::vector<DB_LOGFILE_INFO>& rows, DB_LOGFILE_INFO** out, int32_t* count) {
  return vyr::common::db_hand_out_list(rows, out, count);
}

std::u16string owner_or_user(DB_INSTANCE* inst, const VYRWCHAR* owner) {
  std::u16string o = owner && *owner ? owner : db_log_current_user(inst);
  for (char16_t& c : o)
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
  return o;
}

bool plain_owner(const std::u16string& o) {
  PgLogName n;
  return db_log_parse_name(nullptr, (o + u".x").c_str(), nullptr, &n) == 0 && n.owner == o;
}

// SELECT on the owner's catalogue, shared data table and the data tables of the open log
// files, given to or taken from one user (a plain name, never PUBLIC).
int log_access(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* user, bool grant) {
  if (int rc = db_log_begin(inst)) return rc;
  if (!user || !*user) return QO_INVALID_POINTER;
  std::u16string o = owner_or_user(inst, owner), u = owner_or_user(inst, user);
  if (!plain_owner(o) || !plain_owner(u) || u == u"public") return QO_INVALID_PARAM_VALUE;
  if (!db_log_may_write(inst, o)) return QO_LOGS_NOT_ENABLED;
  std::vector<std::string> tables = {db_log_catalogue(o), u8(o) + ".vyr_logfile_data"};
  for (LogFileEntry* e : db_log_state(inst)->list)
    if (!e->closed && e->opened && wcasecmp(db_log_owner_of(inst, e->info).c_str(), o.c_str()) == 0)
      tables.push_back(db_log_data_table(inst, e->info));
  for (const std::string& t : tables) {
    std::string sql = grant ? "GRANT SELECT ON " + t + " TO " + u8(u) : "REVOKE SELECT ON " + t + " FROM " + u8(u);
    int rc = db_log_run(inst, sql);
    if (rc == QO_NO_PERMISSIONS) rc = QO_LOGS_NOT_ENABLED;
    if (rc != 0) {
      db_trans_rollback_secondary(inst);
      return rc;
    }
  }
  return db_trans_commit_secondary(inst);
}

}  // namespace

int db_log_get_by_data_id(DB_INSTANCE* inst, int32_t data_id, DB_LOGFILE_INFO* out) {
  if (int rc = db_log_begin(inst)) return rc;
  if (!out) return QO_INVALID_PARAM_VALUE;
  std::vector<DB_LOGFILE_INFO> rows;
  if (data_id > 0)
    if (int rc = db_log_find_open(inst, nullptr, nullptr, 0, data_id, &rows)) return rc;
  if (!rows.empty()) {
    *out = rows[0];
    return 0;
  }
  std::u16string owner = db_log_current_user(inst);
  int rc = db_log_select_logfiles(inst, owner, "logfile_data_id = " + std::to_string(data_id), u"", 1, 1, &rows);
  if (rc == QO_TABLE_NOEXIST || (rc == 0 && rows.empty())) return QO_LOG_NOEXIST;
  if (rc != 0) return rc;
  *out = rows[0];
  return 0;
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

int DB_log_get_by_owner(DB_INSTANCE* inst, const VYRWCHAR* owner, DB_LOGFILE_INFO** out, int32_t* count) {
  if (int rc = db_log_begin(inst)) return rc;
  if (!out || !count) return QO_INVALID_PARAM_VALUE;
  *out = nullptr;
  *count = 0;
  std::u16string o = owner_or_user(inst, owner);
  if (!plain_owner(o)) return QO_INVALID_PARAM_VALUE;
  std::vector<DB_LOGFILE_INFO> rows;
  int rc = db_log_select_logfiles(inst, o, "", u"", 0, 0, &rows);
  if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
  if ((rc = db_log_find_open(inst, nullptr, o.c_str(), 0, 0, &rows)) != 0) return rc;
  return hand_over(rows, out, count);
}

int DB_log_get_by_table(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, DB_LOGFILE_INFO** out,
                        int32_t* count) {
  if (int rc = db_log_begin(inst)) return rc;
  if (!table || !*table || !out || !count) return QO_INVALID_PARAM_VALUE;
  *out = nullptr;
  *count = 0;
  std::u16string o = owner_or_user(inst, owner);
  if (!plain_owner(o)) return QO_INVALID_PARAM_VALUE;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  DB_REGINFO reg = {};
  int rc = h.registration_by_name_hook ? h.registration_by_name_hook(h.server_context, table, &reg)
                                       : db_registry_get_by_name(inst, table, &reg);
  if (rc != 0) return rc;
  std::vector<DB_LOGFILE_INFO> rows;
  rc = db_log_select_logfiles(inst, o, "registration_id = " + std::to_string(reg.registration_id), u"", 0, 0, &rows);
  if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
  if (reg.registration_id > 0 && (rc = db_log_find_open(inst, nullptr, nullptr, reg.registration_id, 0, &rows)) != 0)
    return rc;
  return hand_over(rows, out, count);
}

int DB_log_copy(DB_INSTANCE* inst, const VYRWCHAR* source, const VYRWCHAR* target) {
  if (int rc = db_log_begin(inst)) return rc;
  if (!source || !target || !*source || !*target) return QO_INVALID_POINTER;
  if (db_log_is_open(inst, source)) return QO_LOG_OPEN;
  DB_LOGFILE_INFO from = {}, existing = {};
  if (int rc = DB_log_get_by_name(inst, source, &from)) return rc;
  if (DB_log_get_by_name(inst, target, &existing) == 0)
    if (int rc = db_log_delete_by_name(inst, target)) return rc;
  DB_LOGFILE_INFO to = from;
  wcopy(to.name, DB_LOG_NAME_LEN, target);
  to.session_tag = to.logfile_id = to.data_id = to.pool_table = 0;
  to.flags &= ~vyr::common::kLogPlaceFlags;
  if (int rc = DB_log_create(inst, &to)) return rc;
  int rc = db_log_copy_rows(inst, from, to);
  if (rc != 0) db_log_delete_by_name(inst, to.name);
  return rc;
}

int DB_log_sort(DB_INSTANCE* inst, const VYRWCHAR* name, int64_t* count) {
  if (int rc = db_log_begin(inst)) return rc;
  if (!name || !count) return QO_INVALID_POINTER;
  *count = 0;
  if (db_log_is_open(inst, name)) return QO_LOG_OPEN;
  DB_LOGFILE_INFO r = {};
  if (int rc = DB_log_get_by_name(inst, name, &r)) return rc;
  return DB_log_count(inst, &r, count);
}

int DB_log_grant_access(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* user) {
  return log_access(inst, owner, user, true);
}

int DB_log_revoke_access(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* user) {
  return log_access(inst, owner, user, false);
}

}  // extern "C"
