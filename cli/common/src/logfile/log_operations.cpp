// Log files opened, found, shared with other users, copied and counted.
#include "vyr/cli/logfile/log_operations.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "vyr/backend/logfile.h"
#include "vyr/cli/logfile/log_checks.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/common/log_open_mode.h"
#include "vyr/common/state.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {
namespace {

using Text = std::u16string;
using vyr::common::LogFileEntry;
using vyr::common::LogFileState;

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
                   std::vector<DB_LOGFILE_INFO>* rows, const LogFileCalls& calls) {
  int rc = calls.query(inst, owner, condition, bound, single, false, rows);
  return rc == QO_TABLE_NOEXIST ? 0 : rc;
}

// A stored log file without registration takes no ids while its table is registered.
int check_registration(DB_INSTANCE* inst, const DB_LOGFILE_INFO& stored) {
  if (stored.registration_id != 0) return 0;
  const DB_INSTANCE_HOOKS& h = ::common_state(inst)->hooks;
  if (!h.registration_by_name_hook) return QO_TABLE_NOEXIST;
  DB_REGINFO reg = {};
  if (int rc = h.registration_by_name_hook(h.server_context, stored.table_name, &reg)) return rc;
  return reg.registration_id > 0 ? QO_WRONG_LAYER_OR_TABLE : QO_TABLE_NOEXIST;
}

int open_log(DB_INSTANCE* inst, DB_LOGFILE_INFO* info, int32_t mode, int32_t* descriptor, const LogFileCalls& calls) {
  LogName n;
  if (calls.parse_name(inst, info->name, nullptr, &n) != 0) return QO_INVALID_PARAM_VALUE;
  const bool may_write = calls.may_write(inst, n.owner);
  DB_LOGFILE_INFO stored = {};
  const int found = DB_log_get_by_name(inst, info->name, &stored);
  if (found != 0 && found != QO_LOG_NOEXIST) return found;
  if (found == 0) {
    if (info->table_name[0] && !calls.same_table(inst, info->table_name, stored.table_name)) return QO_LOG_EXISTS;
    *info = stored;
  }
  LogFileState* state = calls.state(inst);
  auto same_as_wanted = [&](const LogFileEntry& e) {
    LogName en;
    return calls.parse_name(inst, e.info.name, nullptr, &en) == 0 && calls.same_name(inst, en, n);
  };
  // A second writer, or a writer beside readers, is refused before anything changes.
  if (mode == 1 || mode == 2) {
    for (const LogFileEntry* e : state->list)
      if (!e->closed && e->opened && same_as_wanted(*e)) return QO_LOG_ALREADY_OPEN;
  }
  if (int rc = vyr::common::db_log_open_by_mode(mode, found, may_write,
                                                 {[&] { return DB_log_create(inst, info); },
                                                  [&] { return calls.clear_data(inst, n.owner, info); },
                                                  [&] { return check_registration(inst, *info); }}))
    return rc;
  const std::unique_ptr<vyr::common::LogFileStore> store = calls.make_store(inst);
  LogFileEntry* taken = nullptr;
  int rc = vyr::common::db_log_entry_reopen(state, info, mode, same_as_wanted, *store, &taken);
  if (rc != 0) return rc;
  if (taken) {
    *descriptor = taken->descriptor;
    return 0;
  }
  LogFileEntry* e = vyr::common::db_log_entry_add(state, *info, mode, 1);
  if (!e) return QO_OUT_OF_MEMORY;
  *descriptor = e->descriptor;
  return 0;
}

}  // namespace

int db_log_open(DB_INSTANCE* inst, DB_LOGFILE_INFO* info, int32_t mode, int32_t* descriptor, const LogFileCalls& calls) {
  if (int rc = calls.begin(inst)) return rc;
  if (!descriptor) return QO_INVALID_POINTER;
  *descriptor = 0;
  if (!info) return QO_INVALID_POINTER;
  if (mode < 0 || mode > 3) return QO_INVALID_PARAM_VALUE;
  return open_log(inst, info, mode, descriptor, calls);
}

int db_log_clear_by_id(DB_INSTANCE* inst, int32_t descriptor, const LogFileCalls& calls) {
  LogFileEntry* e = vyr::common::db_log_entry_find(calls.state(inst), descriptor);
  if (!e) return QO_INVALID_LOG_DESCRIPTOR;
  if (e->mode == 0) return QO_LOGS_NOT_ENABLED;
  LogName n;
  if (int rc = calls.parse_name(inst, e->info.name, nullptr, &n)) return rc;
  vyr::common::db_log_buffer_clear(e);
  return calls.clear_data(inst, n.owner, &e->info);
}

int db_log_count_ids(DB_INSTANCE* inst, const DB_LOGFILE_INFO& r, int64_t* count, const LogFileCalls& calls) {
  *count = 0;
  const std::unique_ptr<vyr::common::LogFileStore> store = calls.make_store(inst);
  if (int rc = vyr::common::db_log_flush_writers(calls.state(inst), r.logfile_id, *store)) return rc;
  return calls.count_rows(inst, r, count);
}

int db_log_sort(DB_INSTANCE* inst, const VYRWCHAR* name, int64_t* count, const LogFileCalls& calls) {
  if (int rc = calls.begin(inst)) return rc;
  if (!name || !count) return QO_INVALID_POINTER;
  *count = 0;
  LogName n;
  if (calls.parse_name(inst, name, nullptr, &n) != 0) return QO_INVALID_PARAM_VALUE;
  if (!calls.may_write(inst, n.owner)) return QO_LOGS_NOT_ENABLED;
  DB_LOGFILE_INFO r = {};
  if (int rc = DB_log_get_by_name(inst, name, &r)) return rc;
  if (calls.is_open(inst, name)) return QO_LOG_OPEN;
  // Where the data tables' keys keep every id once, counting is all a sort has left to do.
  if (calls.remove_duplicates) {
    const std::unique_ptr<vyr::common::LogFileStore> store = calls.make_store(inst);
    if (int rc = vyr::common::db_log_flush_writers(calls.state(inst), r.logfile_id, *store)) return rc;
    if (int rc = calls.remove_duplicates(inst, r)) return rc;
  }
  return db_log_count_ids(inst, r, count, calls);
}

int db_log_get_by_data_id(DB_INSTANCE* inst, int32_t data_id, DB_LOGFILE_INFO* out, const LogFileCalls& calls) {
  if (data_id <= 0 || !out) return QO_INVALID_PARAM_VALUE;
  std::vector<DB_LOGFILE_INFO> rows;
  calls.list_entries(inst, nullptr, nullptr, 0, data_id, &rows);
  if (rows.empty()) {
    int rc = calls.query(inst, Text(), calls.data_id_condition + vyr::core::widen(std::to_string(data_id)), nullptr,
                         true, false, &rows);
    if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
  }
  if (rows.empty()) return QO_LOG_NOEXIST;
  *out = rows[0];
  return 0;
}

int db_log_get_by_name(DB_INSTANCE* inst, const VYRWCHAR* name, DB_LOGFILE_INFO* out, const LogFileCalls& calls) {
  if (int rc = calls.begin(inst)) return rc;
  if (!name || !*name || !out) return QO_INVALID_PARAM_VALUE;
  LogName n;
  if (calls.parse_name(inst, name, nullptr, &n) != 0) return QO_INVALID_PARAM_VALUE;
  std::vector<DB_LOGFILE_INFO> rows;
  calls.list_entries(inst, name, nullptr, 0, 0, &rows);
  if (rows.empty()) {
    int rc = calls.query(inst, n.owner, calls.name_condition, &n.table, true, false, &rows);
    if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
    // A log file the connection deleted and keeps for reuse is gone for callers.
    if (!rows.empty() && vyr::common::db_log_kept_for_reuse(*calls.state(inst), rows[0].logfile_id)) rows.clear();
  }
  if (rows.empty()) return QO_LOG_NOEXIST;
  *out = rows[0];
  return 0;
}

int db_log_get_by_owner(DB_INSTANCE* inst, const VYRWCHAR* owner_in, DB_LOGFILE_INFO** out, int32_t* count,
                        const LogFileCalls& calls) {
  if (int rc = calls.begin(inst)) return rc;
  if (!out || !count) return QO_INVALID_PARAM_VALUE;
  *out = nullptr;
  *count = 0;
  const Text owner = owner_in && *owner_in ? Text(owner_in) : calls.user(inst);
  std::vector<DB_LOGFILE_INFO> rows;
  if (int rc = catalogue_rows(inst, owner, Text(), nullptr, false, &rows, calls)) return rc;
  vyr::common::db_log_add_open_entries(
      *calls.state(inst),
      [&](const DB_LOGFILE_INFO& r) {
        LogName n;
        return calls.parse_name(inst, r.name, nullptr, &n) == 0 && calls.names_equal(inst, n.owner.c_str(), owner.c_str());
      },
      &rows);
  return hand_out(rows, out, count);
}

int db_log_get_by_table(DB_INSTANCE* inst, const VYRWCHAR* owner_in, const VYRWCHAR* table, DB_LOGFILE_INFO** out,
                        int32_t* count, const LogFileCalls& calls) {
  if (int rc = calls.begin(inst)) return rc;
  if (!table || !*table || !out || !count) return QO_INVALID_PARAM_VALUE;
  *out = nullptr;
  *count = 0;
  const Text owner = owner_in && *owner_in ? Text(owner_in) : calls.user(inst);
  const DB_INSTANCE_HOOKS& h = ::common_state(inst)->hooks;
  if (!h.registration_by_name_hook) return QO_TABLE_NOEXIST;
  DB_REGINFO reg = {};
  if (int rc = h.registration_by_name_hook(h.server_context, table, &reg)) return rc;
  std::vector<DB_LOGFILE_INFO> rows;
  const Text condition =
      u"(" + Text(calls.registration_condition) + vyr::core::widen(std::to_string(reg.registration_id)) + u")";
  if (int rc = catalogue_rows(inst, owner, condition, nullptr, false, &rows, calls)) return rc;
  calls.list_entries(inst, nullptr, nullptr, reg.registration_id, 0, &rows);
  return hand_out(rows, out, count);
}

int db_log_grant_or_revoke(DB_INSTANCE* inst, const VYRWCHAR* owner_in, const VYRWCHAR* user, bool grant,
                           const LogFileCalls& calls) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&::common_state(inst)->xerr);
  if (!user || !*user) return QO_INVALID_PARAM_VALUE;
  const Text owner = owner_in && *owner_in ? Text(owner_in) : calls.user(inst);
  if (!calls.may_write(inst, owner)) return QO_LOGS_NOT_ENABLED;
  auto one = [&](const Text& table) {
    if (calls.grant_select) return calls.grant_select(inst, table, user, grant);
    return grant ? DB_table_grant_access(inst, table.c_str(), kSelectRight, 0, user)
                 : DB_table_revoke_access(inst, table.c_str(), kSelectRight, user);
  };
  int rc = one(calls.catalogue(inst, owner));
  if (rc != 0 && rc != QO_OBJECT_EXISTS) return rc;
  if (calls.grant_more)
    if ((rc = calls.grant_more(inst, owner, user, grant)) != 0) return rc;
  LogFileState* s = calls.state(inst);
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
    if ((rc = one(calls.data_table(inst, r))) != 0) return rc;
  }
  return rc;
}

void db_log_entries_matching(DB_INSTANCE* inst, const VYRWCHAR* name, const std::u16string* owner,
                             int64_t registration_id, int32_t data_id, std::vector<DB_LOGFILE_INFO>* out,
                             const LogFileCalls& calls) {
  LogName want;
  const bool by_name = name && calls.parse_name(inst, name, nullptr, &want) == 0;
  for (const LogFileEntry* e : calls.state(inst)->list) {
    if (e->closed) continue;
    bool match = false;
    LogName n;
    const bool parsed = calls.parse_name(inst, e->info.name, nullptr, &n) == 0;
    if (by_name) match = parsed && calls.names_equal(inst, n.database.c_str(), want.database.c_str()) &&
                         calls.same_name(inst, n, want);
    else if (owner) match = parsed && calls.names_equal(inst, n.owner.c_str(), owner->c_str());
    else match = (registration_id > 0 && registration_id == e->info.registration_id) ||
                 (data_id > 0 && data_id == e->info.data_id);
    if (match) out->push_back(e->info);
  }
}

int db_log_held_open(DB_INSTANCE* inst, const VYRWCHAR* name, const LogFileCalls& calls) {
  const LogFileState* s = calls.state(inst);
  LogName want;
  if (!s || !s->enabled || calls.parse_name(inst, name, nullptr, &want) != 0) return 0;
  for (const LogFileEntry* e : s->list) {
    LogName n;
    if (e->opened && !e->closed && calls.parse_name(inst, e->info.name, nullptr, &n) == 0 &&
        calls.same_name(inst, n, want))
      return 1;
  }
  return 0;
}

int db_log_create_begin(DB_INSTANCE* inst, DB_LOGFILE_INFO* info, const LogFileCalls& calls,
                        std::u16string (*table_name)(const DB_REGINFO& registration), bool wide_column,
                        LogName* n) {
  if (int rc = calls.begin(inst)) return rc;
  if (!info) return QO_INVALID_PARAM_VALUE;
  if (calls.parse_name(inst, info->name, nullptr, n) != 0) return QO_INVALID_PARAM_VALUE;
  if (!calls.may_write(inst, n->owner)) return QO_LOGS_NOT_ENABLED;
  info->pool_table = 0;
  info->data_db[0] = info->data_owner[0] = info->data_table[0] = 0;
  if (!(info->flags & DB_LOG_LAYER)) {
    info->layer_id = 0;
    if (!(info->flags & DB_LOG_USER_COLUMN)) info->column_name[0] = 0;
  }
  info->session_tag = (info->flags & DB_LOG_PERSISTENT) ? 0 : calls.state(inst)->session;
  info->flags &= ~vyr::common::kLogPlaceFlags;
  if (int rc = db_log_resolve_registration(inst, table_name, info)) return rc;
  if ((info->flags & DB_LOG_ROWID) && !info->reginfo.rowid_column[0]) return QO_LOG_NO_ROWID_COLUMN;
  if (info->flags & DB_LOG_LAYER)
    if (int rc = db_log_check_layer(inst, info)) return rc;
  if (info->flags & DB_LOG_USER_COLUMN)
    if (int rc = db_log_check_user_column(inst, *info, wide_column)) return rc;
  return 0;
}

int db_log_create_finish(DB_INSTANCE*, DB_LOGFILE_INFO* info, const LogName& n, int shared, LogFileEntry* reused,
                         bool same, LogFileState* state, const LogCreateFinish& f) {
  auto put = [](VYRWCHAR* out, size_t capacity, const std::u16string& text) {
    vyr::core::wcopy(out, capacity, text.c_str());
  };
  if (!reused) {
    put(info->data_db, DB_LOG_PART_LEN, f.data_database);
    if (info->pool_table > 0) {
      put(info->data_owner, DB_LOG_PART_LEN, f.pool_owner);
      put(info->data_table, DB_LOG_PART_LEN, f.pool_prefix + vyr::core::widen(std::to_string(info->pool_table)));
    } else {
      put(info->data_owner, DB_LOG_PART_LEN, n.owner);
      if (shared) put(info->data_table, DB_LOG_PART_LEN, f.shared_table);
    }
  }
  if (shared)
    if (int rc = f.ensure_shared()) return rc;
  if (reused) {
    info->data_id = info->logfile_id;
    if (!same && vyr::common::db_log_has_catalogue_row(*info))
      if (int rc = f.rename_reused()) return rc;
  } else if (!vyr::common::db_log_has_catalogue_row(*info)) {
    info->logfile_id = info->data_id = --state->countdown;
  } else {
    if (shared)
      if (int rc = f.drop_kept()) return rc;
    int rc = f.register_row();
    if (rc == QO_TABLE_NOEXIST && (rc = f.make_catalogue()) == 0) rc = f.register_row();
    if (f.registered) rc = f.registered(rc);
    if (rc != 0) return rc;
  }
  put(info->name, DB_LOG_NAME_LEN, f.kept_name);
  if (reused) {
    reused->info = *info;
  } else if (!shared) {
    if (!vyr::common::db_log_entry_add(state, *info, 1, 0)) return QO_OUT_OF_MEMORY;
  }
  return 0;
}

int db_log_create_place(DB_INSTANCE* inst, DB_LOGFILE_INFO* info, const LogName& n, int32_t connection_id,
                        void (*before)(DB_INSTANCE* inst), const LogFileCalls& calls, int* shared,
                        LogFileEntry** reused, bool* same) {
  *shared = 1;
  *reused = nullptr;
  *same = false;
  if ((info->flags & DB_LOG_PERSISTENT) || !calls.names_equal(inst, n.owner.c_str(), calls.user(inst).c_str()))
    return 0;
  if (before) before(inst);
  LogFileState* s = calls.state(inst);
  const std::u16string user = calls.user(inst);
  *reused = vyr::common::db_log_reuse_closed_entry(
      s, info,
      [&](const LogFileEntry& e) {
        LogName en;
        return calls.parse_name(inst, e.info.name, nullptr, &en) == 0 && calls.same_name(inst, en, n);
      },
      same,
      // A kept table of another owner (one a proxy session left, say) would put this
      // user's ids where that owner reads them: only a pool table or the user's own.
      [&](const LogFileEntry& e) {
        return e.info.pool_table != 0 || calls.names_equal(inst, e.info.data_owner, user.c_str());
      });
  if (*reused) {
    *shared = 0;
    return 0;
  }
  const std::unique_ptr<vyr::common::LogFileStore> store = calls.make_store(inst);
  return vyr::common::db_log_choose_data_table(s, connection_id, info, shared, *store);
}

int db_log_alter_begin(DB_INSTANCE* inst, const DB_LOGFILE_INFO* info, const LogFileCalls& calls, LogName* n,
                       DB_LOGFILE_INFO* stored, bool* unchanged) {
  *unchanged = false;
  if (int rc = calls.begin(inst)) return rc;
  if (!info) return QO_INVALID_PARAM_VALUE;
  if (calls.parse_name(inst, info->name, nullptr, n) != 0) return QO_INVALID_PARAM_VALUE;
  if (!calls.may_write(inst, n->owner)) return QO_LOGS_NOT_ENABLED;
  *stored = {};
  if (int rc = DB_log_get_by_name(inst, info->name, stored)) return rc;
  *unchanged = (stored->flags & DB_LOG_PERSISTENT) == (info->flags & DB_LOG_PERSISTENT);
  return 0;
}

int db_log_delete(DB_INSTANCE* inst, const VYRWCHAR* name, const LogFileCalls& calls) {
  if (int rc = calls.begin(inst)) return rc;
  return calls.delete_by_name(inst, name);
}

int db_log_copy(DB_INSTANCE* inst, const VYRWCHAR* source, const VYRWCHAR* target, const LogFileCalls& calls) {
  if (int rc = calls.begin(inst)) return rc;
  LogName s, t;
  if (calls.parse_name(inst, source, nullptr, &s) || calls.parse_name(inst, target, nullptr, &t))
    return QO_INVALID_PARAM_VALUE;
  if (!calls.may_write(inst, t.owner)) return QO_LOGS_NOT_ENABLED;
  // A copy onto itself would delete the source before its ids are read.
  if (calls.same_name(inst, s, t)) return QO_INVALID_PARAM_VALUE;
  DB_LOGFILE_INFO from = {}, existing = {};
  if (int rc = DB_log_get_by_name(inst, source, &from)) return rc;
  if (calls.is_open(inst, source)) return QO_LOG_OPEN;
  if (DB_log_get_by_name(inst, target, &existing) == 0)
    if (int rc = calls.delete_by_name(inst, target)) return rc;
  DB_LOGFILE_INFO to = from;
  vyr::core::wcopy(to.name, DB_LOG_NAME_LEN, t.table.c_str());
  to.session_tag = to.logfile_id = to.data_id = to.pool_table = 0;
  to.flags &= ~vyr::common::kLogPlaceFlags;
  if (int rc = DB_log_create(inst, &to)) return rc;
  if (int rc = calls.copy_rows(inst, from, to)) {
    calls.delete_by_name(inst, to.name);
    return rc;
  }
  return 0;
}

}  // namespace vyr::cli
