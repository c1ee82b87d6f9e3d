// The row-id settings a view registered over a layer takes from the layer's table
// (vyr/cli/registry/registry_services.h): a layer in SQL Server's own geometry or
// geography type has no feature ids of the engine.
#include "versioning/mss_registry.h"
#include "vyr/cli/registry/registry_services.h"

extern "C" int DB_registration_set_rowid_info(DB_INSTANCE* inst, DB_REGINFO* registration, int32_t base_layer_id) {
  return vyr::cli::db_registration_set_rowid_info(vyr::sqlserver::db_registry_service_policy(), inst, registration,
                                                  base_layer_id);
}
