#include "vyr/common/log_open_mode.h"

#include "vyr/errors.h"

namespace vyr::common {

int db_log_open_by_mode(int32_t mode, int found, bool may_write, const LogOpenSteps& steps) {
  const auto check = [&] { return steps.check_existing ? steps.check_existing() : 0; };
  switch (mode) {
    case 0:
      return found;
    case 1:
      if (!may_write) return QO_LOGS_NOT_ENABLED;
      if (found != 0) return steps.create();
      if (int rc = check()) return rc;
      return steps.clear();
    case 2:
      if (found != 0) return found;
      if (!may_write) return QO_LOGS_NOT_ENABLED;
      return check();
    default:
      if (found == 0) return QO_LOG_EXISTS;
      if (!may_write) return QO_LOGS_NOT_ENABLED;
      return steps.create();
  }
}

}  // namespace vyr::common
