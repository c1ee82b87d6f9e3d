// The rows of dead connections removed on request: the server's start on a paused
// instance and the set-up's count of connected clients ask for it.
#include "connection/mss_instance.h"
#include "vyr/backend_api.h"
#include "vyr/common/backend.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

extern "C" int DB_pinfo_purge_unused(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (!inst->common.backend) return QO_OPERATION_NOT_AVAILABLE;
  try {
    const int rc = inst->common.backend->shared_state_store().lock_and_process_tables_purge(inst);
    if (rc != 0) {
      const DB_XERR& x = inst->common.xerr;
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "ERROR in clearing lock and process tables.\nError: %d\nDBMS error code: %d\n%U\n%U\n", rc,
                       int(x.dbms_code), x.message, x.text);
    }
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}
