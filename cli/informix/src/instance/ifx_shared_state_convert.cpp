// The upgrade hand-over of the shared state on Informix.
#include "instance/ifx_root_store.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::informix {

int InformixRootStore::shared_state_convert(DB_INSTANCE* inst, int32_t, const RELEASE_RECORD* old, VYR_ERRLOG* log) {
  if (!inst || !old) return QO_INVALID_POINTER;
  if (old->release >= VYR_RELEASE_NUMBER) {
    MUB_print_vyrerr(log, VYR_LOG_DIAG, "Shared state at release %d: nothing to convert.\n", int(old->release));
    return 0;
  }
  // Going on would leave the older release's generators as they were under a new
  // release number.
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "Shared state of release %d cannot be converted on Informix.\n",
                   int(old->release));
  return QO_FUNCTION_NOT_SUPPORTED;
}

}  // namespace vyr::informix
