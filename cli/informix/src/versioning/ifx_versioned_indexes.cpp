// One index of a registered Informix table made or dropped together with its copies on
// the adds table and the history table (registry/ifx_registered_indexes.h).
#include "connection/ifx_instance.h"
#include "registry/ifx_registered_indexes.h"
#include "vyr/backend_api.h"

extern "C" {

int DB_registered_table_create_index(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* columns,
                                     int32_t unique, const VYRWCHAR* index, const VYRWCHAR* keyword) {
  if (inst) vyr_xerr_clear(&inst->common.xerr);
  return vyr::cli::db_registered_table_create_index(vyr::informix::registered_index_policy(), inst, reg, columns,
                                                    unique, index, keyword);
}

int DB_registered_table_drop_index(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* index) {
  if (inst) vyr_xerr_clear(&inst->common.xerr);
  return vyr::cli::db_registered_table_drop_index(vyr::informix::registered_index_policy(), inst, reg, index);
}

}  // extern "C"
