// The delta rows of a multiversioned table: deletes rows, adds rows, the tables a state
// modified, and the moves of delta rows between states and into the base table. State
// lists are comma lists of state ids. Results are 0 or a negative product code.
#pragma once

#include <cstdint>

#include "vyr/backend/registry.h"
#include "vyr/backend/version_sql.h"
#include "vyr/reginfo.h"
#include "vyr/types.h"

struct DB_INSTANCE;
struct DB_STREAM;

extern "C" {

// Records that the version of row_id made in creating_state was deleted in deleting_state.
VYR_EXPORT int DB_registered_table_insert_delete_row(DB_INSTANCE* inst, const DB_REGINFO* registration,
                                                     int64_t row_id, int64_t creating_state, int64_t deleting_state);
// Removes the adds row (row_id, state).
VYR_EXPORT int DB_registered_table_delete_adds_row(DB_STREAM* stream, const DB_REGINFO* registration, int32_t unused,
                                                   int64_t row_id, int64_t state, int32_t unused2,
                                                   const int32_t* xml_ids, int32_t raster_id);
// Marks the table modified in the state (nothing without a state).
VYR_EXPORT int DB_registered_table_mark_modified(DB_INSTANCE* inst, const DB_REGINFO* registration,
                                                 const DB_STATE_INFO* state);
// Removes every adds and deletes row of the listed states.
VYR_EXPORT int DB_registered_table_remove_state_list(DB_INSTANCE* inst, const DB_REGINFO* registration,
                                                     const VYRWCHAR* state_list);
VYR_EXPORT int DB_registered_table_remove_state(DB_INSTANCE* inst, const DB_REGINFO* registration, int64_t state_id);
// Copies the changes of the source states onto the target state; one unit.
VYR_EXPORT int DB_registered_table_copy_changes(DB_INSTANCE* inst, const DB_REGINFO* registration,
                                                int64_t target_state, int32_t unused,
                                                const VYRWCHAR* deletes_lineage, const VYRWCHAR* source_states,
                                                const VYRWCHAR* adds_lineage);
// Merges the changes of the merged states into the base table and drops the delta rows
// of the discarded states and of the state itself; one unit.
VYR_EXPORT int DB_registered_table_make_state_base(DB_INSTANCE* inst, const DB_REGINFO* registration, int64_t state,
                                                   int32_t unused, const VYRWCHAR* merged_states,
                                                   const VYRWCHAR* discarded_states);
// The state whose version of row_id lineage l1 sees (0 the base row), -22 when none.
VYR_EXPORT int DB_registered_table_get_row_state(DB_INSTANCE* inst, DB_STREAM* stream,
                                                 const DB_REGINFO* registration, int64_t unused,
                                                 const VYRWCHAR* unused_text, const DB_LINEAGE_SUBQUERY* l1,
                                                 const DB_LINEAGE_SUBQUERY* l2, int64_t row_id, int64_t* state,
                                                 int64_t* feature_id, int32_t** xml_ids, int32_t* raster_id);
// The rows as the source state's lineage has them become the rows of the target state.
VYR_EXPORT int DB_registered_table_copy_state_rows(DB_INSTANCE* inst, const DB_REGINFO* registration,
                                                   int64_t source_state, const VYRWCHAR* source_lineage,
                                                   int64_t source_lineage_name, int64_t target_state,
                                                   const VYRWCHAR* target_lineage, int64_t target_lineage_name,
                                                   const int64_t* row_ids, int64_t count);
// The rows take back what the state's lineage had before the state.
VYR_EXPORT int DB_registered_table_restore_rows_from_lineage_by_rowid(DB_INSTANCE* inst,
                                                                      const DB_REGINFO* registration, int64_t state,
                                                                      int64_t lineage_name, const int64_t* row_ids,
                                                                      int64_t count);
// The rows lose the changes made in the state.
VYR_EXPORT int DB_registered_table_restore_rows(DB_INSTANCE* inst, const DB_REGINFO* registration, int64_t state,
                                                const int64_t* row_ids, int32_t count);
}  // extern "C"
