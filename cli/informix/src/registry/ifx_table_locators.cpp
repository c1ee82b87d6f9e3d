// The locator ids a registered table keeps in its metadata rows, through the CLI family's
// read of them; the current database stands in for a registration without one.
#include "catalog/ifx_metadata_reads.h"
#include "vyr/backend_api.h"

extern "C" {

int DB_registered_table_get_locator(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t** ids, int32_t* count) {
  return vyr::cli::db_registered_table_get_locator(vyr::informix::db_metadata_read_policy(), inst, reg, ids, count);
}

}  // extern "C"
