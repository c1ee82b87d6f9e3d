// The pieces the envelope and statistics SELECTs of a layer share on Informix: the
// query's tables (a versioned table as its derived table under its alias), the client's
// condition over those aliases, the log file that no versioned read joins, and the values
// of the markers in the order the text holds them, bound when the text runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/ifx_instance.h"
#include "vyr/backend/stream_query.h"
#include "vyr/common/cursor.h"
#include "vyr/layer_record.h"
#include "vyr/logfile_record.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

// A marker's value: 64-bit (BIGINT) or not (INTEGER).
struct LayerMarker {
  int64_t value = 0;
  bool wide = false;
};

// The text written so far and its markers' values in text order.
struct LayerSql {
  std::u16string text;
  std::vector<LayerMarker> markers;
};

// Table entry `index` of the versioned read reads a registered table in a state.
bool db_layer_table_versioned(const DB_STATE_SELECT* state, int32_t index);
// The log file as the query must join it itself: null when there is none or a versioned
// read of its registered table already restricts that table to it.
const DB_LOGFILE_INFO* db_layer_unjoined_log(const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log);
// The query's table `name` is the layer's table.
bool db_layer_is_own_table(DB_INSTANCE* inst, std::u16string_view name, const QO_LAYER* layer);
// The derived table of entry `index` (`name` as the query names it) appended to out->text,
// the values of its markers to out->markers; `log` is the log file it may join.
int db_layer_versioned_table(DB_INSTANCE* inst, const DB_STATE_SELECT* state, int32_t index, const VYRWCHAR* name,
                             const DB_LOGFILE_INFO* log, LayerSql* out);
// The query's tables appended to out->text: every other table first (a versioned one as
// its derived table), the layer's own last as its derived table or as `own_name`, the
// trailing separator removed; *qualifier names the layer's table in the select list (its
// table name, or its derived table's alias).
int db_layer_from_tables(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                         const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, const std::u16string& own_name,
                         LayerSql* out, std::u16string* qualifier);
// A table of the client's list as a text names it: a plain name, or -66.
int db_layer_client_table(const VYRWCHAR* name, std::u16string* out);
// The client's condition without a leading "where" (empty for none): one balanced piece
// of one statement (-42 otherwise), every versioned table's qualifiers as its alias.
int db_layer_filter(DB_INSTANCE* inst, const DB_QUERYINFO* tables, const DB_STATE_SELECT* state, std::u16string* out);
// The log file's rows in its table: "<owner>.<table>.<row-id column>", its own column for
// a log file of a column's values; -186 without a row-id column.
int db_layer_log_rows(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, std::u16string* out);
// The log file's ids: its own data table, or its owner's shared one.
std::u16string db_layer_log_data_table(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log);
// " (SELECT DISTINCT vyr_row_id FROM <its ids' table>  WHERE logfile_data_id = ?) LF_, "
// appended, the data id bound at its marker (no condition where the table holds that log
// file's ids alone).
void db_layer_log_ids_table(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, LayerSql* out);
// Whether a data id selects the log file's rows in its data table (a standalone log
// file's table of its own holds its ids alone).
bool db_layer_log_by_data_id(const DB_LOGFILE_INFO& log);
// The WHERE of a layer's text: " where  (<filter>)", then " and " when the log file's
// condition follows. False when neither comes (nothing is written).
bool db_layer_where_open(std::u16string* text, const std::u16string& filter, bool log_follows);

// Prepares `sql` on the primary connection with one INTEGER or BIGINT parameter a marker
// and binds them; `describe`: its result columns are described at once. The driver's
// failure is returned as the cursor gives it.
int db_layer_prepare_bound(DB_INSTANCE* inst, const std::u16string& sql, const std::vector<LayerMarker>& markers,
                           vyr::odbc::CliCursor* cursor, bool describe = false);

}  // namespace vyr::informix
