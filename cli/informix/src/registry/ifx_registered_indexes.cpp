// Several indexes of a registered Informix table made together with their copies on the
// adds table and the history table (versioning/ifx_versioned_indexes.h).
#include "connection/ifx_instance.h"
#include "versioning/ifx_versioned_indexes.h"
#include "vyr/backend_api.h"

extern "C" {

int DB_registered_table_create_indexes(DB_INSTANCE* inst, const DB_REGINFO* reg, int16_t count,
                                       const DB_INDEX_DESC* indexes, const VYRWCHAR* keyword) {
  if (inst) vyr_xerr_clear(&inst->common.xerr);
  return vyr::cli::db_registered_table_create_indexes(vyr::informix::registered_index_policy(), inst, reg, count,
                                                      indexes, keyword);
}

}  // extern "C"
