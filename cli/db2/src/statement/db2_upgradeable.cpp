// Whether the instance can be upgraded: its installed procedures' release decides.
#include <cstdint>

#include "vyr/backend_api.h"
#include "vyr/cli/statement/instance_upgradeable.h"

extern "C" {

int DB_connection_is_instance_upgradeable(DB_INSTANCE* inst, int32_t* answer) {
  return vyr::cli::db_connection_is_instance_upgradeable(inst, answer);
}

}  // extern "C"
