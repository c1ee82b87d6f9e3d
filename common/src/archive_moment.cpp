#include "vyr/common/archive_moment.h"

#include <new>
#include <vector>

#include "vyr/common/state.h"
#include "vyr/errors.h"

namespace vyr::common {

int db_archive_differences_moment(DB_INSTANCE* instance, int32_t count, const VYRWCHAR* const* tables,
                                  double* moment, ArchiveMomentSteps& steps) {
  if (!instance || !moment || count < 0 || (count > 0 && !tables)) return QO_INVALID_POINTER;
  *moment = 0;
  if (int rc = steps.may_start()) return rc;
  try {
    std::vector<std::u16string> names;
    for (int32_t i = 0; i < count; ++i) {
      if (!tables[i]) return QO_INVALID_POINTER;
      if (int rc = steps.target(tables[i], &names)) return rc;
    }
    if (int rc = steps.begin()) return rc;
    int rc = 0;
    for (const std::u16string& name : names)
      if ((rc = steps.lock(name)) != 0) break;
    double at = 0;
    if (rc == 0) rc = steps.clock(&at);
    DB_XERR& xerr = common_state(instance)->xerr;
    const DB_XERR kept = xerr;
    const int undo = steps.release();
    if (rc != 0) {
      xerr = kept;
      return rc;
    }
    if (undo != 0) return undo;
    *moment = at;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::common
