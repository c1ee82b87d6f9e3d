/*
 * Turns the stored-procedures check into a 0 or 1 answer and passes other result codes back with
 * the answer unwritten.
 */
#include "vyr/cli/statement/instance_upgradeable.h"

#include "vyr/errors.h"

namespace vyr::cli {

int db_connection_is_instance_upgradeable(DB_INSTANCE* inst, int32_t* answer) {
  if (!inst || !answer) return QO_INVALID_POINTER;
  int32_t check = 1;
  const int rc = DB_instance_stored_procedures_exists(inst, &check);
  if (rc == 0 || rc == 1) {
    *answer = rc;
    return 0;
  }
  return rc;
}

}  // namespace vyr::cli
