// Questions about other instances sharing the database, in a back-end that keeps one
// instance a database: each answers "not supported", with the caller's flag cleared first;
// the count of instances is 0.
#include <cstdint>

#include "vyr/backend/admin_entries.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

extern "C" {

VYR_EXPORT int DB_instance_dependent_instances_exist(DB_INSTANCE*) { return QO_FUNCTION_NOT_SUPPORTED; }

VYR_EXPORT int DB_instance_hasregdata_inother_instances(DB_INSTANCE*, int32_t* count) {
  if (count) *count = 0;
  return QO_FUNCTION_NOT_SUPPORTED;
}

VYR_EXPORT int DB_instance_has_connections(DB_INSTANCE*, int32_t* count) {
  if (count) *count = 0;
  return QO_FUNCTION_NOT_SUPPORTED;
}

// No instances table: no other instance is counted.
VYR_EXPORT int DB_instance_get_instances_count(DB_INSTANCE* inst, int32_t* count) {
  if (!inst || !count) return QO_INVALID_POINTER;
  *count = 0;
  return 0;
}

}  // extern "C"
