// The edit view of a table archived in place, with its three INSTEAD OF triggers, made
// and dropped: what turning archiving on and off does, and what making the table's view
// again does for a table that archives in place.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ora_instance.h"
#include "registry/ora_nv_view_drop.h"
#include "statement/ora_vya.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

// The view (named `view`, in the table owner's schema) and its triggers made again over
// the table's columns; the registration then carries the archiving flag and the view's
// name (the registry's stamp moves), and the view gets exactly the table's grants.
int db_archive_create_nv_view(DB_INSTANCE* inst, const DB_REGINFO& registration, const std::u16string& view);

}  // namespace vyr::ora
