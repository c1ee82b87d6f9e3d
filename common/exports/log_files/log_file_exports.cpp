// The log-file exports that are the common bodies of vyr/common/log_file_exports.h over
// the policies the back-end registered: one definition for every back-end that names
// the group.
#include "vyr/backend_api.h"
#include "vyr/common/log_file_exports.h"
#include "vyr/errors.h"

namespace {

using vyr::common::log_file_policies;

// Without a registration the library keeps no log files: the answer of the begin
// before DB_log_init.
int not_enabled(DB_INSTANCE* inst) { return inst ? QO_LOGS_NOT_ENABLED : QO_INVALID_POINTER; }

}  // namespace

extern "C" {

VYR_EXPORT int DB_log_add_id_list(DB_INSTANCE* inst, int32_t descriptor, const int64_t* ids, int32_t count) {
  const auto& p = log_file_policies();
  if (!p.exports) return not_enabled(inst);
  return vyr::common::db_log_export_take_ids(inst, *p.exports, descriptor, ids, count, true);
}

VYR_EXPORT int DB_log_delete_id_list(DB_INSTANCE* inst, int32_t descriptor, const int64_t* ids, int32_t count) {
  const auto& p = log_file_policies();
  if (!p.exports) return not_enabled(inst);
  return vyr::common::db_log_export_take_ids(inst, *p.exports, descriptor, ids, count, false);
}

VYR_EXPORT int DB_log_get_id_list(DB_INSTANCE* inst, int32_t descriptor, int32_t most, int64_t* ids, int32_t* count) {
  const auto& p = log_file_policies();
  if (!p.exports) return not_enabled(inst);
  return vyr::common::db_log_export_get_id_list(inst, *p.exports, *p.read, descriptor, most, ids, count);
}

VYR_EXPORT int DB_log_get_by_fdes(DB_INSTANCE* inst, int32_t descriptor, DB_LOGFILE_INFO* out) {
  const auto& p = log_file_policies();
  if (!p.exports) return not_enabled(inst);
  return vyr::common::db_log_export_get_by_fdes(inst, *p.exports, descriptor, out);
}

VYR_EXPORT int DB_log_count(DB_INSTANCE* inst, const DB_LOGFILE_INFO* info, int64_t* count) {
  const auto& p = log_file_policies();
  if (!p.exports) return not_enabled(inst);
  return vyr::common::db_log_export_count(inst, *p.exports, info, count);
}

VYR_EXPORT int DB_log_combine(DB_INSTANCE* inst, const VYRWCHAR* first, const VYRWCHAR* second, const VYRWCHAR* result,
                   int32_t operation, int64_t* count) {
  const auto& p = log_file_policies();
  if (!p.exports) return not_enabled(inst);
  return vyr::common::db_log_export_combine(inst, *p.exports, *p.combine, first, second, result, operation, count);
}

VYR_EXPORT int DB_log_close(DB_INSTANCE* inst, int32_t descriptor) {
  const auto& p = log_file_policies();
  if (!p.exports) return not_enabled(inst);
  return vyr::common::db_log_export_close(inst, *p.exports, descriptor);
}

VYR_EXPORT int DB_log_make_name(DB_INSTANCE* inst, VYRWCHAR* name) {
  const auto& p = log_file_policies();
  if (!p.exports) return not_enabled(inst);
  return vyr::common::db_log_export_make_name(inst, *p.exports, name);
}

}  // extern "C"
