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
  int32_t table_index = -1;  // the construct's table the column is of (a described column's)
  std::u16string table;      // that table, "OWNER.TABLE"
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
// whether each takes nulls, and those a read in a state found the DBMS describe (the
// connection's); none without either. The hook's code on failure when the connection
// knows none.
struct OraLongRawColumn {
  std::u16string name;
  bool nullable = true;
};
int32_t db_registered_long_raw_columns(DB_INSTANCE* inst, const VYRWCHAR* table, std::vector<OraLongRawColumn>* out);

// The client's columns with each "*" (bare, or after a table's qualifier) written as the
// columns it stands for, so that each select position has its name and its table; the
// query then built with them when a long column is among them (`used`).
struct OraExpandedColumns {
  std::vector<std::u16string> names;
  std::vector<int32_t> tables;  // per name: the construct's table, -1 when the query does not tell
  std::vector<std::u16string> columns;  // per name: the table's column a "*" gave, empty for the client's own
  std::vector<const VYRWCHAR*> pointers;
  DB_QUERYINFO query{};  // the client's query over `names`
  bool used = false;
};
// Whether the query lists a "*" column, bare or after a qualifier ("COUNT(*)" is none).
bool db_query_has_star(const DB_QUERYINFO* query);

// A "*" names the columns of the table before it, else of every table of the construct
// in order: bare with one table, else on each table's qualifier. A state's versioned
// table stands for its entry's columns when it lists some. *expanded false when no
// column is a "*" or one's table is unknown. The describe's code, -12.
int32_t S_expand_star_columns(DB_STREAM* stream, const DB_QUERYINFO* query, OraExpandedColumns* out,
                              bool* expanded);
// Finds the LONG RAW columns among the client's described columns and makes their
// records on the stream; true when there are some (the caller then builds, prepares and
// describes the query again with the keys, over `expanded->query` when it is used). A
// column whose table the query does not tell stays read with its row. -12.
int32_t S_split_long_columns(DB_STREAM* stream, const DB_QUERYINFO* query, const OraDescribed& described,
                             bool* found, OraExpandedColumns* expanded);
// Before the first build of a state's read: the client's columns that are LONG RAW
// columns of a versioned table (by the registration's column records) become records
// read by the row's own ROWID ("<table>.union_rowid", the derived table's); a "*" over
// such a table is expanded and the query built over `expanded->query`. -12.
int32_t S_versioned_long_tables(DB_STREAM* stream, const DB_QUERYINFO* query, OraExpandedColumns* expanded);
// After a read in a state described LONG RAW columns of its versioned tables that no
// registration record marks: the connection keeps them, so that the derived tables built
// again leave them out and carry each row's key. True when one was kept.
bool db_learn_described_long_raw(DB_STREAM* stream);
// The same after the DBMS refused a read in a state for a LONG column in its UNION ALL
// (ORA-00997): the versioned tables' LONG RAW columns asked of the catalogue. True when
// one was kept; *rc the lookup's code.
bool db_learn_catalogue_long_raw(DB_STREAM* stream, const DB_QUERYINFO* query, int32_t* rc);
// The DBMS's code for a LONG value where a set operation allows none.
constexpr int32_t kOraIllegalLong = 997;
// The select position of the keys, once the query is built again (the layout's).
void S_long_column_keys(DB_STREAM* stream);
// The whole value of a long column on the row of the key (a versioned column's from
// the table that has the row): 0 (null, or no such row: empty, is_null set),
// -51 with the DBMS error in the stream, -12.
int32_t db_long_column_read(DB_STREAM* stream, const OraLongColumn& column, const std::u16string& key,
                            std::vector<uint8_t>* whole, bool* is_null);
void db_long_columns_free(OraLongColumns* columns);

}  // namespace vyr::ora
