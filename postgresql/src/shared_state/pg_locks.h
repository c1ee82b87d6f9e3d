// Client side of the shared lock tables: every call runs one installed lock function
// on the bookkeeping connection and ends its transaction before returning. Conflicts
// (-49) and missing locks (-48) are decided by the functions.
#pragma once

#include <cstdint>
#include <string>

#include "connection/pg_instance.h"

namespace vyr::pg {

// Runs one call answering an integer on the bookkeeping connection and returns the
// answer (or the failure). Success commits; a non-zero answer or failure commits too
// with commit_always, else rolls back so that a refused change leaves nothing behind.
int db_call_secondary_int(DB_INSTANCE* inst, const std::string& sql, bool commit_always);

// Layer lock kinds 0 shared layer, 1 update layer, 2 shared area, 3 update area, 4 auto
// area; kinds 0 and 1 carry no area.
int DBS_layer_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int32_t kind, int64_t minx, int64_t miny,
                       int64_t maxx, int64_t maxy);
int DBS_layer_lock_modify(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int32_t kind, int64_t minx,
                          int64_t miny, int64_t maxx, int64_t maxy);
int DBS_layer_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int32_t layer_id, int automatic);
int DBS_layer_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id);

// State lock kinds 0 shared tree, 1 exclusive tree, 2 shared, 3 exclusive, 4 auto
// shared, 5 auto exclusive, 6 mark. A delete leaves the marks.
int DBS_state_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int64_t state_id, int32_t kind);
int DBS_state_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int64_t state_id, int automatic);
int DBS_state_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id);
// *marked = 1 when some connection holds a mark on the state.
int DBS_state_is_marked(DB_INSTANCE* inst, int64_t state_id, int32_t* marked);

// Table lock kinds 1 shared, 2 exclusive.
int DBS_table_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t registration_id, int32_t kind);
int DBS_table_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int32_t registration_id);
int DBS_table_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id);
// Shared locks on many registered tables, 200 per round trip; ids not registered are
// skipped. All or nothing: the first refusal rolls everything back.
int DBS_table_shared_schema_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t count, const int32_t* ids);

// Object lock kinds 0 shared, 1 exclusive, 2 automatic exclusive.
int DBS_object_lock_add(DB_INSTANCE* inst, int32_t vyr_id, int32_t object_id, int32_t object_type,
                        int32_t application_id, int32_t kind);
int DBS_object_lock_delete(DB_INSTANCE* inst, int32_t vyr_id, int32_t object_id, int32_t object_type,
                           int32_t application_id, int automatic);
int DBS_object_locks_delete_user(DB_INSTANCE* inst, int32_t vyr_id);

}  // namespace vyr::pg
