// What a log file's delete by name asks before it touches anything, over the back-end's
// log-file policies.
#pragma once

#include "vyr/backend_api.h"
#include "vyr/common/log_file_exports.h"

namespace vyr::common {

// QO_INVALID_PARAM_VALUE for no name or one that does not split, QO_LOG_OPEN while this
// connection holds it open, QO_LOGS_NOT_ENABLED when the current user may not change
// it; else 0.
int db_log_delete_check(DB_INSTANCE* instance, const LogFileExportPolicy& policy, const LogFileCombinePolicy& names,
                        const VYRWCHAR* name);

}  // namespace vyr::common
