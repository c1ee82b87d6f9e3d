// The statement layer every back-end's SQL runs through: a connection that hands out
// statements and holds the transaction, and a statement that is prepared, bound,
// executed, described and fetched. Two implementations stand behind it: one over libpq
// (the PostgreSQL back-end's DBCursor) and one over ODBC and the CLIs of its shape
// (odbc/). Every call answers 0 or a negative product code; nothing throws.
//
// The usual use: prepare with the client type of each marker; bind each marker by its
// own number, in any order; execute (a result set's first row is then current, or
// QO_NO_MORE_ROWS says it has none); read the columns; fetch until QO_NO_MORE_ROWS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vyr/common/cursor.h"
#include "vyr/types.h"

namespace vyr::common {

struct SqlDialect;

// A marker's client type (DB_CT_* of vyr/column_def.h) and, for texts and bytes, its
// largest size (characters or bytes; 0 when not known).
struct SqlParamDef {
  int32_t type;
  int32_t size;
};

// One column of a described result.
struct SqlColumn {
  std::u16string name;
  int32_t type = 0;    // client type, DB_CT_*
  int32_t size = 0;    // characters, digits or bytes as the DBMS describes them
  int32_t digits = 0;  // scale
  bool nullable = true;
};

// The error record of the last failure of a connection or statement: the cursor face's.
using SqlError = CursorError;

class SqlStatement {
 public:
  virtual ~SqlStatement() = default;

  // Prepares a text whose markers are in the connection's dialect; marker n (its own
  // number for "$n", its place in the text for "?") has the type params[n - 1]. A
  // statement prepared again forgets everything bound before.
  virtual int prepare(std::u16string_view sql, std::span<const SqlParamDef> params) = 0;

  // Values by marker number; a marker outside the prepared ones is QO_INVALID_PARAM_VALUE.
  // A value stays bound until the marker is bound again or the statement prepared again.
  virtual int bind_null(int marker) = 0;
  virtual int bind_int32(int marker, int32_t value) = 0;
  virtual int bind_int64(int marker, int64_t value) = 0;
  virtual int bind_double(int marker, double value) = 0;
  virtual int bind_text(int marker, std::u16string_view value) = 0;
  virtual int bind_bytes(int marker, std::span<const unsigned char> value) = 0;
  // A long value in pieces: the marker's value is every piece put since it was last
  // bound or executed, in order (bytes for a bytes marker, UTF-16 text as bytes for a
  // text marker); it stays bound for later executions like any value. Implementations
  // may send the pieces at execution as they are.
  virtual int put_piece(int marker, const void* data, size_t bytes) = 0;

  // Runs the statement. With a result set its first row is current, or QO_NO_MORE_ROWS
  // says there is none; rows_affected counts what a change touched.
  virtual int execute(int64_t* rows_affected = nullptr) = 0;
  // The next row; QO_NO_MORE_ROWS after the last one, and again on every later call.
  virtual int fetch() = 0;
  // The result's columns (after prepare or execute); QO_NOTHING_TO_DESCRIBE when the
  // statement has no result set.
  virtual int describe(std::vector<SqlColumn>* columns) = 0;

  // Columns of the current row, 1-based; *is_null says NULL and leaves the value as it
  // was.
  virtual int get_int64(int column, bool* is_null, int64_t* value) = 0;
  virtual int get_double(int column, bool* is_null, double* value) = 0;
  virtual int get_text(int column, bool* is_null, std::u16string* value) = 0;
  // The next piece of a long value: at most `capacity` bytes from where the last piece
  // of this column on this row ended; *got is 0 once everything has been read.
  virtual int get_piece(int column, bool* is_null, void* buffer, size_t capacity, size_t* got) = 0;

  // Ends the result set; the statement stays prepared.
  virtual int close_cursor() = 0;
  virtual const SqlError& error() const = 0;
};

class SqlConnection {
 public:
  virtual ~SqlConnection() = default;

  virtual const SqlDialect& dialect() const = 0;
  // A new statement on this connection; QO_OUT_OF_MEMORY when none can be had.
  virtual int new_statement(std::unique_ptr<SqlStatement>* out) = 0;
  // One text without markers, no result kept.
  virtual int execute_direct(std::u16string_view sql) = 0;

  // Transactions. With autocommit on (the start) each statement commits itself; begin
  // opens a transaction that the next commit or rollback ends, after which autocommit is
  // as it was. With autocommit off every statement is inside a transaction and a commit
  // or rollback starts the next.
  virtual int set_autocommit(bool on) = 0;
  virtual int begin() = 0;
  virtual int commit() = 0;
  virtual int rollback() = 0;

  virtual const SqlError& error() const = 0;
};

}  // namespace vyr::common
