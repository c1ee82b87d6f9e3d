// DB2 for z/OS ends no other connection's application for the engine: both the right and
// the termination answer "not available", and nothing is read, written or ended.
#include "vyr/backend_api.h"
#include "vyr/errors.h"

extern "C" {

int DB_connection_user_has_terminate_priv(DB_INSTANCE*, const VYRWCHAR*, int32_t*) {
  return QO_OPERATION_NOT_AVAILABLE;
}

int DB_connection_terminate_process(DB_INSTANCE*, int32_t, int32_t) { return QO_OPERATION_NOT_AVAILABLE; }

}  // extern "C"
