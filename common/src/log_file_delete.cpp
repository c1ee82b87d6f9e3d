#include "vyr/common/log_file_delete.h"

#include "vyr/errors.h"

namespace vyr::common {

int db_log_delete_check(DB_INSTANCE* instance, const LogFileExportPolicy& policy, const LogFileCombinePolicy& names,
                        const VYRWCHAR* name) {
  if (!name || !*name) return QO_INVALID_PARAM_VALUE;
  if (names.is_open(instance, name)) return QO_LOG_OPEN;
  if (!policy.name_parses(instance, name)) return QO_INVALID_PARAM_VALUE;
  if (!names.may_write(instance, name)) return QO_LOGS_NOT_ENABLED;
  return 0;
}

}  // namespace vyr::common
