// Finding log files (by name, descriptor, data id, owner and table), the rights others
// get on them, and the set operations and copies that run entirely in the DBMS.
#include <cstdlib>
#include <cstring>

#include "catalog/mss_dbms.h"
#include "logfile/mss_log.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {
namespace {

using Text = std::u16string;

constexpr int32_t kSelectRight = 2;

int hand_out(const std::vector<DB_LOGFILE_INFO>& rows, DB_LOGFILE_INFO** out, int32_t* count) {
  if (rows.empty()) return 0;
  auto* block = static_cast<DB_LOGFILE_INFO*>(std::calloc(rows.size(), sizeof(DB_LOGFILE_INFO)));
  if (!block) return QO_OUT_OF_MEMORY;
  std::memcpy(block, rows.data(), rows.size() * sizeof(DB_LOGFILE_INFO));
  *out = block;
  *count = int32_t(rows.size());
  return 0;
}

// The catalogue's answer where a missing catalogue means no log files.
int catalogue_rows(DB_INSTANCE* inst, const Text& owner, const Text& condition, const Text* bound, bool single,
                   std::vector<DB_LOGFILE_INFO>* rows) {
  int rc = db_log_query(inst, owner, condition, bound, single, false, rows);
  return rc == QO_TABLE_NOEXIST ? 0 : rc;
}

int grant_or_revoke(DB_INSTANCE* inst, const VYRWCHAR* owner_in, const VYRWCHAR* user, bool grant) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (!user || !*user) return QO_INVALID_PARAM_VALUE;
  const Text owner = owner_in && *owner_in ? Text(owner_in) : db_log_user(inst);
  if (!db_log_may_write(inst, owner)) return QO_LOGS_NOT_ENABLED;
  auto one = [&](const Text& table) {
    return grant ? DB_table_grant_access(inst, table.c_str(), kSelectRight, 0, user)
                 : DB_table_revoke_access(inst, table.c_str(), kSelectRight, user);
  };
  int rc = one(db_log_catalogue(inst, owner));
  if (rc != 0 && rc != QO_OBJECT_EXISTS) return rc;
  LogFileState* s = db_log_state(inst);
  if (!s) return rc;
  bool session_done = false, shared_done = false;
  for (const LogFileEntry* e : s->list) {
    const DB_LOGFILE_INFO& r = e->info;
    if (!e->opened || e->closed || r.pool_table > 0) continue;
    if (r.flags & DB_LOG_SESSION) {
      if (session_done) continue;
      session_done = true;
    } else if (!(r.flags & DB_LOG_STANDALONE)) {
      if (shared_done) continue;
      shared_done = true;
    }
    if ((rc = one(db_log_data_table(inst, r))) != 0) return rc;
  }
  return rc;
}

}  // namespace

int db_log_get_by_data_id(DB_INSTANCE* inst, int32_t data_id, DB_LOGFILE_INFO* out) {
  if (data_id <= 0 || !out) return QO_INVALID_PARAM_VALUE;
  std::vector<DB_LOGFILE_INFO> rows;
  db_log_list_entries(inst, nullptr, nullptr, 0, data_id, &rows);
  if (rows.empty()) {
    int rc = db_log_query(inst, Text(), u"logfile_data_id = " + vyr::core::widen(std::to_string(data_id)), nullptr,
                          true, false, &rows);
    if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
  }
  if (rows.empty()) return QO_LOG_NOEXIST;
  *out = rows[0];
  return 0;
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

namespace {

bool same_named(DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b) {
  MssLogName x, y;
  return db_log_parse_name(inst, a, nullptr, &x) == 0 && db_log_parse_name(inst, b, nullptr, &y) == 0 &&
         db_log_same_name(inst, x, y);
}

const vyr::common::LogFileCombinePolicy kCombinePolicy{
    same_named,
    [](DB_INSTANCE* inst, const VYRWCHAR* name) {
      MssLogName n;
      return db_log_parse_name(inst, name, nullptr, &n) == 0 && db_log_may_write(inst, n.owner);
    },
    db_log_is_open,
    [](DB_INSTANCE* inst, const VYRWCHAR* result) {
      MssLogName n;
      db_log_parse_name(inst, result, nullptr, &n);
      return n.owner + u"." + n.table;
    },
    db_log_data_table,
    [](DB_INSTANCE* inst, const std::u16string& sql) { return db_log_run(inst, sql); },
    db_log_count_ids,
    [](DB_INSTANCE* inst, const VYRWCHAR* input, DB_LOGFILE_INFO* log) {
      MssLogName n;
      db_log_parse_name(inst, input, nullptr, &n);
      return db_log_clear_data(inst, n.owner, log);
    },
    db_log_copy_rows,
    db_log_delete_by_name,
    DB_log_get_by_name,
    DB_log_make_name,
    DB_log_create,
};

}  // namespace

const vyr::common::LogFileCombinePolicy& vyr::sqlserver::db_log_combine_policy() { return kCombinePolicy; }

extern "C" {

int DB_log_get_by_name(DB_INSTANCE* inst, const VYRWCHAR* name, DB_LOGFILE_INFO* out) {
  if (int rc = db_log_begin(inst)) return rc;
  if (!name || !*name || !out) return QO_INVALID_PARAM_VALUE;
  MssLogName n;
  if (db_log_parse_name(inst, name, nullptr, &n) != 0) return QO_INVALID_PARAM_VALUE;
  std::vector<DB_LOGFILE_INFO> rows;
  db_log_list_entries(inst, name, nullptr, 0, 0, &rows);
  if (rows.empty()) {
    int rc = db_log_query(inst, n.owner, u"logfile_name = ?", &n.table, true, false, &rows);
    if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
    // A log file the connection deleted and keeps for reuse is gone for callers.
    if (!rows.empty() && vyr::common::db_log_kept_for_reuse(*db_log_state(inst), rows[0].logfile_id)) rows.clear();
  }
  if (rows.empty()) return QO_LOG_NOEXIST;
  *out = rows[0];
  return 0;
}

int DB_log_get_by_owner(DB_INSTANCE* inst, const VYRWCHAR* owner_in, DB_LOGFILE_INFO** out, int32_t* count) {
  if (int rc = db_log_begin(inst)) return rc;
  if (!out || !count) return QO_INVALID_PARAM_VALUE;
  *out = nullptr;
  *count = 0;
  const Text owner = owner_in && *owner_in ? Text(owner_in) : db_log_user(inst);
  std::vector<DB_LOGFILE_INFO> rows;
  if (int rc = catalogue_rows(inst, owner, Text(), nullptr, false, &rows)) return rc;
  vyr::common::db_log_add_open_entries(
      *db_log_state(inst),
      [&](const DB_LOGFILE_INFO& r) {
        MssLogName n;
        return db_log_parse_name(inst, r.name, nullptr, &n) == 0 && db_name_equal(inst, n.owner.c_str(), owner.c_str());
      },
      &rows);
  return hand_out(rows, out, count);
}

int DB_log_get_by_table(DB_INSTANCE* inst, const VYRWCHAR* owner_in, const VYRWCHAR* table, DB_LOGFILE_INFO** out,
                        int32_t* count) {
  if (int rc = db_log_begin(inst)) return rc;
  if (!table || !*table || !out || !count) return QO_INVALID_PARAM_VALUE;
  *out = nullptr;
  *count = 0;
  const Text owner = owner_in && *owner_in ? Text(owner_in) : db_log_user(inst);
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.registration_by_name_hook) return QO_TABLE_NOEXIST;
  DB_REGINFO reg = {};
  if (int rc = h.registration_by_name_hook(h.server_context, table, &reg)) return rc;
  std::vector<DB_LOGFILE_INFO> rows;
  const Text condition = u"(registration_id = " + vyr::core::widen(std::to_string(reg.registration_id)) + u")";
  if (int rc = catalogue_rows(inst, owner, condition, nullptr, false, &rows)) return rc;
  db_log_list_entries(inst, nullptr, nullptr, reg.registration_id, 0, &rows);
  return hand_out(rows, out, count);
}

int DB_log_grant_access(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* user) {
  return grant_or_revoke(inst, owner, user, true);
}

int DB_log_revoke_access(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* user) {
  return grant_or_revoke(inst, owner, user, false);
}

int DB_log_copy(DB_INSTANCE* inst, const VYRWCHAR* source, const VYRWCHAR* target) {
  if (int rc = db_log_begin(inst)) return rc;
  MssLogName s, t;
  if (db_log_parse_name(inst, source, nullptr, &s) || db_log_parse_name(inst, target, nullptr, &t))
    return QO_INVALID_PARAM_VALUE;
  if (!db_log_may_write(inst, t.owner)) return QO_LOGS_NOT_ENABLED;
  // A copy onto itself would delete the source before its ids are read.
  if (db_log_same_name(inst, s, t)) return QO_INVALID_PARAM_VALUE;
  DB_LOGFILE_INFO from = {}, existing = {};
  if (int rc = DB_log_get_by_name(inst, source, &from)) return rc;
  if (db_log_is_open(inst, source)) return QO_LOG_OPEN;
  if (DB_log_get_by_name(inst, target, &existing) == 0)
    if (int rc = db_log_delete_by_name(inst, target)) return rc;
  DB_LOGFILE_INFO to = from;
  vyr::core::wcopy(to.name, DB_LOG_NAME_LEN, t.table.c_str());
  to.session_tag = to.logfile_id = to.data_id = to.pool_table = 0;
  to.flags &= ~vyr::common::kLogPlaceFlags;
  if (int rc = DB_log_create(inst, &to)) return rc;
  if (int rc = db_log_copy_rows(inst, from, to)) {
    db_log_delete_by_name(inst, to.name);
    return rc;
  }
  return 0;
}

}  // extern "C"
