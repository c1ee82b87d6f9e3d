// Change stamps on SQL Server: the catalogue tables' stamps read together, one table's
// stamp moved forward through its procedure, and the lineages' stamps.
#pragma once

#include <cstdint>

#include "connection/mss_instance.h"
#include "vyr/common/shared_state_store.h"

namespace vyr::sqlserver {

// The five stamps (SmStampIndex order) as calendar times; -37 without a row.
int DBS_table_get_last_modified_list(DB_INSTANCE* inst, int64_t stamps[SM_STAMP_COUNT]);
// Stamps one catalogue table with *when; the stored stamp (at least a second after the
// previous one) comes back in *when.
int DBS_table_time_last_modified_set(DB_INSTANCE* inst, int32_t which, int64_t* when);
// A lineage's stamp and that of lineage -1; a lineage without a row reads 1, older than
// any stored stamp.
int DBS_lineage_time_last_modified_get(DB_INSTANCE* inst, int64_t lineage, int64_t* stamp, int64_t* tree_stamp);
int DBS_lineage_time_last_modified_set(DB_INSTANCE* inst, int64_t lineage, int64_t when);

}  // namespace vyr::sqlserver
