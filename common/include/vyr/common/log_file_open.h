// DB_log_open's body over a back-end's log-file policies: the stored log file of the
// caller's name found, made or emptied as the mode asks, then taken again from the
// connection's open list or added to it under a new descriptor.
#pragma once

#include <cstdint>

#include "vyr/backend_api.h"
#include "vyr/common/log_file_exports.h"

namespace vyr::common {

// What the open asks of the back-end beyond its other log-file policies.
struct LogFileOpenPolicy {
  // The table the caller names (as written; no owner is the current user's) is the
  // stored log file's table.
  bool (*same_table)(DB_INSTANCE* instance, const DB_LOGFILE_INFO& stored, const VYRWCHAR* table);
  // An open other than for reading refuses a stored log file of another registration
  // than the caller's (QO_WRONG_LAYER_OR_TABLE).
  bool registration_must_match = false;
};

// After the export's own checks (instance, records, mode 0 to 3, *descriptor cleared):
// QO_INVALID_PARAM_VALUE for a name that does not split; QO_LOG_EXISTS for a stored log
// file of another table than the caller names; then db_log_open_by_mode's answers. *info
// becomes the stored record when there is one.
int db_log_export_open(DB_INSTANCE* instance, const LogFileExportPolicy& policy, const LogFileCombinePolicy& names,
                       const LogFileOpenPolicy& open, DB_LOGFILE_INFO* info, int32_t mode, int32_t* descriptor);

}  // namespace vyr::common
