// The instance's fixed facts that a catalogue question answers: the engine's
// administrator and the release of the engine's tables (none here).
#include <cstring>

#include "vyr/backend_api.h"
#include "connection/hn_instance.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

#define HN_FAMILY "dbinstance_io"

using vyr::core::wcopy;

extern "C" {

int DB_instance_get_admin_user(DB_INSTANCE* inst, VYRWCHAR* out) {
  if (out) wcopy(out, HN_NAME_LEN, u"vyr");
  return inst ? HN_EXIT(inst, 0) : 0;
}

int DB_instance_get_release(DB_INSTANCE* inst, RELEASE_RECORD* release) {
  if (!inst || !release) return QO_INVALID_POINTER;
  if (inst->system_tables) return HN_EXIT(inst, QO_FUNCTION_NOT_SUPPORTED);
  std::memset(release, 0, sizeof *release);
  release->release = -1;
  return HN_EXIT(inst, 0);
}

}  // extern "C"

#undef HN_FAMILY  // the trace family of this file only
