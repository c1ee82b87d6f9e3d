// The log-file exports: the common bodies (vyr/common/log_file_exports.h) with Oracle's
// policy, and Oracle's own open, create, lookup, close and end.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "catalog/ora_dbms_names.h"
#include "catalog/ora_names.h"
#include "logfile/ora_log.h"
#include "statement/ora_cursor.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/logfile.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/log_file_exports.h"
#include "vyr/common/log_file_open.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

using namespace vyr::ora;

namespace {

bool log_same_name(DB_INSTANCE* inst, const std::u16string& a, const std::u16string& b) {
  return db_wstr_casecmp(inst, a.c_str(), b.c_str()) == 0;
}

bool log_entry_named(DB_INSTANCE* inst, const LogFileEntry& e, const OraLogName& want) {
  OraLogName n;
  return db_log_parse_name(inst, e.info.name, nullptr, &n) == 0 && log_same_name(inst, n.owner, want.owner) &&
         log_same_name(inst, n.name, want.name);
}

int log_full_record(DB_INSTANCE* inst, const DB_LOGFILE_INFO* in, DB_LOGFILE_INFO* out) {
  return DB_log_get_by_name(inst, in->name, out);
}

}  // namespace

const vyr::common::LogFileExportPolicy& vyr::ora::db_log_export_policy() {
  static const vyr::common::LogFileExportPolicy p{
      [](DB_INSTANCE* inst) { return &inst->log_state; },
      db_log_session_number,
      [](DB_INSTANCE* inst) -> const DB_SERVER_CONFIG* { return inst->config; },
      [](DB_INSTANCE*) {},
      db_log_current_user,
      vyr::common::log_store_of<OraLogStore>,
      vyr::common::log_name_parses<OraLogName, db_log_parse_name>,
      log_full_record,
      db_log_count_rows,
  };
  return p;
}

namespace {

const vyr::common::LogFileExportPolicy& log_policy() { return db_log_export_policy(); }

// The ids of a log file opened for reading, 100 a fetch, on a cursor of the connection.
int log_open_reader(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, std::unique_ptr<vyr::common::Cursor>* out) {
  auto made = std::make_unique<OraCursor>();
  OraCursor& c = *made;
  *out = std::move(made);
  const bool by_id = !db_log_without_data_id(log);
  int rc = c.prepare(inst, nullptr,
                     u"SELECT DISTINCT vyr_row_id FROM " + db_make_logfile_data_table_name(inst, log) + u" " +
                         (by_id ? u"WHERE logfile_data_id = :lf_data_id" : u""));
  if (rc == 0 && by_id) rc = c.setInt(1, 0, log.data_id);
  if (rc == 0) rc = c.executeRowset(int32_t(kLogBlock));
  if (rc == 0 && !(c.getState() & OraCursor::kHasRow)) rc = c.fetch();
  return rc;
}

const vyr::common::LogFileReadPolicy kLogReadPolicy{log_open_reader, nullptr};

// The registration of the record's table, from the server's hook.
int log_resolve_registration(DB_INSTANCE* inst, DB_LOGFILE_INFO* info) {
  if (info->registration_id > 0 && info->registration_id == info->reginfo.registration_id) return 0;
  DB_INSTANCE_HOOKS& h = inst->common.hooks;
  DB_REGINFO reg = {};
  int rc = QO_TABLE_NOEXIST;
  if (info->registration_id > 0 && h.registration_by_id_hook)
    rc = h.registration_by_id_hook(h.server_context, info->registration_id, &reg);
  else if (info->table_name[0] && h.registration_by_name_hook)
    rc = h.registration_by_name_hook(h.server_context, info->table_name, &reg);
  if (rc != 0) return rc;
  if (reg.registration_id == 0) return QO_TABLE_NOEXIST;
  info->reginfo = reg;
  info->registration_id = reg.registration_id;
  return 0;
}

// The catalogue of the owner, made when missing; inside a user transaction it cannot be.
int ensure_catalogue(DB_INSTANCE* inst, const std::u16string& owner) {
  if (db_log_system_tables_exist(inst, owner) == 0) return 0;
  if (db_trans_in_user_trans(inst)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "in DB_log_create... Cannot create log sys tables while user %U has open transactions. error "
                     "code = %d\n",
                     owner.c_str(), QO_LOG_SYSTEM_FAILURE);
    return QO_LOG_SYSTEM_FAILURE;
  }
  return db_log_system_tables_create(inst, owner);
}

// A stored log file of another registration is no log file for a writing open here.
const vyr::common::LogFileOpenPolicy kLogOpenPolicy{
    [](DB_INSTANCE* inst, const DB_LOGFILE_INFO& stored, const VYRWCHAR* table) {
      OraTableName want;
      return db_parse_table_name(table, db_log_current_user(inst), &want) == 0 &&
             db_equal_table_names(inst, stored.table_name, want.owner, want.table);
    },
    true,
};

int create_log(DB_INSTANCE* inst, DB_LOGFILE_INFO* info) {
  OraLogName n;
  if (db_log_parse_name(inst, info->name, nullptr, &n) != 0) return QO_INVALID_PARAM_VALUE;
  if (!db_log_may_write(inst, n.owner)) return QO_LOGS_NOT_ENABLED;
  DB_LOGFILE_INFO existing = {};
  if (DB_log_get_by_name(inst, info->name, &existing) == 0) return QO_LOG_EXISTS;
  LogFileState* s = db_log_state(inst);
  if (!(info->flags & DB_LOG_LAYER)) info->layer_id = 0;
  if (!(info->flags & (DB_LOG_LAYER | DB_LOG_USER_COLUMN))) info->column_name[0] = 0;
  // Where the ids go is the back-end's choice, never the caller's.
  info->flags &= ~(DB_LOG_STANDALONE | DB_LOG_SESSION | DB_LOG_WHOLE_NAME);
  info->pool_table = 0;
  info->data_owner[0] = info->data_table[0] = 0;
  if (int rc = log_resolve_registration(inst, info)) return rc;
  if ((info->flags & DB_LOG_ROWID) && !info->reginfo.rowid_column[0]) return QO_LOG_NO_ROWID_COLUMN;
  int shared = 1;
  LogFileEntry* reused = nullptr;
  bool same = false;
  // A temporary log file of the current user's own may get a table of its own: first the
  // table of a log file the connection deleted; one the admin makes for another owner
  // stays in that owner's shared table. Under proxy sessions no deleted entry is taken:
  // it may be another owner's.
  if (!(info->flags & DB_LOG_PERSISTENT) && log_same_name(inst, n.owner, db_log_current_user(inst))) {
    if (!inst->proxy_active)
      reused = vyr::common::db_log_reuse_closed_entry(
          s, info,
          [&](const LogFileEntry& e) {
            OraLogName en;
            return db_log_parse_name(inst, e.info.name, nullptr, &en) == 0 && log_same_name(inst, en.name, n.name);
          },
          &same);
    OraLogStore store(inst);
    if (!reused)
      if (int rc = vyr::common::db_log_choose_data_table(s, db_get_current_vyr_id(inst), info, &shared, store))
        return rc;
  }
  if (reused) {
    // Its table, ids and catalogue row are the new log file's.
    info->data_id = info->logfile_id;
    if (!same && vyr::common::db_log_has_catalogue_row(*info))
      if (int rc = S_update_logfile_name(inst, n.owner, n.name, info->logfile_id)) {
        reused->closed = 1;
        return rc;
      }
    vyr::core::wcopy(info->name, DB_LOG_NAME_LEN, (n.owner + u"." + n.name).c_str());
    reused->info = *info;
    return 0;
  }
  if (vyr::common::db_log_in_own_table(*info) && info->pool_table == 0)
    vyr::core::wcopy(info->data_owner, DB_LOG_PART_LEN, n.owner.c_str());
  if (!vyr::common::db_log_has_catalogue_row(*info)) {
    // A pool table's log file is known to this connection only.
    vyr::core::wcopy(info->name, DB_LOG_NAME_LEN, (n.owner + u"." + n.name).c_str());
    info->logfile_id = info->data_id = --s->countdown;
    info->session_tag = s->session;
  } else {
    if (int rc = ensure_catalogue(inst, n.owner)) return rc;
    // A deleted log file of that name kept by the connection goes first, with its row.
    if (!vyr::common::db_log_in_own_table(*info)) db_log_drop_deleted_entry(inst, n.owner, n.name);
    int rc = S_register_logfile(inst, n.owner, n.name, info);
    if (rc == QO_TABLE_NOEXIST) {
      // The catalogue went since it was found: made again, then the row once more.
      inst->log_catalogues.clear();
      if ((rc = ensure_catalogue(inst, n.owner)) == 0) rc = S_register_logfile(inst, n.owner, n.name, info);
    }
    if (rc != 0) return rc;
  }
  // Its table stays with the log file through a hidden entry.
  if (vyr::common::db_log_in_own_table(*info) || !vyr::common::db_log_has_catalogue_row(*info))
    if (!vyr::common::db_log_entry_add(s, *info, 1, 0)) return QO_OUT_OF_MEMORY;
  return 0;
}

// For the log-file exports written once in common.
const vyr::common::LogFileRegistration kLogFiles(log_policy(), kLogReadPolicy, db_log_combine_policy());

}  // namespace

extern "C" {

int DB_log_init(DB_INSTANCE* inst) { return vyr::common::db_log_export_init(inst, log_policy()); }

int DB_log_end(DB_INSTANCE* inst) {
  if (!inst) return 0;
  LogFileState* s = db_log_state(inst);
  if (!s) return 0;
  if (s->enabled) {
    OraLogStore store(inst);
    for (LogFileEntry* e : s->list) {
      // A persistent log file keeps what its writer buffered.
      if (e->mode != 0 && !e->closed && (e->info.flags & DB_LOG_PERSISTENT))
        if (int rc = vyr::common::db_log_flush_entry(s, e, store))
          MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error writing the ids of log file %U (%d).\n",
                           e->info.name, rc);
    }
    // The deleted log files the connection kept, then its other temporary ones and
    // those of gone connections.
    {
      std::vector<std::pair<std::u16string, std::u16string>> kept;
      for (const LogFileEntry* e : s->list) {
        OraLogName n;
        if (e->closed && db_log_parse_name(inst, e->info.name, nullptr, &n) == 0) kept.emplace_back(n.owner, n.name);
      }
      for (const auto& [owner, bare] : kept) db_log_drop_deleted_entry(inst, owner, bare);
    }
    if (int rc = db_log_purge_logfiles(inst))
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error purging logfiles: %d\n", rc);
    // Shared rows of log files emptied by a new data id, when only the shared table serves.
    if (!s->max_standalone && !s->allow_session) {
      if (int rc = S_log_purge_deleted_data(inst, db_log_current_user(inst)))
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error purging logfiles: %d\n", rc);
    }
    std::vector<int32_t> released;
    for (LogFileEntry* e : s->list) {
      const int32_t pool = e->info.pool_table;
      if (pool <= 0 || std::find(released.begin(), released.end(), pool) != released.end()) continue;
      released.push_back(pool);
      if (int rc = db_log_pool_release_id(inst, pool))
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error release logfile pool table %d (%d).\n", pool, rc);
    }
  }
  db_log_state_free(inst);
  return 0;
}

int DB_log_open(DB_INSTANCE* inst, DB_LOGFILE_INFO* info, int32_t mode, int32_t* descriptor) {
  if (int rc = vyr::common::db_log_export_begin(inst, log_policy())) return rc;
  if (!descriptor || !info) return QO_INVALID_POINTER;
  *descriptor = 0;
  if (mode < 0 || mode > 3) return QO_INVALID_PARAM_VALUE;
  try {
    return vyr::common::db_log_export_open(inst, log_policy(), db_log_combine_policy(), kLogOpenPolicy, info, mode,
                                           descriptor);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_log_create(DB_INSTANCE* inst, DB_LOGFILE_INFO* info) {
  if (int rc = vyr::common::db_log_export_begin(inst, log_policy())) return rc;
  if (!info) return QO_INVALID_PARAM_VALUE;
  try {
    return create_log(inst, info);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_log_get_by_name(DB_INSTANCE* inst, const VYRWCHAR* name, DB_LOGFILE_INFO* out) {
  if (int rc = vyr::common::db_log_export_begin(inst, log_policy())) return rc;
  if (!name || !*name || !out) return QO_INVALID_PARAM_VALUE;
  OraLogName n;
  if (db_log_parse_name(inst, name, nullptr, &n) != 0) return QO_INVALID_PARAM_VALUE;
  try {
    for (const LogFileEntry* e : db_log_state(inst)->list)
      if (!e->closed && log_entry_named(inst, *e, n)) {
        *out = e->info;
        return 0;
      }
    std::vector<DB_LOGFILE_INFO> rows;
    const int rc = S_cached_query_logfile(inst, n.owner, n.name, &rows);
    if (rc == QO_TABLE_NOEXIST || (rc == 0 && rows.empty())) return QO_LOG_NOEXIST;
    if (rc != 0) return rc;
    if (vyr::common::db_log_kept_for_reuse(*db_log_state(inst), rows[0].logfile_id)) return QO_LOG_NOEXIST;
    DB_LOGFILE_INFO r = rows[0];
    DB_INSTANCE_HOOKS& h = inst->common.hooks;
    if (r.registration_id > 0 && h.registration_by_id_hook &&
        h.registration_by_id_hook(h.server_context, r.registration_id, &r.reginfo) == 0)
      vyr::core::wcopy(r.table_name, DB_LOG_TABLE_LEN,
                       (std::u16string(r.reginfo.owner) + u"." + r.reginfo.table_name).c_str());
    // A layer log file's layer id and spatial column are its table's layer's: the
    // catalogue row keeps neither.
    if ((r.flags & DB_LOG_LAYER) && r.table_name[0]) {
      QO_LAYER* layer = nullptr;
      if (int lrc = DB_layer_get_info_by_table_name(inst, nullptr, r.table_name, nullptr, nullptr, &layer)) return lrc;
      if (!layer) return QO_TABLE_NOEXIST;
      r.layer_id = layer->layer_id;
      vyr::core::wcopy(r.column_name, DB_LOG_COLUMN_LEN, layer->spatial_column);
    }
    *out = r;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
