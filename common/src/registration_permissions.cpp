#include "vyr/common/registration_permissions.h"

#include "vyr/common/state.h"
#include "vyr/errors.h"

namespace vyr::common {

int db_registration_export_get_permissions(DB_INSTANCE* instance, const DB_REGINFO* registration, int32_t* bits,
                                           RegistrationPermissionsRead read) {
  if (!bits) return QO_INVALID_POINTER;
  *bits = 0;
  if (!instance || !registration) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&common_state(instance)->xerr);
    return read(instance, *registration, bits);
  } catch (...) {
    *bits = 0;
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::common
