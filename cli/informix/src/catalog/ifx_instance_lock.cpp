// The instance lock: a share lock on the release table, held until the user's
// transaction ends.
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

extern "C" {

// A failure leaves the caller's transaction as it was: it is the caller's to end.
int DB_instance_lock(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  const int rc = vyr::informix::db_execute_ddlsql(inst, u"LOCK TABLE VERSION IN SHARE MODE", false,
                                                  vyr::informix::kKeepOpen);
  if (rc == 0) return 0;
  // No release table to lock.
  if (rc == vyr::informix::kNoRowTouched || rc == QO_TABLE_NOEXIST) return QO_FAILURE;
  return QO_DB_IO_ERROR;
}

}  // extern "C"
