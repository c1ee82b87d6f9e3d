/*
 * Runs single SQL texts and reads small results from them. Most entry points go through run(),
 * which leaves the caller's cursor on the first row; db_execute_direct takes a separate path
 * without a prepare. The integer readers build on db_query_text and parse its text, and
 * db_fetch_int64 adds the reconnect loop around one attempt. Rows running out is an answer of its
 * own here, which each caller of run() turns into success or passes on.
 */
#include "connection/mss_exec.h"

#include <utility>

#include "connection/mss_cli_profile.h"
#include "connection/mss_connect.h"
#include "connection/mss_cursor_values.h"
#include "connection/mss_errors.h"
#include "connection/mss_trace.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::sqlserver {

namespace {

constexpr int kAttempts = 3;

// A one-shot text is counted as run directly, once it has run: the cursor that runs it
// counts nothing of its own.
class UncountedStatement {
 public:
  // The trace's state is 0 while this object lives, and the destructor restores the saved one,
  // dropping what the cursor left there. The trace must therefore outlive the object.
  explicit UncountedStatement(DB_INSTANCE* inst) : trace_(inst->trace) {
    if (trace_) std::swap(state_, trace_->state);
  }
  ~UncountedStatement() {
    if (trace_) trace_->state = state_;
  }
  UncountedStatement(const UncountedStatement&) = delete;
  UncountedStatement& operator=(const UncountedStatement&) = delete;

 private:
  MSS_SESSION_TRACE* trace_;
  int32_t state_ = 0;
};

// Prepares and executes on the connection; the cursor stays for the caller to read. A
// failure is the instance's extended error.
int run(DB_INSTANCE* inst, SQLHDBC connection, std::u16string_view sql, bool print, vyr::odbc::CliCursor* cursor) {
  if (!connection) connection = inst->primary;
  if (!connection) return QO_DB_CONNECTION_LOST;
  int rc = 0;
  {
    UncountedStatement uncounted(inst);
    rc = cursor->executeOnConnection(inst, connection, sql);
  }
  // QO_NO_MORE_ROWS counts as a successful run and is returned unchanged, so that a query can tell
  // an empty result from a failure.
  if (rc != 0 && rc != QO_NO_MORE_ROWS) {
    // The cursor reports a refused prepare (not prepared: state bit 2) only when it is a
    // DBMS or syntax error.
    const vyr::common::CursorError& e = cursor->lastError();
    if (rc != QO_DB_IO_ERROR && rc != QO_SQL_SYNTAX_ERROR && e.code == rc && e.sqlstate[0] && cursor->statement() &&
        !(cursor->getState() & 2)) {
      DB_ODBC_ERROR block;
      db_odbc_get_error(inst, SQL_HANDLE_STMT, cursor->statement(), connection, &block, nullptr);
      db_instance_set_dbms_error(inst, block);
    }
    if (print) db_cursor_print_failed(inst, sql);
    return rc;
  }
  // Traced only after success, and after the block above has put the trace state back.
  db_sql_trace_direct(inst, sql, 0);
  return rc;
}

}  // namespace

int db_execute_on(DB_INSTANCE* inst, SQLHDBC connection, std::u16string_view sql, bool print) {
  vyr::odbc::CliCursor cursor;
  int rc = run(inst, connection, sql, print, &cursor);
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// Nothing is committed when the statement fails; a failed commit gives its own code as the result.
int db_execute_immediate(DB_INSTANCE* inst, std::u16string_view sql, bool print, int commit_kind) {
  int rc = db_execute_on(inst, inst->primary, sql, print);
  if (rc == 0 && (commit_kind == 1 || commit_kind == 3)) rc = db_trans_commit_or_restart(inst);
  return rc;
}

int db_query_text(DB_INSTANCE* inst, SQLHDBC connection, std::u16string_view sql, std::u16string* value,
                  bool* is_null) {
  value->clear();
  vyr::odbc::CliCursor cursor;
  int rc = run(inst, connection, sql, false, &cursor);
  if (rc != 0) return rc;
  bool null = false;
  rc = db_cursor_text(cursor, 1, &null, value);
  if (rc != 0) return rc;
  if (is_null) *is_null = null;
  return 0;
}

// The first row is read before any fetch, since run() already stands on it. Exactly capacity rows
// succeed; one more gives QO_OUT_OF_MEMORY with the array full. On failure, *count still tells how
// many values were read.
int db_query_column(DB_INSTANCE* inst, SQLHDBC connection, std::u16string_view sql, std::u16string* values,
                    size_t* count, size_t capacity) {
  *count = 0;
  vyr::odbc::CliCursor cursor;
  int rc = run(inst, connection, sql, false, &cursor);
  UncountedStatement uncounted(inst);  // nor are its later rows
  while (rc == 0) {
    if (*count == capacity) return QO_OUT_OF_MEMORY;
    bool null = false;
    rc = db_cursor_text(cursor, 1, &null, &values[*count]);
    if (rc != 0) break;
    ++*count;
    rc = cursor.fetch();
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

int db_execute_direct(DB_INSTANCE* inst, std::u16string_view sql, bool print, int commit_kind) {
  if (!inst->primary) return QO_DB_CONNECTION_LOST;
  int rc = db_execute_direct_on_connection(inst, inst->primary, sql);
  if (rc != 0) {
    if (print) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "SQL Stmt: <%U>\n", std::u16string(sql).c_str());
    return rc;
  }
  if (commit_kind == 1 || commit_kind == 3) rc = db_trans_commit_or_restart(inst);
  return rc;
}

namespace {

// On failure *value is left as it was, whereas the 64-bit reader sets it to 0 first.
int narrow_to_int32(int rc, int64_t wide, int32_t* value) {
  if (rc != 0) return rc;
  if (wide < INT32_MIN || wide > INT32_MAX) return QO_INVALID_PARAM_VALUE;
  *value = static_cast<int32_t>(wide);
  return 0;
}

}  // namespace

// Parsing stops at the first character that is not a digit, so "12.7" reads as 12 and an empty
// text as 0.
int db_fetch_int64_once(DB_INSTANCE* inst, std::u16string_view sql, int64_t* value) {
  *value = 0;
  std::u16string text;
  bool null = false;
  int rc = db_query_text(inst, inst->primary, sql, &text, &null);
  if (rc != 0) return rc;
  const bool negative = !text.empty() && text[0] == u'-';
  uint64_t magnitude = 0;
  // A negative number may be one larger in magnitude, which lets INT64_MIN through.
  const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  for (size_t i = negative ? 1 : 0; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    const uint64_t digit = uint64_t(text[i] - u'0');
    // Tested before multiplying, so the magnitude cannot overflow. For a positive number at
    // 922337203685477580, a digit 7 passes and gives INT64_MAX; a digit 8 lowers the bound to
    // 922337203685477579 and is refused.
    if (magnitude > (limit - digit) / 10) return QO_INVALID_PARAM_VALUE;
    magnitude = magnitude * 10 + digit;
  }
  *value = negative ? int64_t(0 - magnitude) : int64_t(magnitude);
  return 0;
}

int db_fetch_int_once(DB_INSTANCE* inst, std::u16string_view sql, int32_t* value) {
  int64_t wide = 0;
  int rc = db_fetch_int64_once(inst, sql, &wide);
  return narrow_to_int32(rc, wide, value);
}

// Just a lost connection is tried again, with at most two reconnections between the three
// attempts. A failed reconnection ends the loop with its own code.
int db_fetch_int64(DB_INSTANCE* inst, std::u16string_view sql, int64_t* value) {
  inst->reconnect_location = "Fetching integer value";
  int rc = 0;
  for (int attempt = 1;; ++attempt) {
    rc = db_fetch_int64_once(inst, sql, value);
    if (rc != QO_DB_CONNECTION_LOST || attempt == kAttempts) break;
    int again = db_reconnect(inst);
    if (again != 0) return again;
  }
  return rc;
}

int db_fetch_int(DB_INSTANCE* inst, std::u16string_view sql, int32_t* value) {
  int64_t wide = 0;
  int rc = db_fetch_int64(inst, sql, &wide);
  return narrow_to_int32(rc, wide, value);
}

// The caller adds the enclosing quotes: it's becomes it''s, nothing more.
std::u16string db_sql_literal(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text) {
    out += c;
    if (c == u'\'') out += u'\'';
  }
  return out;
}

}  // namespace vyr::sqlserver
