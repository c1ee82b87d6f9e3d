// LONG RAW columns of a layer query, read by their row's key: the query carries each
// value's first 60,000 bytes and the row's ROWID, so that its rows still come in
// batches, and a longer value is read whole through a statement of its own on the key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stream/ora_describe.h"
#include "stream/ora_stream.h"

namespace vyr::ora {

struct OraLongColumn {
  int32_t column = -1;      // select position of the value
  int32_t key = 0;          // which of the keys is its row's
  std::u16string sql;       // SELECT <column> FROM <table> WHERE <table>.rowid = :rowid0
  // A versioned table's column: the state's derived table has no value (the query holds
  // a null in its place) and the key is the ROWID of the base or the adds row it came
  // from, so each row's value is read by it, the base table's first, then the adds
  // table's; the client is told the column as the table has it.
  bool versioned = false;
  std::u16string adds_sql;  // SELECT <column> FROM <owner>.A<reg> WHERE rowid = :rowid0
  std::u16string name;
  bool nullable = true;
};

struct OraLongColumns {
  std::vector<OraLongColumn> columns;
  std::vector<std::u16string> keys;  // "<table as the query names it>.rowid", each once
  int32_t key_position = -1;         // select position of the first key
  const OraLongColumn* at(int32_t column) const {
    for (const OraLongColumn& c : columns)
      if (c.column == column) return &c;
    return nullptr;
  }
};

// A registered table's LONG RAW columns, as the column-definition hook marks them, with
// whether each takes nulls; none without the hook. The hook's code on failure.
struct OraLongRawColumn {
  std::u16string name;
  bool nullable = true;
};
int32_t db_registered_long_raw_columns(DB_INSTANCE* inst, const VYRWCHAR* table, std::vector<OraLongRawColumn>* out);

// Finds the LONG RAW columns among the client's described columns and makes their
// records on the stream; true when there are some (the caller then builds, prepares and
// describes the query again with the keys). A column whose table the query does not
// tell stays read with its row. -12.
int32_t S_split_long_columns(DB_STREAM* stream, const DB_QUERYINFO* query, const OraDescribed& described,
                             bool* found);
// Before the first build of a state's read: the client's columns that are LONG RAW
// columns of a versioned table (by the registration's column records) become records
// read by the row's own ROWID ("<table>.union_rowid", the derived table's). -12.
int32_t S_versioned_long_columns(DB_STREAM* stream, const DB_QUERYINFO* query);
// The select position of the keys, once the query is built again (the layout's).
void db_long_columns_place_keys(DB_STREAM* stream);
// The whole value of a long column on the row of the key (a versioned column's from
// the table that has the row): 0 (null, or no such row: empty, is_null set),
// -51 with the DBMS error in the stream, -12.
int32_t db_long_column_read(DB_STREAM* stream, const OraLongColumn& column, const std::u16string& key,
                            std::vector<uint8_t>* whole, bool* is_null);
void db_long_columns_free(OraLongColumns* columns);

}  // namespace vyr::ora
