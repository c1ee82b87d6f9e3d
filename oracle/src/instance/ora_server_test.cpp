// The liveness test of a connection: a DBMS time read that goes to the DBMS.
#include "catalog/ora_names.h"
#include "connection/ora_instance.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

extern "C" {

// The typical codes of a lost connection answer -409.
int DB_instance_test_server(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  inst->clock_offset = 0x7FFFFFFF;  // unknown: the read goes to the DBMS
  int64_t now = 0;
  const int rc = DB_dbms_current_time(inst, &now);
  if (rc != QO_DB_IO_ERROR) return rc;
  switch (inst->common.xerr.dbms_code) {
    case 28: case 1012: case 1089: case 1092: case 3113: case 3114: case 12514:
      return QO_DB_CONNECTION_LOST;
    default:
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error in testing server status (%d)\nError: << %U >>\n",
                       int(inst->common.xerr.dbms_code), inst->common.xerr.message);
      return QO_DB_IO_ERROR;
  }
}

}  // extern "C"
