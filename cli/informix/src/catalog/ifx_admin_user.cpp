// The instance's administrator: the build keeps none apart from the engine's schema.
#include "catalog/ifx_names.h"
#include "connection/ifx_instance.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

extern "C" int DB_instance_get_admin_user(DB_INSTANCE* inst, VYRWCHAR* user) {
  if (!inst || !user) return QO_INVALID_POINTER;
  vyr::core::wcopy(user, IFX_NAME_LEN, vyr::informix::db_admin_name());
  return 0;
}
