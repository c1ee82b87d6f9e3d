#include "vyr/cli/shared_state/session_end.h"

#include "vyr/common/backend.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"

namespace vyr::cli {

int db_connection_session_end(DB_INSTANCE* inst, int32_t connection_id, int32_t session,
                              const std::function<int(int32_t)>& end) {
  if (end) {
    if (int rc = end(session)) {
      MUB_print_vyrerr(common_state(inst)->log, VYR_LOG_ERROR,
                       "DB_connection_terminate_process()::\n\t Error (%d) Terminate process with vyr_id = %d and "
                       "process = %d\n",
                       rc, connection_id, session);
      return rc;
    }
  }
  vyr::sm::SharedStateStore& store = vyr::common::backend().shared_state_store();
  (void)store.layer_locks_delete_user(inst, connection_id);
  (void)store.state_locks_delete_user(inst, connection_id);
  (void)store.table_locks_delete_user(inst, connection_id);
  (void)store.object_locks_delete_user(inst, connection_id);
  (void)store.pinfo_delete(inst, connection_id);
  return 0;
}

}  // namespace vyr::cli
