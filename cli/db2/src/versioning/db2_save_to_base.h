// A lineage of a multiversioned DB2 table saved to its business table through the CLI
// family's save (vyr/cli/versioning/save_to_base.h) with DB2's versioned reads and its
// form of an update from a derived table.
#pragma once

#include <cstdint>

#include "vyr/cli/versioning/save_to_base.h"
#include "vyr/reginfo.h"

struct DB_INSTANCE;

namespace vyr::db2 {

const vyr::cli::SaveToBasePolicy& db2_save_to_base_policy();
// The names of one save: the business table under its owner, its delta tables, the admin
// tables, the registration's row-id column; the columns and the lineage are the caller's.
// -322 for a name that is no identifier.
int db_save_target_names(DB_INSTANCE* inst, const DB_REGINFO& reg, int64_t state, int64_t lineage_name,
                         vyr::cli::SaveTarget* x);

// The save's steps through the runner: the lineage subquery and the predicate of the
// lineage's part after state 0 written with the save's numbers (no marker, nothing from
// outside), the connection's predicate given back afterwards. Nothing is committed or
// rolled back here.
int db_save_to_base_run(DB_INSTANCE* inst, vyr::cli::SaveTarget& x, vyr::cli::SaveRunner& runner);

}  // namespace vyr::db2
