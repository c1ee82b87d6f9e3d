// Whether the instance can be upgraded: its installed procedures' release decides.
#include <cstdint>

#include "vyr/backend_api.h"
#include "vyr/errors.h"

extern "C" {

int DB_connection_is_instance_upgradeable(DB_INSTANCE* inst, int32_t* answer) {
  if (!inst || !answer) return QO_INVALID_POINTER;
  int32_t check = 1;
  const int rc = DB_instance_stored_procedures_exists(inst, &check);
  // 0: the procedures are current; 1: they need making again. Any other answer is a
  // failure and leaves the caller's flag as it was.
  if (rc == 0 || rc == 1) {
    *answer = rc;
    return 0;
  }
  return rc;
}

}  // extern "C"
