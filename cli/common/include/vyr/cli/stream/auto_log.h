// The automatic log file of a query, a layer query or SQL text: the ids of the rows a
// fetch accepts go into an open log file of the query's table. Which tables the query
// reads, how names parse and compare, and how a layer query is written again are the
// build's, handed in as AutoLogCalls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/cli/stream/stream_record.h"
#include "vyr/layer_record.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

// What the automatic log reads of a layer query's assembly: the owner of unqualified
// names, the query tables as written (with their aliases), the id column appended for
// the log file as the select list names it (read behind the caller's columns, before an
// appended shape, when not empty), and the hidden columns the readers need, counted from
// the end of the select list (the feature-table columns of binary storage, the CAD or
// geometry-attribute column of native storage).
struct LayerQueryTables {
  std::u16string user;
  std::vector<std::u16string> tables;
  std::u16string log_column;
  bool shape_appended = false, log_column_appended = false;
  int32_t feature_columns = 0, extra_columns = 0;
};

// A table name's parts.
struct TableParts {
  std::u16string database, owner, table;
};

struct AutoLogCalls {
  // The stream's shared head, and its layer query's assembly (null for SQL text).
  StreamRecord* (*record)(DB_STREAM* stream);
  LayerQueryTables* (*layer_query)(DB_STREAM* stream);
  // The layer query written and prepared again (with its appended shape, when it had one).
  int (*rebuild_layer_query)(DB_STREAM* stream);
  // 0 when the layer is one the query reads (-24 when not); the stream takes its names.
  int (*check_layer)(DB_STREAM* stream, const QO_LAYER* layer);
  void (*set_layer_names)(DB_STREAM* stream, const QO_LAYER* layer);
  // [[database.]owner.]table with a missing database the current one.
  int (*parse_table_name)(DB_INSTANCE* inst, std::u16string_view name, std::u16string_view user, TableParts* out);
  std::u16string (*adds_table_name)(DB_INSTANCE* inst, int64_t registration, const std::u16string& database,
                                    const std::u16string& owner);
  bool (*equal_table_names)(DB_INSTANCE* inst, std::u16string_view written, std::u16string_view database,
                            std::u16string_view owner, std::u16string_view table);
  // A query table as written, without its alias.
  std::u16string (*table_without_alias)(const std::u16string& written);
  int (*compare_names)(const DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b);
  std::u16string (*current_user)(DB_INSTANCE* inst);
  // The layer flags of native shapes (no feature id: the row-id column keys their rows).
  int32_t native_storage;
};

// At execution: attaches the open log file `log_file` and makes sure the statement reads
// each row's id, appending the id column behind the caller's when the select list lacks
// it (the described count stays); SQL text takes the id from a described column only.
// 0; -24 when the log file belongs to another table;
// the error of the log-file or layer look-up or of preparing the rebuilt query.
int db_stream_open_auto_log(DB_STREAM* stream, int32_t log_file, const AutoLogCalls& calls);
// The id of the fetched row before the hidden shape is read: 0 and *id (0 for a NULL id).
int db_stream_read_log_id(DB_STREAM* stream, vyr::odbc::CliCursor* cursor, void** values, int16_t* indicators,
                          int64_t feature_id, int64_t* id, const AutoLogCalls& calls);
// The id column a grid-index search reads behind the query's columns for the attached
// log file (empty when the candidate's feature id or a selected column serves).
std::u16string db_stream_search_log_column(DB_STREAM* stream, const AutoLogCalls& calls);
// The id of a grid-search candidate: the feature id for a layer's log file, else the
// column behind the query's `count` columns or the selected one (0 for a NULL id).
int db_stream_read_search_log_id(DB_STREAM* stream, vyr::odbc::CliCursor* cursor, int16_t count, void** values,
                                 int16_t* indicators, int64_t feature_id, int64_t* id, const AutoLogCalls& calls);
// Writes the accepted row's id into the attached log file (nothing for a NULL id).
int db_stream_log_row(StreamRecord* record, int64_t id);
// The ids a prepared query selects (its first column, NULLs passed over, rowsets of 250
// rows) into the open log file; the cursor is reset after its last row.
int db_log_selected_ids(DB_INSTANCE* inst, vyr::odbc::CliCursor& cursor, int32_t log_descriptor);
// DB_stream_set_auto_log: before the execution the log file is checked against the
// query's tables and its table becomes the stream's, and the statement takes the id
// column it needs. A refusal leaves automatic logging off and the stream's layer and
// names as they were.
int db_stream_set_auto_log(DB_STREAM* stream, int32_t log_descriptor, const AutoLogCalls& calls);

}  // namespace vyr::cli
