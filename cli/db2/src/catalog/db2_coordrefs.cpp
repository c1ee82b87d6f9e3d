// Coordinate references of srids for clients: a srid's definition text.
#include <cstring>
#include <string>

#include "catalog/db2_srids.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/spatial_ref_record.h"

extern "C" {

int DB_connection_get_srtext(DB_INSTANCE* inst, int32_t srid, VYRWCHAR* text) {
  using namespace vyr::db2;
  if (!inst || !text) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  text[0] = 0;
  KxCoordRef* ref = nullptr;
  if (int rc = db_coordref_create_with_text(&ref, kSrtextBytes)) return rc;
  const int rc = db_lookup_srid(inst, srid, ref);
  if (rc == 0) vyr::core::wcopy(text, DB_SRTEXT_WIDE_LEN, vyr::core::widen(ref->description ? ref->description : ""));
  db_coordref_free_with_text(ref);
  return rc;
}

}  // extern "C"
