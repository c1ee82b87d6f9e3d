// One index of a registered DB2 table made or dropped together with its copies on the
// adds table and the history table (registry/db2_registered_indexes.h).
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "registry/db2_registered_indexes.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend_api.h"

extern "C" {

int DB_registered_table_create_index(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* columns,
                                     int32_t unique, const VYRWCHAR* index, const VYRWCHAR* keyword) {
  if (inst) vyr::db2::db_instance_xerr_clear(inst);
  return vyr::cli::db_registered_table_create_index(vyr::db2::db2_registered_index_policy(), inst, reg, columns,
                                                    unique, index, keyword);
}

int DB_registered_table_drop_index(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* index) {
  if (inst) vyr::db2::db_instance_xerr_clear(inst);
  return vyr::cli::db_registered_table_drop_index(vyr::db2::db2_registered_index_policy(), inst, reg, index);
}

}  // extern "C"
