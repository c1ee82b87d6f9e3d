#include "vyr/common/log_file_open.h"

#include <string>

#include "vyr/common/log_open_mode.h"
#include "vyr/errors.h"

namespace vyr::common {

int db_log_export_open(DB_INSTANCE* instance, const LogFileExportPolicy& policy, const LogFileCombinePolicy& names,
                       const LogFileOpenPolicy& open, DB_LOGFILE_INFO* info, int32_t mode, int32_t* descriptor) {
  if (!policy.name_parses(instance, info->name)) return QO_INVALID_PARAM_VALUE;
  const bool may_write = names.may_write(instance, info->name);
  DB_LOGFILE_INFO stored = {};
  const int found = names.get_by_name(instance, info->name, &stored);
  if (found != 0 && found != QO_LOG_NOEXIST) return found;
  if (found == 0) {
    if (info->table_name[0] && !open.same_table(instance, stored, info->table_name)) return QO_LOG_EXISTS;
    if (open.registration_must_match && mode != 0 && info->registration_id > 0 &&
        info->registration_id != stored.registration_id)
      return QO_WRONG_LAYER_OR_TABLE;
    *info = stored;
  }
  if (int rc = db_log_open_by_mode(mode, found, may_write,
                                   {[&] { return names.create(instance, info); },
                                    [&] { return names.clear(instance, info->name, info); }, nullptr}))
    return rc;
  LogFileState* s = *policy.state_slot(instance);
  const std::u16string want = info->name;
  const std::unique_ptr<LogFileStore> store = policy.store(instance);
  LogFileEntry* taken = nullptr;
  int rc = db_log_entry_reopen(
      s, info, mode, [&](const LogFileEntry& e) { return names.same_name(instance, e.info.name, want.c_str()); },
      *store, &taken);
  if (rc != 0) return rc;
  if (taken) {
    *descriptor = taken->descriptor;
    return 0;
  }
  LogFileEntry* e = db_log_entry_add(s, *info, mode, 1);
  if (!e) return QO_OUT_OF_MEMORY;
  *descriptor = e->descriptor;
  return 0;
}

}  // namespace vyr::common
