// The locator ids a registered table keeps in its METADATA rows, through the CLI
// family's read of them.
#include "registry/db2_metadata_reads.h"
#include "vyr/backend_api.h"

extern "C" {

int DB_registered_table_get_locator(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t** ids, int32_t* count) {
  return vyr::cli::db_registered_table_get_locator(vyr::db2::db_metadata_read_policy(), inst, reg, ids, count);
}

}  // extern "C"
