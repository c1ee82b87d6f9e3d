// The automatic log file of a query, a layer query or SQL text: the ids of the rows a
// fetch accepts go into an open log file of the query's table.
#pragma once

#include <cstdint>
#include <string>

#include "connection/mss_cli_profile.h"
#include "connection/mss_stream.h"

namespace vyr::sqlserver {

// At execution: attaches the open log file `log_file` and makes sure the statement reads
// each row's id, appending the id column behind the caller's when the select list lacks
// it (the described count stays); SQL text takes the id from a described column only.
// 0; -24 when the log file belongs to another table;
// the error of the log-file or layer look-up or of preparing the rebuilt query.
int db_stream_open_auto_log(DB_STREAM* stream, int32_t log_file);
// The id of the fetched row before the hidden shape is read: 0 and *id (0 for a NULL id).
int db_stream_read_log_id(DB_STREAM* stream, vyr::odbc::CliCursor* cursor, void** values, int16_t* indicators,
                          int64_t feature_id, int64_t* id);
// The id column a grid-index search reads behind the query's columns for the attached
// log file (empty when the candidate's feature id or a selected column serves).
std::u16string db_stream_search_log_column(DB_STREAM* stream);
// The id of a grid-search candidate: the feature id for a layer's log file, else the
// column behind the query's `count` columns or the selected one (0 for a NULL id).
int db_stream_read_search_log_id(DB_STREAM* stream, vyr::odbc::CliCursor* cursor, int16_t count, void** values,
                                 int16_t* indicators, int64_t feature_id, int64_t* id);
// Writes the accepted row's id into the attached log file (nothing for a NULL id).
int db_stream_log_row(DB_STREAM* stream, int64_t id);

}  // namespace vyr::sqlserver
