// The coordinate-system text of a projection code, from the projection library alone.
#include "connection/ora_instance.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/proj/rq.h"
#include "vyr/spatial_ref_record.h"

extern "C" int DB_connection_get_srtext(DB_INSTANCE* inst, int32_t srid, VYRWCHAR* text) {
  if (!inst || !text) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  text[0] = 0;
  // A code the library does not know leaves the text empty; the answer stays 0.
  if (RqObject* system = rq_factory_coordsys(srid)) {
    char narrow[1024] = {};
    const int32_t n = rq_coordsys_to_string(system, narrow, sizeof narrow);
    rq_coordsys_del(system);
    if (n >= 0) vyr::core::wcopy_utf8(text, DB_SRTEXT_WIDE_LEN, narrow);
  }
  return 0;
}
