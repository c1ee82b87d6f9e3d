// Inserts through a stream on DB2: one INSERT prepared per stream for a registered table
// or layer (in a state: its adds table, the state id in VYR_STATE_ID), its fixed-width
// columns bound once, its long and shape columns per row, each row executed as it comes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_instance.h"
#include "stream/db2_edit_values.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

struct Db2InsertState {
  std::u16string target;  // owner.table
  std::vector<std::u16string> columns;  // the column names as the INSERT writes them
  std::u16string text;
  std::unique_ptr<vyr::odbc::CliCursor> statement;
  Db2EditBuffers buffers;
  bool bound = false;
  // A versioned insert's state: its rows go to the adds table under it (0: none).
  int64_t state_id = 0;
  SQLLEN state_indicator = sizeof(int64_t);
  // A table archived in place: each row a version from the stream's archive time.
  bool archived = false;
  SQL_TIMESTAMP_STRUCT archive_from{};
  SQLLEN archive_indicator = sizeof(SQL_TIMESTAMP_STRUCT);
  // The column that writes the registration's row id (-1: none): an import's failed row
  // is recorded under its value.
  int16_t rowid_index = -1;
};

Db2InsertState* db_stream_insert_state(DB_STREAM* stream);

// What the insert and update streams share of their set-up.
// A prepare's failure: 42S02 -37, 42S22 -38, else -51, the statement's diagnostics the
// stream's extended error.
int db_edit_prepare_failure(DB_STREAM* stream, vyr::odbc::CliCursor& statement, SQLRETURN r);
// The edit's table (its owner the current user's by default) and its columns as
// db_edit_column_names writes them: -35 for an empty table name.
int db_edit_target(DB_INSTANCE* inst, const std::u16string& table, int16_t count, const VYRWCHAR* const* columns,
                   TableName* target, std::vector<std::u16string>* names);
// Whether the current user holds `privilege` on the owner-qualified table: 0, -25 when
// not, or the read's failure (-37 for a missing table, -51).
int db_edit_user_may(DB_INSTANCE* inst, const std::u16string& target, int32_t privilege);
// The edit's columns: each name's column part, written as DB2 takes it; a qualifier must
// name the target. -322 for a name that is not one.
int db_edit_column_names(DB_INSTANCE* inst, const TableName& target, int16_t count, const VYRWCHAR* const* columns,
                         std::vector<std::u16string>* out);
// "SELECT <columns> FROM <target>" described: the columns' definitions and date kinds.
int db_edit_describe_columns(DB_STREAM* stream, const std::u16string& target, const std::vector<std::u16string>& columns,
                             std::vector<DB_COLUMN_DEF>* defs, std::vector<DateKind>* kinds);
// The layer's shape column among the edit's columns (-1 none); a shape column that is not
// the layer's has no constructor to write it and is refused (-83).
int db_edit_shape_column(const QO_LAYER* layer, const std::vector<DB_COLUMN_DEF>& defs, int16_t* out);
// The layer of a registered target (null for a table), -25 when the layer's rights lack
// `privilege`.
int db_edit_layer_of(DB_STREAM* stream, const DB_REGINFO* reg, const std::u16string& target, int32_t privilege,
                     QO_LAYER** out);

// "INSERT INTO <target> (<columns>) VALUES (?,...)" of a registered table, the shape
// column's marker the layer's constructor.
std::u16string db_insert_sql(const std::u16string& target, const std::vector<std::u16string>& columns,
                             int16_t shape_index, const std::u16string& constructor);
// "INSERT INTO <target> ( <columns> ) VALUES ( ?, ... ) " of a table that has no
// registration.
std::u16string db_insert_noreg_sql(const std::u16string& target, const std::vector<std::u16string>& columns,
                                   int16_t shape_index, const std::u16string& constructor);

}  // namespace vyr::db2
