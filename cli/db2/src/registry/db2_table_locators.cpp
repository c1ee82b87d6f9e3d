// The locator ids a registered table keeps in its METADATA rows ("Locator ID" of the
// engine's class), the table's names bound as values: the CLI family's read
// (vyr/cli/catalog/locator_rows.h) with DB2's texts.
#include "tables/db2_locators.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"

extern "C" {

int DB_registered_table_get_locator(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t** ids, int32_t* count) {
  return vyr::db2::db_registered_table_locator_ids(inst, reg, ids, count);
}

}  // extern "C"
