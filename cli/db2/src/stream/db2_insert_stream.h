// Inserts through a stream on DB2: one INSERT prepared per stream for a registered table
// or layer, its fixed-width columns bound once, its long and shape columns per row, each
// row executed as it comes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
};

Db2InsertState* db_stream_insert_state(DB_STREAM* stream);

// "INSERT INTO <target> (<columns>) VALUES (?,...)" of a registered table, the shape
// column's marker the layer's constructor.
std::u16string db_insert_sql(const std::u16string& target, const std::vector<std::u16string>& columns,
                             int16_t shape_index, const std::u16string& constructor);

}  // namespace vyr::db2
