// Every stored spatial reference at once (the family's read over Informix's reference
// table), and the srid of a stored reference equal to a client's.
#include "spatial_ref/ifx_srids.h"
#include "vyr/backend_api.h"
#include "vyr/cli/spatial_ref/spatial_ref_rows.h"
#include "vyr/errors.h"
#include "vyr/spatial_ref_record.h"

extern "C" {

// Without the engine's tables there is no reference to list, as there is none to read.
int DB_spatial_ref_get_info_list(DB_INSTANCE* inst, DB_SREFINFO** list, int32_t* count) {
  if (inst && list && count && !inst->system_tables) {
    vyr_xerr_clear(&inst->common.xerr);
    *list = nullptr;
    *count = 0;
    return 0;
  }
  return vyr::cli::db_spatial_ref_get_info_list(vyr::informix::ifx_spatial_ref_policy(), inst, list, count);
}

// QO_SPATIALREF_EXISTS with the srid of the stored reference equal to the record's (as a
// layer's srid is found); the find's failure, -255 for none, otherwise.
int DB_spatial_ref_check(DB_INSTANCE* inst, DB_SREFINFO* record) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (!record || !record->coordref) return QO_INVALID_POINTER;
  return vyr::informix::db_guard_memory([&]() -> int {
    int32_t found = 0;
    if (int rc = vyr::informix::db_srid_find(inst, record->coordref, &found)) return rc;
    record->srid = found;
    return QO_SPATIALREF_EXISTS;
  });
}

}  // extern "C"
