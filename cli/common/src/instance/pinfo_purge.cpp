#include "vyr/cli/instance/pinfo_purge.h"

#include "vyr/common/backend.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::cli {

int db_pinfo_purge_unused(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  CommonInstanceState* state = ::common_state(inst);
  if (!state->backend) return QO_OPERATION_NOT_AVAILABLE;
  try {
    const int rc = state->backend->shared_state_store().lock_and_process_tables_purge(inst);
    if (rc != 0) {
      const DB_XERR& x = state->xerr;
      MUB_print_vyrerr(state->log, VYR_LOG_ERROR,
                       "ERROR in clearing lock and process tables.\nError: %d\nDBMS error code: %d\n%U\n%U\n", rc,
                       int(x.dbms_code), x.message, x.text);
    }
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::cli
