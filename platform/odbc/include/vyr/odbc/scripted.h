// The scripted ODBC driver: a real unixODBC driver library that answers from a script.
// A test names the statements it expects, in order, with the rows, diagnostics and
// SQLSTATEs to answer; any statement it did not expect, any parameter marker left
// unbound at execute and any expectation left unused is a fault the test checks.
//
// The driver is registered in a private odbcinst.ini (ODBCSYSINI/ODBCINSTINI) and
// loaded by the driver manager like any other; the test reaches the same loaded copy
// through dlopen to write the script and read the counters.
#pragma once

#include <string>
#include <vector>

#include "vyr/odbc/scripted_model.h"

namespace vyr::odbc {

// Whether a statement that binds must name its values in its script entry (binds()): on,
// unless the test program is on the build's list of programs not yet checked, which
// defines VYR_SCRIPTED_BINDS_UNCHECKED.
#ifdef VYR_SCRIPTED_BINDS_UNCHECKED
static constexpr bool kScriptedBindsChecked = false;
#else
static constexpr bool kScriptedBindsChecked = true;
#endif

// Connection counters and the last values the driver received.
struct ScriptedCounts {
  int connects = 0;         // SQLConnectW
  int driver_connects = 0;  // SQLDriverConnectW
  int disconnects = 0;
  int commits = 0;          // SQLEndTran commit
  int rollbacks = 0;        // SQLEndTran rollback
  int autocommit_on = 0;    // SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT, on)
  int autocommit_off = 0;
  int executes = 0;         // SQLExecute, and each SQLExecDirectW's execute
  int direct_executes = 0;  // SQLExecDirectW
};

class ScriptedOdbc {
 public:
  // Loads the driver and writes the private ini files (driver "VyrScripted", also under
  // the names given, and data source "VYRSCRIPT") below dir; sets ODBCSYSINI,
  // ODBCINSTINI and ODBCINI. ok() is false (with why()) when that fails. The driver
  // manager keeps reading driver names from the folder it read first in a process, so a
  // program whose tests register different names (or remove the folder) must keep one
  // folder for all of them.
  explicit ScriptedOdbc(const std::string& dir, const std::vector<std::string>& driver_names = {},
                        bool binds_checked = kScriptedBindsChecked);
  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }

  // A new script: the counters, logs and expectations start again. What the test left
  // unchecked (faults, expectations never used, values bound that no entry named) fails
  // the test, with what was dropped.
  void reset();
  // A reset that drops all that on purpose; each use says why.
  void discard();
  // The next connect fails with this diagnostic.
  void connect_fails(const char* sqlstate, int native, const char* message);
  // A text answer of SQLGetInfo (SQL_DBMS_NAME, SQL_DBMS_VER, ...); for the numbers a test
  // may script (SQL_IDENTIFIER_CASE, the cursor commit and rollback behaviours,
  // SQL_MAX_CONCURRENT_ACTIVITIES) the number as text.
  void info(int info_type, const char* value);
  // A 32-bit answer of SQLGetInfo for an item the driver defines (a buffer size, say).
  void info_number(int info_type, long value);
  // The next statement prepared must be exactly this text.
  void expect(const char* sql);
  // The next statement is the driver's type information of this SQL type (SQLGetTypeInfo),
  // answered as an expected statement "SQLGetTypeInfo(<type>)": its rows, failure and
  // connection are scripted the same way.
  void expect_type_info(int sql_type);
  // A statement answered whenever this text comes, between the expected ones, any number
  // of times (none included): a read whose count depends on the clock, such as a stamp
  // cached for a second. The calls that describe the last expected statement (column,
  // row, ...) describe it until the next expect.
  void standing(const char* sql);
  // A result row of the last expected statement; a null value is SQL NULL.
  void row(const std::vector<const char*>& values);
  // A row whose values are bytes (a WKB value, say); nulls[i] makes value i SQL NULL.
  void row_bytes(const std::vector<std::string>& values, const std::vector<bool>& nulls = {});
  // A described result column of the last expected statement (SQLDescribeColW), in
  // order; without any the statement has as many VARCHAR columns as a row has values.
  void column(const char* name, int sql_type, long size, int digits, bool nullable);
  // What the driver's character-set column attribute (17689) answers for columns of
  // this name until the next reset (0 otherwise).
  void column_charset(const char* name, int value);
  // What SQLColAttribute answers for the numeric attribute `field` of columns of this
  // name until the next reset (SQL_DESC_AUTO_UNIQUE_VALUE, say).
  void column_attribute(const char* name, int field, long value);
  // What SQL_DESC_LOCAL_TYPE_NAME (and the drivers' user-defined type name) answers for
  // columns of this name until the next reset (empty otherwise).
  void column_type_name(const char* name, const char* value);
  // What SQLColAttribute answers as text for the attribute `field` of columns of this
  // name until the next reset, for a field not answered otherwise (the type name, 14, or
  // Informix's extended type name, 1902).
  void column_text_attribute(const char* name, int field, const char* value);
  // What SQLRowCount answers after the last expected statement.
  void row_count(long rows);
  // What SQLRowCount answers after each execution of the last expected statement, in
  // order, when it is prepared once and run several times (the last count repeats).
  void row_counts(const std::vector<long>& rows);
  // The last expected statement fails at execute with this diagnostic.
  void fail(const char* sqlstate, int native, const char* message);
  // Only the n-th execution of the last expected statement fails (1 the first); the others
  // succeed: one failing batch of a prepared statement run many times.
  void fail_execution(int n, const char* sqlstate, int native, const char* message);
  // The last expected statement fails at prepare.
  void fail_prepare(const char* sqlstate, int native, const char* message);
  // The values one execution of the last expected statement binds, in marker order ("<null>"
  // for NULL, "<out>" for an output marker, "<now>" for a time the clock gives, a
  // timestamp or calendar seconds within half a minute of the execution, bytes as they
  // are); call it again for each
  // further execution, or each row of a parameter array. A standing statement's executions
  // each bind one of the sets given. A binding statement whose entry names none is a fault.
  void binds(const std::vector<std::string>& values);
  // The last expected statement touches no row (SQL_NO_DATA at execute).
  void no_data();
  // What SQLGetCursorNameW answers for the last expected statement (else "SQLCUR1").
  void cursor_name(const char* name);
  // Commits, rollbacks or autocommit switches fail with this diagnostic from now on.
  void fail_end_tran(const char* sqlstate, int native, const char* message);
  void fail_autocommit(const char* sqlstate, int native, const char* message);
  // What the connection's SQL_ATTR_CONNECTION_DEAD answers from now on.
  void connection_dead(bool dead);

  // A model that answers every statement the script does not hold, from now until the
  // next reset (null: none, an unscripted statement is a fault). Ordered and standing
  // statements are matched first.
  void model(ScriptedModel* m);

  // The scripted Altibase client: a library of the Altibase client's entry points over
  // this driver's engine (the same script), and a copy of it that lacks ABCLIGetData.
  static const char* altibase_client();
  static const char* altibase_client_without_get_data();

  ScriptedCounts counts() const;
  // The connect string of the last SQLDriverConnectW, and UID/PWD as the driver parsed
  // them (from the string or from SQLConnectW).
  std::string last_connect_string() const;
  std::string last_user() const;
  std::string last_password() const;
  std::string last_dsn() const;
  // "<column size>/<buffer length>/<indicator>" of the last parameter bound.
  std::string last_bind() const;
  // A line per execution since the reset: "<n>=<value>;" for each marker in marker
  // order, text as UTF-8, numbers in decimal, bytes as they are, "<null>" for NULL; a
  // value sent at execution is every piece put, joined.
  std::string params_log() const;
  // Unexpected statements, unbound markers, unused expectations and bound values that
  // differ from those named (or that no entry named); empty when clean.
  std::string faults() const;

  // The next `count` connects fail with this diagnostic, the ones after them succeed.
  void connect_fails_next(int count, const char* sqlstate, int native, const char* message);
  // A login of the DBMS: from now on a connect as `user` with another password is
  // refused with this diagnostic. Kept over resets and discards, as a DBMS keeps its
  // logins.
  void login(const char* user, const char* password, const char* sqlstate, int native, const char* message);
  // The next `count` commits or rollbacks fail with this diagnostic.
  void end_tran_fails_next(int count, const char* sqlstate, int native, const char* message);
  // The next `count` switches of autocommit fail with this diagnostic.
  void autocommit_fails_next(int count, const char* sqlstate, int native, const char* message);
  // "<attribute>=<value>;" for every SQLSetConnectAttr since the reset, in order; a text
  // value shows as "<text>".
  std::string connect_attrs() const;
  // Every statement text prepared since the reset, one a line.
  std::string statements() const;
  // Every statement text prepared since this object was made, resets included.
  std::string seen_statements() const;
  // The session of the connection touched last: "database=..;autocommit=..;isolation=..;
  // execute_as=..;context_info=..;temps=..," (a connect starts an empty one).
  std::string session() const;

  // The output value of a marker bound for output, written when SQLMoreResults has
  // passed the last result of the last expected statement ("<null>" writes NULL);
  // `more_results` results come before that end.
  void output(int marker, const char* value);
  void more_results(int count);
  // The calls that answer an execution (row, row_bytes, output, more_results, fail,
  // fail_array_row, no_data, row_count) describe the next execution of the last expected
  // statement from here on, prepared once and run again; the last one described repeats.
  void next_execution();
  // The last expected statement must run on connection n (1 the first connected since
  // the program started; see last_connection()).
  void on_connection(int n);
  // Row `row` (1 the first) of the parameter array of the execution being described
  // fails with this diagnostic: the rows before it ran, the rows after it never run.
  void fail_array_row(int row, const char* sqlstate, int native, const char* message);
  // Row `row` fails as SQL Server's driver fails a row of an array: the rows after it
  // run too, the row's status (SQL_ATTR_PARAM_STATUS_PTR) is SQL_PARAM_ERROR and the
  // execution answers SQL_SUCCESS_WITH_INFO with the row's diagnostic.
  void fail_array_row_going_on(int row, const char* sqlstate, int native, const char* message);
  // Connection n is lost from now: a statement is still prepared (its text matched, as a
  // driver that defers the prepare does), but every execution, fetch and transaction end
  // on it fails with this diagnostic, and it answers dead.
  void break_connection(int n, const char* sqlstate, int native, const char* message);
  // The number of the connection made last.
  int last_connection() const;
  // "commit <n>;" or "rollback <n>;" for every transaction end since the reset, with the
  // connection's number.
  std::string transactions() const;

  // A parameter the last expected statement describes (SQLDescribeParam), in order.
  void describe_param(int sql_type, long size, int digits);
  // "<attribute>=<value>;" for every SQLSetStmtAttr since the last call (pointers left
  // out); the log starts again.
  std::string take_stmt_attrs();

 private:
  void clear();
  bool ok_ = false;
  std::string why_;
  void* lib_ = nullptr;
};

}  // namespace vyr::odbc
