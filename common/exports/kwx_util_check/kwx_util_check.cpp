// Whether the kwexstore utility functions need installing again, as every back-end that
// has their own test answers it.
#include <cstdint>

#include "vyr/backend_api.h"
#include "vyr/errors.h"

extern "C" {

// The utility routines' own test answers: 0 or 1 goes to the flag, any other answer is
// returned with the flag as it was.
VYR_EXPORT int DB_connection_is_kwx_util_upgradeable(DB_INSTANCE* inst, int32_t* answer) {
  if (!inst || !answer) return QO_INVALID_POINTER;
  const int rc = DB_kwx_util_functions_exists(inst);
  if (rc != 0 && rc != 1) return rc;
  *answer = rc;
  return 0;
}

}  // extern "C"
