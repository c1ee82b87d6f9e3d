// What the insert, update and delete streams share: the per-stream edit state, the
// binding of one client value to a statement parameter (recorded for a replay when
// asked), the target table's bracketed name and the caller's WHERE text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/mss_cursor.h"
#include "catalog/mss_names.h"
#include "connection/mss_stream.h"
#include "vyr/backend/stream_query.h"
#include "vyr/column_def.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

// One parameter as it was bound: its client type, NULL, and the bytes of its value (a
// number, a wide text, a timestamp, a long value), enough to bind it again.
struct MssRecordedParam {
  int32_t type = 0;
  bool null = true;
  std::vector<unsigned char> bytes;
};
using MssParamRow = std::vector<MssRecordedParam>;  // by parameter position - 1

// Rows inserted since the last commit, kept to be inserted again on a new connection
// after the old one was lost (SQL Azure drops connections at will).
struct MssRecovery {
  bool on = false;
  int32_t capacity = 0;  // the autocommit interval, at most 1000
  std::vector<MssParamRow> rows;
  MssParamRow current;  // the row being bound
  int32_t reconnect_snapshot = 0;
  int32_t commit_snapshot = 0;
};

struct MssEditState {
  std::u16string target;  // [database].[owner].[table] written to

  // The insert.
  std::u16string insert_sql;
  DB_REGINFO registration{};
  bool registered = false;
  int64_t state_id = 0;
  bool archive = false;  // the statement ends with the archive columns
  int16_t insert_column_count = 0;
  std::vector<DB_COLUMN_DEF> defs;
  bool array_set_up = false;
  bool prepared = false;
  bool single_row = false;
  int32_t array_size = 1;
  int32_t array_rows = 0;
  int16_t shape_index = -1;
  int16_t rowid_index = -1;
  MssRecovery recovery;

  // The update.
  std::u16string update_sql;
  std::vector<DB_COLUMN_DEF> update_defs;
  int16_t update_column_count = 0;
  bool update_prepared = false;
  bool update_has_where = false;
  bool row_from_values = false;  // the row id is the last value of each row
  int64_t set_row_id = -1;

  // The prepared delete.
  std::u16string delete_where;
  bool delete_prepared = false;
};

// The stream's edit state, made at its first use (null without memory).
MssEditState* db_stream_edit_state(DB_STREAM* stream);

// The parameter type (client type, size) that carries a client column: narrow texts go
// as wide ones; -114 for a type that is never bound.
int db_edit_param_pair(const DB_COLUMN_DEF& def, int32_t* type, int32_t* size);
// Binds one client value at `position` (indicator 1 NULL, any other a value) and, when
// `record` is given, keeps what was bound (a null cursor only keeps it). A text longer than its column is refused
// (-56) rather than cut. -114 for a type outside 1..15.
int db_edit_bind_value(DB_INSTANCE* inst, DBCursor* cursor, int16_t position, const DB_COLUMN_DEF& def,
                       int16_t indicator, const void* value, MssRecordedParam* record);
// Binds a recorded parameter again.
int db_edit_bind_recorded(DBCursor& cursor, int16_t position, const MssRecordedParam& param);
// The row's value of a row-id column as a 64-bit integer (numbers widened or truncated,
// other types 0).
int64_t db_edit_row_id_value(const DB_COLUMN_DEF& def, const void* value);

// [database].[owner].[table] of a caller's table name (owner defaulting to the stream's
// user, database to the current one), every part bracketed; the parts in `parts`.
int db_edit_table_name(DB_STREAM* stream, const VYRWCHAR* table, TableNameParts* parts, std::u16string* sql_name);
// A column name's last part, bracketed.
std::u16string db_edit_column_name(const VYRWCHAR* column);
// The caller's WHERE text without a leading "where ", checked as one condition (-42),
// in parentheses; "1 = 1" when empty.
int db_edit_condition(const VYRWCHAR* where, std::u16string* condition);

// An archiving table that is not versioned keeps its history in its own rows.
bool db_edit_archives_in_place(const DB_REGINFO& registration);
// [database].[owner].[table] of a registration (the current database when it names none).
std::u16string db_edit_registered_name(DB_INSTANCE* inst, const DB_REGINFO& registration);
// The archive's open-ended date, 9999-12-31 23:59:59: a current row's KWX_TO_DATE.
SQL_TIMESTAMP_STRUCT db_edit_open_ended_date();
std::u16string db_edit_number(int64_t value);
// The stream's extra parameters as parameter types (client type, size).
void db_edit_stream_param_pairs(const DB_STREAM* stream, std::vector<int32_t>* pairs);

// The registration of a table through the server's hook; false when it has none.
bool db_edit_registration(DB_INSTANCE* inst, const VYRWCHAR* table, DB_REGINFO* out);

}  // namespace vyr::sqlserver
