// The in-place upgrade of an older ST_Geometry type's operators and index type, and the
// checks that mend what a partial installation or an older release lacks. Every step
// asks the dictionary first, so the steps run on any older schema and again on a current
// one.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"

namespace vyr::ora {

// Operators moved between packages, missing bindings and operators added, the index
// type's operator list and statistics made current; 0 whatever the steps answered.
int32_t db_stgeom_upgrade_operators(DB_INSTANCE* inst);
// The event triggers (lenient) and the aggregates when missing; the aggregates' answer.
int32_t db_stgeom_check_objects(DB_INSTANCE* inst);

}  // namespace vyr::ora
