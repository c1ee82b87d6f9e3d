// Updates and deletes of table rows through a stream: rows chosen by a WHERE text, one
// row by its row id, or a list of row ids. Values come per column in the forms of a
// fetch (see stream_query.h) with indicators DB_IND_NULL / DB_IND_VALUE.
#pragma once

#include <cstdint>

#include "vyr/column_def.h"
#include "vyr/reginfo.h"
#include "vyr/types.h"

struct DB_STREAM;
struct DB_STATE_SELECT;

extern "C" {

// The update of every row that the WHERE text selects. `where` is the caller's malloc'ed
// buffer, freed here; an update without one is refused at execution.
VYR_EXPORT int DB_stream_init_update_table(DB_STREAM* stream, const DB_REGINFO* registration, const VYRWCHAR* table,
                                           int16_t column_count, const VYRWCHAR* const* columns, VYRWCHAR* where);
// The client types of the update columns.
VYR_EXPORT int DB_stream_init_update_buffer(DB_STREAM* stream, int16_t column_count, const DB_COLUMN_DEF* defs);
// -1005 when no row was updated.
VYR_EXPORT int DB_stream_execute_update_table(DB_STREAM* stream, const int16_t* indicators, void** values,
                                              int32_t log_descriptor);
// The update of one row of a registered table by its row id; row id -1: the row id is the
// last value of each row, and the last column name becomes the row-id column.
VYR_EXPORT int DB_stream_init_set_row(DB_STREAM* stream, const DB_REGINFO* registration, int64_t row_id,
                                      int16_t column_count, VYRWCHAR** columns, int32_t* unused);
// The same for a table without registration, keyed by the stream's no-registration
// row-id column, which is the last column (-113 without one).
VYR_EXPORT int DB_stream_init_set_noreg_row(DB_STREAM* stream, const VYRWCHAR* table, int16_t column_count,
                                            VYRWCHAR** columns);
// -1005 when the row was not found.
VYR_EXPORT int DB_stream_execute_update_row(DB_STREAM* stream, const int16_t* indicators, void** values,
                                            int32_t unused, VYRWCHAR* rowid_column, int32_t log_descriptor);

// Rows of a table without registration are addressed by `column` (mode 1).
VYR_EXPORT int DB_stream_set_noreg_dml_mode(DB_STREAM* stream, const VYRWCHAR* table, const VYRWCHAR* column,
                                            int32_t mode);
// Inserts into a table without registration take the stream's coordinate reference as
// given (mode 1). Nothing for a null stream; 0.
VYR_EXPORT int DB_stream_set_noreg_insert_mode(DB_STREAM* stream, int32_t mode);
// The stream's operation mode (0 to 3); -66 above 3, -83 for a mode the back-end lacks.
VYR_EXPORT int DB_stream_set_operation_mode(DB_STREAM* stream, int32_t mode);
// Mode 1: edits of a multiversioned table go straight to its base, adds and deletes
// tables. Nothing for a null stream; 0.
VYR_EXPORT int DB_stream_set_schema_edit_mode(DB_STREAM* stream, int32_t mode);

// Deletes: one row (-22 when none), a WHERE text ("1 = 1" when none), a list of row ids
// in slices of 150, and a prepared delete run with the stream's parameters. -1002 when
// no row was deleted.
VYR_EXPORT int DB_stream_delete_row(DB_STREAM* stream, const DB_REGINFO* registration, int64_t row_id);
VYR_EXPORT int DB_stream_delete_where(DB_STREAM* stream, const VYRWCHAR* table, const VYRWCHAR* where);
VYR_EXPORT int DB_stream_delete_by_ids(DB_STREAM* stream, const DB_REGINFO* registration, const int64_t* row_ids,
                                       int32_t count);
VYR_EXPORT int DB_stream_init_delete_table(DB_STREAM* stream, const VYRWCHAR* table, const VYRWCHAR* where);
VYR_EXPORT int DB_stream_execute_delete_table(DB_STREAM* stream, const DB_REGINFO* registration);

// Versioned edits of a multiversioned table in the state of a state selection: a row
// whose visible version that state wrote changes in place in the adds table; any other
// gets a new version in the state (updates) and its old version recorded as deleted.
// The WHERE text works on the table's columns as the version sees them.
VYR_EXPORT int DB_stream_update_state_init(DB_STREAM* stream, const DB_REGINFO* registration, int16_t column_count,
                                           const DB_COLUMN_DEF* defs, const VYRWCHAR* where);
// Row forms of the same update: each execution's last value is the row id of the row to
// change (the last column names the row-id column), or the one row given here.
VYR_EXPORT int DB_stream_update_row_state_init(DB_STREAM* stream, const DB_REGINFO* registration,
                                               int16_t column_count, const DB_COLUMN_DEF* defs);
VYR_EXPORT int DB_stream_set_row_state_init(DB_STREAM* stream, const DB_REGINFO* registration, int16_t column_count,
                                            const DB_COLUMN_DEF* defs, int64_t row_id);
// The rows of `row_ids` one per execution, in ascending row-id order: an execution whose
// row id (the last value) is not the next row the version holds of the list gets -301,
// one after the last row -22.
VYR_EXPORT int DB_stream_update_ordered_state_init(DB_STREAM* stream, const DB_REGINFO* registration,
                                                   const int64_t* row_ids, int32_t id_count, int16_t column_count,
                                                   const DB_COLUMN_DEF* defs, const DB_STATE_SELECT* state);
// -1005 when no row was updated.
VYR_EXPORT int DB_stream_execute_update_state(DB_STREAM* stream, const DB_REGINFO* registration,
                                              const DB_STATE_SELECT* state, const int16_t* indicators, void** values,
                                              int32_t log_descriptor);
// -1002 when no row matched.
VYR_EXPORT int DB_stream_delete_state_where(DB_STREAM* stream, const DB_REGINFO* registration, const VYRWCHAR* where,
                                            const DB_STATE_SELECT* state);
VYR_EXPORT int DB_stream_delete_state_by_ids(DB_STREAM* stream, const DB_REGINFO* registration, const int64_t* row_ids,
                                             int32_t count, const DB_STATE_SELECT* state);
// The delete of DB_stream_init_delete_table, in the state.
VYR_EXPORT int DB_stream_execute_delete_state(DB_STREAM* stream, const DB_REGINFO* registration,
                                              const DB_STATE_SELECT* state);

}  // extern "C"
