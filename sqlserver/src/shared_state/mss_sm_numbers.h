// The figures the shared-state manager asks the DBMS for on SQL Server: row counts and
// largest ids of the engine's tables, one new id of an object type, and the state of the
// administrator's DEFAULT version.
#pragma once

#include <cstdint>

#include "connection/mss_instance.h"
#include "vyr/common/shared_state_store.h"

namespace vyr::sqlserver {

// "select count(*)" of a counted table.
int DBS_shared_row_count(DB_INSTANCE* inst, vyr::sm::SmCountedTable table, int64_t* count);
// "select max(<id>)" of the layers, registrations or raster columns (0 when empty).
int DBS_shared_largest_id(DB_INSTANCE* inst, vyr::sm::SmLargestId which, int64_t* id);
// One id of an object-id type (5-12) through VYR_get_primary_oid.
int DBS_shared_object_id_get(DB_INSTANCE* inst, int32_t id_type, int64_t* id);
// The state id of the administrator's DEFAULT version.
int DBS_default_state_get(DB_INSTANCE* inst, int64_t* state_id);

}  // namespace vyr::sqlserver
