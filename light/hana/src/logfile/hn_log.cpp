// The log-file switch, answered without the DBMS.
#include "vyr/backend_api.h"
#include "connection/hn_instance.h"
#include "vyr/errors.h"

#define HN_FAMILY "dbdummy_kwxfuncs"

extern "C" {

// Log files need the engine's tables: an instance the open refused has none to offer.
int DB_log_init(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  return HN_EXIT(inst, inst->system_tables ? QO_FUNCTION_NOT_SUPPORTED : 0);
}

int DB_log_end(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  return HN_EXIT(inst, inst->system_tables ? QO_FUNCTION_NOT_SUPPORTED : 0);
}

}  // extern "C"

#undef HN_FAMILY  // the trace family of this file only
