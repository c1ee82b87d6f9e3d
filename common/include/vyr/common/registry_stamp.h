// The registry's change stamp moved after a registered table's columns changed.
#pragma once

#include "vyr/backend_api.h"

namespace vyr::common {

// What a column change's steps answer when no stamp is due: they wrote nothing, or
// moved the stamp themselves after their last write.
constexpr int kRegistryStampNotDue = 1;

// A registered table whose columns changed (added, dropped, renamed, a definition
// altered) moves the registry's stamp at the DBMS's time, so that every connection
// holding facts of its queries reads them again. `rc`, the change's own answer, stays
// the call's when it failed; kRegistryStampNotDue is 0 without a stamp.
int db_registered_columns_changed(DB_INSTANCE* inst, int rc);

}  // namespace vyr::common
