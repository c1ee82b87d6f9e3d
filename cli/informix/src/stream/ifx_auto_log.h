// The automatic log file of an Informix stream (vyr/cli/stream/auto_log.h): each row a
// query's fetch hands out, an insert writes or an update (by its condition or by the
// row's id) changes adds its id to the log file. Informix keeps a layer's shapes in
// its business table and no feature ids, so a row's id is always a column the client's
// select list describes (the log file's own column, or its table's registered row-id
// column); a log file no described column keys is refused, never attached to stay empty.
// A layer query's statement is not written again to read the ids: it reads each row's
// row id already (stream/ifx_layer_query_log.h).
#pragma once

#include <cstdint>
#include <vector>

#include "connection/ifx_instance.h"

namespace vyr::informix {

// DB_stream_set_auto_log: the log file checked against the stream's table and attached
// (a layer query's as stream/ifx_layer_query_log.h has it); -24 for a log file of another
// table; -38 when the select list names no id column of the log file; the log file's or
// layer's look-up failure.
int db_stream_set_auto_log(DB_STREAM* stream, int32_t log_descriptor);

// At execution: the log file attached unless it is already (the codes above, and -1008
// for a statement without a select list).
int db_stream_open_auto_log(DB_STREAM* stream, int32_t log_descriptor);

// The row a fetch hands out: its id into the attached log file (nothing for a NULL id).
int db_stream_log_fetched_row(DB_STREAM* stream, void** values, int16_t* indicators);

// The id an inserted row leaves in the log file: the value of the log file's own column,
// else of its registration's row-id column, among the inserted columns (0 for a NULL).
// -186 when the row does not carry that column: the log file would stay empty.
int db_stream_inserted_log_id(DB_STREAM* stream, int32_t log_descriptor, const int16_t* indicators,
                              void* const* values, int64_t* id);

// The ids of the rows an update by its condition is about to change: the log file's own
// column, else its registration's row-id column, of the rows the condition selects with
// the stream's values (read before the update, added once it succeeded). -186 without
// such a column, -83 for a table archived in place (its current rows alone change).
int db_stream_rows_to_update_ids(DB_STREAM* stream, int32_t log_descriptor, std::vector<int64_t>* ids);

// The id of the row an update by its id changes (the given id, or the row's last value):
// the log file must be keyed by the update's row-id column (-186 otherwise).
int db_stream_updated_row_log_id(DB_STREAM* stream, int32_t log_descriptor, void* const* values, int64_t* id);

}  // namespace vyr::informix
