// The in-place upgrade of an older ST_Geometry type's operators and index type, and the
// checks that mend what a partial installation or an older release lacks. Every step
// asks the dictionary first, so the steps run on any older schema and again on a current
// one.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"

namespace vyr::ora {

// The type declarations of an older release brought to the current methods and
// attributes in place; nothing without the upgrade-needed flag.
int32_t db_stgeom_upgrade_types(DB_INSTANCE* inst);
// Operators moved between packages, missing bindings and operators added, the rename
// trigger replaced, the index type's operator list and statistics made current. The
// srid 0 reference of the same upgrade is made by its caller (db_stgeom_create_srid0).
// Both answer the first failure of a probe or of a step whose change was missing (0 when
// none): the caller keeps the upgrade-needed flag then. The steps that always run are not
// counted; they fail harmlessly on a current schema.
int32_t db_stgeom_upgrade_operators(DB_INSTANCE* inst);
// The ST_Contains binding taken off the index type when it is there (the index type does
// not answer it); 0, or the probe's or the change's failure.
int32_t db_stgeom_drop_contains_binding(DB_INSTANCE* inst);
// The event triggers (lenient) and the aggregates when missing; the aggregates' answer.
int32_t db_stgeom_check_objects(DB_INSTANCE* inst);

}  // namespace vyr::ora
