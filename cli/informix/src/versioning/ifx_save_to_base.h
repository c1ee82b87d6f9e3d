// A lineage of a multiversioned Informix table saved to its business table through the
// CLI family's save (vyr/cli/versioning/save_to_base.h) with Informix's versioned reads.
#pragma once

#include <cstdint>

#include "connection/ifx_instance.h"
#include "vyr/cli/versioning/save_to_base.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

const vyr::cli::SaveToBasePolicy& ifx_save_to_base_policy();
// The names of one save: the business table under its database and owner, its delta
// tables, the admin tables, the registration's row-id column, and the lineage written
// from the save's numbers; the columns are the caller's. -66 for a name the statements
// cannot paste.
int db_save_target_names(DB_INSTANCE* inst, const DB_REGINFO& reg, int64_t state, int64_t lineage_name,
                         vyr::cli::SaveTarget* x);
// The save's steps through the runner, the source's part after state 0 written into its
// lineage slot with the save's numbers and the connection's slot given back afterwards.
// Nothing is committed or rolled back here.
int db_save_to_base_run(DB_INSTANCE* inst, vyr::cli::SaveTarget& x, vyr::cli::SaveRunner& runner);

}  // namespace vyr::informix
