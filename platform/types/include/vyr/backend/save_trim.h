// Folding the delta rows of a multiversioned table back: saving a lineage into the base
// table and trimming a stretch of a lineage onto its high state.
#pragma once

#include <cstdint>

#include "vyr/backend/version_sql.h"
#include "vyr/reginfo.h"
#include "vyr/types.h"

struct DB_INSTANCE;

extern "C" {

// Writes what the lineage of the state sees into the base table and removes the lineage's
// delta rows. Leaves the transaction open on success, rolls back on failure.
VYR_EXPORT int DB_registered_table_save_to_base(DB_INSTANCE* inst, const DB_REGINFO* registration, int64_t state_id,
                                                int32_t unused, const DB_LINEAGE_SUBQUERY* lineage,
                                                const VYRWCHAR* lineage_text, int32_t unused2);
// Moves the surviving row versions of the stretch from start to high onto high and drops
// the rest. trimmed_list lists the trimmed states; k1..k4 as the lineage records of the
// stretch (k1, k2) and of the trimmed states (k3, k4, or the plain list when not bound).
VYR_EXPORT int DB_registered_table_trim_states(DB_INSTANCE* inst, const DB_REGINFO* registration, int64_t high_state,
                                               int64_t start_state, int32_t unused, const VYRWCHAR* trimmed_list,
                                               const DB_LINEAGE_SUBQUERY* k1, const DB_LINEAGE_SUBQUERY* k2,
                                               const DB_LINEAGE_SUBQUERY* k3, const DB_LINEAGE_SUBQUERY* k4,
                                               int32_t high_is_leaf);

}  // extern "C"
