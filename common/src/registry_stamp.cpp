#include "vyr/common/registry_stamp.h"

#include "vyr/common/backend.h"
#include "vyr/common/shared_state_stamps.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/errors.h"

namespace vyr::common {

int db_registered_columns_changed(DB_INSTANCE* inst, int rc) {
  if (rc == kRegistryStampNotDue) return 0;
  if (rc != 0) return rc;
  try {
    int64_t now = 0;
    rc = DB_dbms_current_time(inst, &now);
    return rc == 0 ? backend().shared_state_store().table_touch(inst, SM_STAMP_REGISTRY, &now) : rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::common
