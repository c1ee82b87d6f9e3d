// Versioned-view editing for plain SQL sessions: the functions that parse version
// names, keep a session's edit state in temporary tables, branch and lock states, create
// and delete versions, and open and close edits.
#pragma once

#include "connection/pg_instance.h"

namespace vyr::pg {

// Installs the family in order; the first failing create or grant ends it.
int db_create_mv_edit_functions(DB_INSTANCE* inst);

}  // namespace vyr::pg
