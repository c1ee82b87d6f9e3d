// The server's question whether the kwexstore utility package needs (re)installation.
#include "connection/ora_instance.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

extern "C" {

int DB_connection_is_kwx_util_upgradeable(DB_INSTANCE* inst, int32_t* answer) {
  if (!inst || !answer) return QO_INVALID_POINTER;
  const int rc = DB_kwx_util_functions_exists(inst);
  if (rc < 0) return rc;
  *answer = rc;
  return 0;
}

}  // extern "C"
