// A row inserted on its own: its values, the large objects bound per row, the execute,
// then the row's id to the stream's log file and row locks and the automatic commit.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "stream/ora_insert_values.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

// The inserted column holding the registration's row-id column, or -186 when none does.
// An insert asks when it opens whenever a log file or row locking will need the ids, so
// that no row is written first. A qualified name must name the registered table.
int32_t db_insert_rowid_column(const VYRWCHAR* const* names, int16_t count, std::u16string_view default_owner,
                               const DB_REGINFO& registration);

// A row's id as its column holds it: numbers as integers, INT64 as it is, other types 0.
int64_t db_insert_row_id(const DB_COLUMN_DEF& column, const void* value);

// What follows a row's insert.
struct OraInsertRowFollowUp {
  int32_t rowid_column = -1;   // -1: no row id wanted
  int32_t log_descriptor = 0;  // above 0: the log file the row's id goes to
  int32_t lock_rows = 0;       // the row is locked for the user
  int64_t state_id = -1;
  int32_t suppress_autocommit = 0;  // a versioned update's inserts
  // What goes with the row once it is in (a layer's feature row): before its log-file
  // id, its lock and any automatic commit.
  std::function<int32_t()> written;
  // What goes before the row, its values copied (a row's XML documents, whose ids the
  // row then carries).
  std::function<int32_t()> before;
};

// Binds the row's large objects whole, each as ":a<its bind number>": a CLOB or NCLOB
// column as LONG, others as LONG RAW. -51 with the DBMS error in the stream.
int32_t db_bind_row_lobs(DB_STREAM* stream, DB_VYA* vya, OraInsertValues* v, const int16_t* indicators,
                         void* const* values);

// Inserts one row now. The row's id reaches the log file and the lock before any
// automatic commit, so a commit never takes a row its log or lock lacks. -51 with the
// Oracle error in the stream; the codes of the log file and the locks.
int32_t db_insert_execute_row(DB_STREAM* stream, DB_VYA* vya, OraInsertValues* v, const int16_t* indicators,
                              void* const* values, const OraInsertRowFollowUp& after);

}  // namespace vyr::ora
