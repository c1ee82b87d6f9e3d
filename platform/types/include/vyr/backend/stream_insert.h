// Inserts through a stream: one prepared INSERT per stream, rows sent one at a time or
// gathered, shapes bound as the layer's storage wants them.
#pragma once

#include <cstdint>

#include "vyr/column_def.h"
#include "vyr/reginfo.h"
#include "vyr/types.h"

struct DB_STREAM;

extern "C" {

// Called for each inserted row id by back-ends that hand ids out; may be null.
typedef int (*DB_INSERT_ID_CALLBACK)(void* context, int64_t row_id);

// Insert into a registered table (state_id > 0: its adds table) of `column_count`
// columns named in `columns` (plain or owner.table.column).
VYR_EXPORT int DB_stream_init_insert_table(DB_STREAM* stream, const VYRWCHAR* table, const DB_REGINFO* registration,
                                           int64_t state_id, int16_t column_count, const VYRWCHAR* const* columns,
                                           DB_INSERT_ID_CALLBACK id_callback);
VYR_EXPORT int DB_stream_init_insert_noreg_table(DB_STREAM* stream, const VYRWCHAR* table, int16_t column_count,
                                                 const VYRWCHAR* const* columns);
// The rows' column definitions; buffered 1 gathers rows where the types allow it.
VYR_EXPORT int DB_stream_init_array_insert(DB_STREAM* stream, int16_t column_count, const DB_COLUMN_DEF* defs,
                                           int32_t buffered);
// One row: per column a null indicator (1 NULL, 2 value) and a pointer to the value.
VYR_EXPORT int DB_stream_execute_insert_table(DB_STREAM* stream, const int16_t* indicators, void* const* values,
                                              int32_t buffered, int32_t log_descriptor);

}  // extern "C"
