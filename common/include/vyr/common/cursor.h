// The one cursor face of the engine. Every back-end's code above its statement folder
// runs its SQL through a vyr::common::Cursor: a statement on one of the instance's
// connections, prepared, bound by each marker's own number, executed (once, for a
// rowset, or for an array of parameter rows), described and fetched, with long values
// in pieces, procedure calls with parameter directions and an error record.
//
// Three implementations stand behind it: libpq (the PostgreSQL back-end's DBCursor),
// one CLI cursor in odbc/ shared by every DBMS reached through ODBC or a CLI of its
// shape (each of those back-ends writes a profile, not a cursor), and OCI. Tests of a
// back-end's logic may script at the face (vyr/testing/scripted_cursor.h).
//
// Every call answers 0 or a negative product code; nothing throws. The usual use:
// prepare with the client type of each marker; set each marker by its own number, in
// any order; execute (a result set's first row is then current, or QO_NO_MORE_ROWS
// says it has none); read the columns; fetch until QO_NO_MORE_ROWS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>

#include "vyr/column_def.h"
#include "vyr/types.h"

// The back-end's own records: the face passes them through, it never looks inside.
struct DB_INSTANCE;
struct DB_STREAM;

namespace vyr::common {

// Which of the instance's connections a cursor's statement runs on, and how. A DBMS
// that has fewer connections maps several roles onto one (PostgreSQL: the autonomous,
// trace, pooled and own-transaction roles run on its secondary connection, the rest on
// the primary). The numbers are those the CLI profiles store.
enum class CursorRole : int32_t {
  kPrimary = 0,          // the primary connection: the caller's transaction
  kPooledDefault = 1,    // a pooled connection, default result set
  kOwnTransaction = 5,   // a connection whose transaction is the cursor's own
  kAutocommit = 6,       // a pooled connection, each statement commits itself
  kPrimaryKeyset = 7,    // the primary connection, a keyset-driven (scrollable) result
  kAutonomous = 8,       // the autonomous connection: commits apart from the caller
  kTrace = 9,            // the SQL-trace connection
  kPrimaryDefault = 10,  // the primary connection, default result set
  kForwardOnly = 11,     // the primary connection, forward-only, sensitive
};

// A parameter's direction in a procedure call.
enum class ParamDirection : int32_t { kInput = 1, kInputOutput = 2, kOutput = 4 };

// A marker as the caller declares it: client type (DB_CT_* of vyr/column_def.h), its
// largest size (characters or bytes; 0 when not known) and its direction.
struct CursorParam {
  int32_t type = 0;
  int32_t size = 0;
  ParamDirection direction = ParamDirection::kInput;
};

// A date and time as the cursor reads and writes it (struct tm's fields and
// milliseconds).
struct CursorTime {
  int32_t tm_sec = 0;
  int32_t tm_min = 0;
  int32_t tm_hour = 0;
  int32_t tm_mday = 0;
  int32_t tm_mon = 0;   // 0-11
  int32_t tm_year = 0;  // years since 1900
  int32_t tm_wday = 0;  // 0 Sunday
  int32_t tm_yday = 0;  // 0-365
  int32_t tm_isdst = 0;
  int32_t msec = 0;
};

// The seconds since the epoch of a cursor's date and time read as local time (daylight
// saving as mktime finds it).
inline int64_t db_cursor_time_local_seconds(const CursorTime& t) {
  std::tm tm{};
  tm.tm_sec = t.tm_sec;
  tm.tm_min = t.tm_min;
  tm.tm_hour = t.tm_hour;
  tm.tm_mday = t.tm_mday;
  tm.tm_mon = t.tm_mon;
  tm.tm_year = t.tm_year;
  tm.tm_isdst = -1;
  return int64_t(std::mktime(&tm));
}

// The error record of a cursor's last failure that the DBMS reported.
struct CursorError {
  int32_t code = 0;       // the product code the call answered
  char sqlstate[6] = {};  // the DBMS's SQLSTATE, empty when there was none
  int32_t native = 0;     // the DBMS's own error number; -1 for a connection found broken
  std::u16string message; // the DBMS's message (or what failed)

  void clear() {
    code = 0;
    sqlstate[0] = 0;
    native = 0;
    message.clear();
  }
};

// What a getter writes to its indicator: 0 for a value, kCursorNull for SQL NULL (the
// value is then left as it was).
constexpr int kCursorNull = 1;

class Cursor {
 public:
  virtual ~Cursor() = default;

  // Ends whatever the cursor holds and forgets every setting; the cursor can be used
  // again.
  virtual int reset() = 0;
  // Ends the result and frees the statement (a pooled connection goes back to its pool).
  virtual void close() = 0;

  // Prepares a text whose markers are in the back-end's dialect, on the connection its
  // role names; a statement prepared again forgets everything set before.
  virtual int prepare(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql,
                      CursorRole role = CursorRole::kPrimary) = 0;
  // The same with the type of each marker: marker n has params[n - 1].
  virtual int prepareWithParams(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql,
                                std::span<const CursorParam> params,
                                CursorRole role = CursorRole::kPrimary) = 0;
  // A procedure call: `params` with their directions, parameter n being params[n - 1]
  // (setters and getParam* take that number); `returns_value` puts an integer return
  // value before them that is none of the numbered ones (read with getReturnValue). The
  // text is the DBMS's call form: where a function hands its outputs back as a row
  // (PostgreSQL), the text names only the input markers and that row is read as the
  // return value, then each output parameter in order.
  virtual int prepareCall(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql,
                          std::span<const CursorParam> params, bool returns_value,
                          CursorRole role = CursorRole::kPrimary) = 0;
  // One text without markers, run at once; no result kept.
  virtual int executeImmediate(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql) = 0;

  // Runs the prepared statement (for every parameter row set, see setArraySize). With a
  // result set its first row is current, or QO_NO_MORE_ROWS says there is none;
  // *rows_affected (when given) counts what a change touched.
  virtual int executeCount(int32_t* rows_affected) = 0;
  int execute() { return executeCount(nullptr); }
  // The same, fetching `rows` rows a round trip.
  virtual int executeRowset(int32_t rows) = 0;
  // The next row; QO_NO_MORE_ROWS after the last one, and again on every later call.
  virtual int fetch() = 0;

  // Parameter arrays: setArraySize(n) before the setters; the setters then fill the
  // current row, nextParamRow moves to the next; an execution runs every row set. The
  // first failing row ends the execution; its error is the error record.
  virtual int setArraySize(int32_t rows) = 0;
  virtual int nextParamRow() = 0;

  // Values by marker number (1-based); is_null 1 sends SQL NULL.
  virtual int setShort(int pos, int is_null, int16_t v) = 0;
  virtual int setInt(int pos, int is_null, int32_t v) = 0;
  virtual int setInt64(int pos, int is_null, int64_t v) = 0;
  virtual int setFloat(int pos, int is_null, float v) = 0;
  virtual int setDouble(int pos, int is_null, double v) = 0;
  virtual int setString(int pos, int is_null, const char* v) = 0;
  virtual int setWString(int pos, int is_null, const VYRWCHAR* v) = 0;
  virtual int setDate(int pos, int is_null, const CursorTime* v) = 0;
  // Long values, sent in pieces where the client library does that.
  virtual int setBlob(int pos, int is_null, std::span<const unsigned char> v) = 0;
  virtual int setNClob(int pos, int is_null, std::u16string_view v) = 0;

  // Columns of the current row (1-based); *ind gets 0 or kCursorNull.
  virtual int getShort(int col, int* ind, int16_t* v) = 0;
  virtual int getInt(int col, int* ind, int32_t* v) = 0;
  virtual int getInt64(int col, int* ind, int64_t* v) = 0;
  virtual int getFloat(int col, int* ind, float* v) = 0;
  virtual int getDouble(int col, int* ind, double* v) = 0;
  // Texts into a buffer of `cap` units, terminated; a longer value is cut to what fits
  // (as both client libraries' reads into a buffer do): a caller that needs every unit
  // of a value of unknown length reads it in pieces.
  virtual int getString(int col, int* ind, char* buf, size_t cap) = 0;
  virtual int getWString(int col, int* ind, VYRWCHAR* buf, size_t cap) = 0;
  virtual int getDate(int col, int* ind, CursorTime* v) = 0;
  // The next piece of a long value: at most `most` bytes from where the last piece of
  // this column on this row ended; *len is 0 once everything has been read.
  virtual int getBlobSegment(int col, int32_t most, int* ind, int32_t* len, unsigned char* dst) = 0;

  // Ends the transaction of the connection the cursor was last prepared on (its role's):
  // everything its statements, and those of every other cursor of that role, did since
  // the last end. 0 where the role commits each statement itself.
  virtual int commit() = 0;
  virtual int rollback() = 0;

  // Output parameters and the return value of a procedure call, after its execution.
  virtual int getReturnValue(int32_t* v) = 0;
  virtual int getParamInt64(int pos, int* ind, int64_t* v) = 0;
  virtual int getParamWString(int pos, int* ind, VYRWCHAR* buf, size_t cap) = 0;

  // The result's columns (after prepare or execute); QO_NOTHING_TO_DESCRIBE when the
  // statement has no result set. The arrays are the caller's, freed with free(); `sizes`
  // (each column's buffer size) may be null.
  virtual int getColumnDefs(int16_t* count, DB_COLUMN_DEF** defs, int32_t** sizes) = 0;
  // The cursor's state bits (prepared, executed, ...), 0 for a cursor never used.
  virtual int getState() const = 0;
  // The record of the last failure the DBMS reported, whether or not it was stored as
  // the extended error; code 0 before any.
  virtual const CursorError& lastError() const = 0;
};

}  // namespace vyr::common
