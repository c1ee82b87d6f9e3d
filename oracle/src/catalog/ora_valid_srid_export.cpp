// The srid a coordinate reference is stored under, found by the layers code (set at the
// open; the export's folder sits below it).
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

}  // extern "C"
