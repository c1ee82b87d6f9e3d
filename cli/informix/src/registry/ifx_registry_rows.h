// The table registry's rows on Informix, written through the engine's routines of the
// admin schema on the primary connection (a rename on the secondary), each answering its
// code in one row.
#pragma once

#include "connection/ifx_instance.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

// The registration's row; with `auto_register` a row there already (the routine's -268,
// or SQLSTATE 23505) is -218, committed, with a warning line.
int db_sp_registry_def_insert(DB_INSTANCE* inst, const DB_REGINFO* reg, bool auto_register);

// The row's changeable values; with `in_unit` inside the caller's unit of work, which
// ends it (nothing committed or rolled back here), else ended as the export ends it.
int db_sp_registry_def_update(DB_INSTANCE* inst, const DB_REGINFO* reg, bool in_unit);

}  // namespace vyr::informix
