// The srid a coordinate reference is stored under and the coordinate reference of a
// table's spatial column, found by the layers and tables code (set at the open; the
// exports' folder sits below them).
#include "connection/ora_instance.h"
#include "vyr/backend/layers.h"
#include "vyr/errors.h"

extern "C" {

int DB_connection_get_valid_srid(DB_INSTANCE* inst, int32_t kind, KxCoordRef* coordref, int32_t* srid) {
  if (!inst || !coordref || !srid) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  *srid = -999;
  if (!inst->valid_srid) return QO_OPERATION_NOT_AVAILABLE;
  return inst->valid_srid(inst, kind, coordref, srid);
}

int DB_table_get_coordref(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, const VYRWCHAR* column,
                          int32_t, KxCoordRef* coordref) {
  if (!inst || !table || !column || !coordref) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (!inst->table_coordref) return QO_OPERATION_NOT_AVAILABLE;
  return inst->table_coordref(inst, user, table, column, coordref);
}

}  // extern "C"
