// The state-tree tools' safe point: called once a table has been examined or cleaned
// and its lock released. A non-zero answer asks the run to stop there: the tables done
// stay done, the others are not touched.
#pragma once

#include "connection/pg_instance.h"
#include "vyr/reginfo.h"

namespace vyr::pg {

using StateTreeToolPoint = int (*)(DB_INSTANCE* inst, const DB_REGINFO& table);
// Null removes it. Tests use it to stop a run part-way and to look at the instance as
// the tools have set it up.
void db_state_tree_tools_set_point(StateTreeToolPoint point);

}  // namespace vyr::pg
