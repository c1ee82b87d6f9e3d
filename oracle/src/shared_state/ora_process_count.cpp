// The count of connections the server reports, and the purge it asks for once the
// CONNECTIONS setting is reached.
#include <string>

#include "shared_state/ora_package_call.h"
#include "shared_state/ora_sm_store.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/server_config.h"

extern "C" {

int DB_instance_get_process_count(DB_INSTANCE* inst, int32_t, int32_t* count) {
  if (!inst || !count) return QO_INVALID_POINTER;
  int64_t rows = 0;
  const int32_t rc = vyr::ora::db_shared_state_store().row_count(inst, vyr::sm::SM_COUNT_PROCESSES, &rows);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DBMS error code: %d\n%U\n%U\n", inst->common.xerr.dbms_code,
                     inst->common.xerr.message, inst->common.xerr.text);
    return rc;
  }
  *count = int32_t(rows);
  if (*count == 0 || !inst->config || *count < inst->config->connections) return 0;
  // Full: rows of gone connections are purged, and the caller gets what is left.
  const std::u16string& a = inst->admin_schema;
  const vyr::ora::OraPackageBind binds[] = {{":new_count", count, 4, SQLT_INT}};
  const std::string message =
      "Error in PL/SQL block to clean up leftover entries for " + vyr::core::narrow(a.c_str()) + " instance";
  vyr::ora::db_package_run(inst, vyr::ora::db_package_call_text(a, u"pinfo_util", u"purge_unused", u":new_count"),
                           binds, message.c_str());
  return 0;
}

// Each connection's liveness is its user lock, asked of Oracle: the process-id test of
// other back-ends has no meaning here.
int DB_instance_connection_exists(DB_INSTANCE* inst, int32_t) {
  if (!inst) return QO_INVALID_POINTER;
  return QO_FUNCTION_NOT_SUPPORTED;
}

}  // extern "C"
