// The kwexstore tables' change counters, over SQL Server's table of them.
#include "catalog/mss_object_names.h"
#include "connection/mss_instance.h"
#include "vyr/backend_api.h"
#include "vyr/cli/catalog/kwx_counters.h"
#include "vyr/errors.h"

extern "C" {

// The instance is tested first because the counter table's name is built from it.
int DB_kwxtable_get_timestamp(DB_INSTANCE* inst, const VYRWCHAR* table, uint32_t* counter) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    return vyr::cli::db_kwxtable_get_timestamp(
        inst, vyr::sqlserver::db_make_kwx_tables_last_modified_table_name(inst), table, counter);
  } catch (...) {
    // Building the name can throw, and no exception may leave a function with C linkage, so
    // whatever is thrown comes back as this one code.
    return QO_OUT_OF_MEMORY;
  }
}

// Follows the same rules as the single read: null instance refused, exceptions turned into a
// return code.
int DB_kwxtable_get_timestamp_list(DB_INSTANCE* inst, DB_KWX_TABLE_TIMESTAMP** list, int32_t* count) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    return vyr::cli::db_kwxtable_get_timestamp_list(
        inst, vyr::sqlserver::db_make_kwx_tables_last_modified_table_name(inst), list, count);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
