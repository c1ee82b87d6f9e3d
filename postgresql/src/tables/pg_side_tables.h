// How an upgrade finds a side table (or side view) of a column that an older release
// made: without the row policies, or updatable, and whether the caller may change it.
#pragma once

#include <string>

#include "connection/pg_instance.h"

namespace vyr::pg {

enum class SideTableState {
  absent,         // no such table or view
  current,        // a table with row security and its four vyr_ policies, a view not updatable
  stale,          // neither, and the caller may alter it (its owner, or a member of the owner's role)
  not_alterable,  // neither, and the caller may not
};

// The state of a table by its schema and name as the catalogue keeps them (read from the
// catalogue, so that a caller without rights on the schema learns it too); *view tells a
// view from a table.
int db_side_table_state(DB_INSTANCE* inst, const std::string& schema, const std::string& name, SideTableState* state,
                        bool* view);
// Drops the vyr_ policies a table has, so that a full set can be made again.
int db_side_table_drop_policies(DB_INSTANCE* inst, const std::string& qualified);

}  // namespace vyr::pg
