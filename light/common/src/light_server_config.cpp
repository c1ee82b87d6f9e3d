// The server's settings of a light instance: built-in values, no SERVER_CONFIG table.
#include "vyr/backend_api.h"
#include "vyr/light/light_instance.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/odbc/light_session.h"

#define LIGHT_FAMILY "dbsvr_config"

namespace vyr::light {

void db_eflags_to_wkt_type(int32_t flags, int32_t* out) {
  constexpr int32_t kPoint = 0x2, kLine = 0x4, kArea = 0x10, kZ = 0x10000, kM = 0x80000, kMulti = 0x40000;
  int kinds = ((flags & kPoint) ? 1 : 0) + ((flags & kLine) ? 1 : 0) + ((flags & kArea) ? 1 : 0);
  if (kinds > 1) {
    *out = 0;
    return;
  }
  if (kinds == 0) return;
  int base = (flags & kPoint) ? 4 : (flags & kLine) ? 12 : 16;
  int multi = (flags & kMulti) ? ((flags & kPoint) ? 4 : 8) : 0;
  int zm = ((flags & kZ) ? 2 : 0) + ((flags & kM) ? 1 : 0);
  *out = base + multi + zm;
}

}  // namespace vyr::light

extern "C" {

int DB_server_config_read(DB_INSTANCE* inst, int32_t, DB_SERVER_CONFIG* c) {
  if (!c) return QO_INVALID_POINTER;
  light_server_config_defaults(c);
  if (!inst) return 0;
  return LIGHT_EXIT(inst, inst->system_tables ? QO_FUNCTION_NOT_SUPPORTED : 0);
}

}  // extern "C"

#undef LIGHT_FAMILY  // the trace family of this file only
