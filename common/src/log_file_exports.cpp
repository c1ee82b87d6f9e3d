// The log-file exports every back-end with log files answers alike.
#include "vyr/common/log_file_exports.h"

#include <functional>
#include <new>

#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::common {
namespace {

LogFileState* state_of(DB_INSTANCE* instance, const LogFileExportPolicy& policy) {
  return *policy.state_slot(instance);
}

// The reader of a log file opened for reading: the back-end's cursor over its ids.
struct CursorReader final : LogIdReader {
  std::unique_ptr<Cursor> cursor;
};

LogFilePolicies& registered_policies() {
  static LogFilePolicies policies;
  return policies;
}

}  // namespace

const LogFilePolicies& log_file_policies() { return registered_policies(); }

LogFileRegistration::LogFileRegistration(const LogFileExportPolicy& exports, const LogFileReadPolicy& read,
                                         const LogFileCombinePolicy& combine) {
  registered_policies() = {&exports, &read, &combine};
}

int db_log_export_begin(DB_INSTANCE* instance, const LogFileExportPolicy& policy) {
  if (!instance) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(instance);
  const LogFileState* s = state_of(instance, policy);
  return s && s->enabled ? 0 : QO_LOGS_NOT_ENABLED;
}

int db_log_export_init(DB_INSTANCE* instance, const LogFileExportPolicy& policy) {
  if (!instance) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(instance);
  LogFileState** slot = policy.state_slot(instance);
  if (!*slot) *slot = new (std::nothrow) LogFileState();
  LogFileState* s = *slot;
  if (!s) return QO_OUT_OF_MEMORY;
  const DB_SERVER_CONFIG* cfg = policy.server_config(instance);
  db_log_start(s, policy.session_tag(instance), cfg ? cfg->maxstandalonelogs : s->max_standalone,
               cfg ? cfg->allowsessionlogfile : s->allow_session, cfg ? cfg->holdlogpooltables : s->hold_pool);
  policy.purge_at_start(instance);
  s->enabled = 1;
  return 0;
}

int db_log_export_take_ids(DB_INSTANCE* instance, const LogFileExportPolicy& policy, int32_t descriptor,
                           const int64_t* ids, int32_t count, bool add) {
  if (int rc = db_log_export_begin(instance, policy)) return rc;
  try {
    std::unique_ptr<LogFileStore> store = policy.store(instance);
    return db_log_take_ids(state_of(instance, policy), descriptor, ids, count, add, *store);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_log_export_get_by_fdes(DB_INSTANCE* instance, const LogFileExportPolicy& policy, int32_t descriptor,
                              DB_LOGFILE_INFO* out) {
  if (int rc = db_log_export_begin(instance, policy)) return rc;
  if (!out) return QO_INVALID_PARAM_VALUE;
  const LogFileEntry* e = db_log_entry_find(state_of(instance, policy), descriptor);
  if (!e) return QO_INVALID_LOG_DESCRIPTOR;
  *out = e->info;
  return 0;
}

int db_log_export_get_id_list(DB_INSTANCE* instance, const LogFileExportPolicy& policy, const LogFileReadPolicy& read,
                              int32_t descriptor, int32_t most, int64_t* ids, int32_t* count) {
  if (int rc = db_log_export_begin(instance, policy)) return rc;
  try {
    auto open = [&](LogFileEntry* e) -> int {
      auto* reader = new CursorReader();
      e->reader.reset(reader);
      return read.open(instance, e->info, &reader->cursor);
    };
    auto take = [](LogFileEntry* e, int64_t* id) {
      Cursor& cursor = *static_cast<CursorReader*>(e->reader.get())->cursor;
      int ind = 0;
      cursor.getInt64(1, &ind, id);
      return cursor.fetch();
    };
    std::function<void()> finished;
    if (read.finished) finished = [&] { read.finished(instance); };
    return db_log_read_ids(state_of(instance, policy), descriptor, most, ids, count, open, take, finished);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_log_export_count(DB_INSTANCE* instance, const LogFileExportPolicy& policy, const DB_LOGFILE_INFO* info,
                        int64_t* count) {
  if (int rc = db_log_export_begin(instance, policy)) return rc;
  if (!info || !count) return QO_INVALID_PARAM_VALUE;
  *count = 0;
  try {
    if (!policy.name_parses(instance, info->name)) return QO_INVALID_PARAM_VALUE;
    DB_LOGFILE_INFO r;
    if (int rc = policy.full_record(instance, info, &r)) return rc;
    std::unique_ptr<LogFileStore> store = policy.store(instance);
    if (int rc = db_log_flush_writers(state_of(instance, policy), r.logfile_id, *store)) return rc;
    return policy.count_rows(instance, r, count);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_log_export_combine(DB_INSTANCE* instance, const LogFileExportPolicy& policy,
                          const LogFileCombinePolicy& combine, const VYRWCHAR* first, const VYRWCHAR* second,
                          const VYRWCHAR* result, int32_t operation, int64_t* count) {
  if (int rc = db_log_export_begin(instance, policy)) return rc;
  if (!first || !second || !result || !count) return QO_INVALID_PARAM_VALUE;
  *count = 0;
  try {
    if (!policy.name_parses(instance, first) || !policy.name_parses(instance, second) ||
        !policy.name_parses(instance, result))
      return QO_INVALID_PARAM_VALUE;
    if (!combine.may_write(instance, result)) return QO_LOGS_NOT_ENABLED;
    if (operation < 1 || operation > 4) return QO_INVALID_PARAM_VALUE;
    const bool onto_first = combine.same_name(instance, result, first);
    const bool onto_second = !onto_first && combine.same_name(instance, result, second);
    const bool in_place = onto_first || onto_second;
    if (combine.is_open(instance, first) || combine.is_open(instance, second)) return QO_LOG_OPEN;
    DB_LOGFILE_INFO a = {}, b = {};
    if (int rc = combine.get_by_name(instance, first, &a)) return rc;
    if (int rc = combine.get_by_name(instance, second, &b)) return rc;
    DB_LOGFILE_INFO existing = {};
    if (!in_place && combine.get_by_name(instance, result, &existing) == 0) return QO_LOG_EXISTS;
    if ((a.flags & kLogKindFlags) != (b.flags & kLogKindFlags) || a.layer_id != b.layer_id ||
        a.registration_id != b.registration_id)
      return QO_INVALID_PARAM_VALUE;
    // A result that replaces an input is built under a temporary name first.
    VYRWCHAR made[DB_LOG_NAME_LEN] = {};
    if (in_place) {
      if (int rc = combine.make_name(instance, made)) return rc;
    } else {
      vyr::core::wcopy(made, DB_LOG_NAME_LEN, combine.result_name(instance, result));
    }
    DB_LOGFILE_INFO out = a;
    vyr::core::wcopy(out.name, DB_LOG_NAME_LEN, made);
    out.session_tag = out.logfile_id = out.data_id = out.pool_table = 0;
    out.flags &= ~kLogPlaceFlags;
    if (in_place) out.flags &= ~DB_LOG_PERSISTENT;
    if (int rc = combine.create(instance, &out)) return rc;
    const std::u16string created = out.name;
    int rc = combine.run(instance, db_log_combine_sql(operation, a, combine.data_table(instance, a), b,
                                                      combine.data_table(instance, b), out,
                                                      combine.data_table(instance, out)));
    if (rc == 0) rc = combine.count(instance, out, count);
    if (rc != 0) {
      combine.delete_by_name(instance, created.c_str());
      return rc;
    }
    if (!in_place) return 0;
    DB_LOGFILE_INFO target = onto_first ? a : b;
    rc = combine.clear(instance, onto_first ? first : second, &target);
    if (rc == 0) {
      rc = combine.copy_rows(instance, out, target);
      // The input is empty now: the temporary log file keeps the only copy of the ids.
      if (rc != 0) return rc;
    }
    const int dropped = combine.delete_by_name(instance, created.c_str());
    return rc != 0 ? rc : dropped;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_log_export_close(DB_INSTANCE* instance, const LogFileExportPolicy& policy, int32_t descriptor) {
  if (int rc = db_log_export_begin(instance, policy)) return rc;
  try {
    std::unique_ptr<LogFileStore> store = policy.store(instance);
    return db_log_close_descriptor(state_of(instance, policy), descriptor, *store);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_log_export_make_name(DB_INSTANCE* instance, const LogFileExportPolicy& policy, VYRWCHAR* name) {
  if (int rc = db_log_export_begin(instance, policy)) return rc;
  if (!name) return QO_INVALID_POINTER;
  try {
    vyr::core::wcopy(name, DB_LOG_NAME_LEN,
                     db_log_make_temp_name(state_of(instance, policy), policy.current_user(instance)));
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  return 0;
}

}  // namespace vyr::common
