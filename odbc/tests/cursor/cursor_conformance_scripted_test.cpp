// The cursor face's common cases (cursor_conformance.h) on the CLI cursor over the
// scripted driver, through the real driver manager, under the SQL Server, DB2 and
// Informix driver names. Each case's statements are scripted here from the suite's own
// texts: every text, bound value, connection and transaction end the cursor makes is
// held to the script, and the script plays what the DBMS answers (the rows and outputs
// of each execution, refusals, a failing array row, a lost connection).
//
// Each name runs the bed's profile with other switches, so that every branch of the
// cursor runs on the driver: under SQL Server's name SQL Server's (an array in one
// execution, an autonomous connection that commits each statement, a marker never set
// sent as it stands); under DB2's an array goes a row at a time, an unset marker is
// refused and the autonomous connection keeps a transaction of its own, as DB2's profile
// has it; under Informix's an unset marker is refused and the autonomous connection
// keeps a transaction of its own.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_bed_profile.h"
#include "cursor_conformance.h"
#include "scripted_drivers.h"
#include "vyr/core/wstring.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/odbc/scripted.h"

namespace {

namespace ct = vyr::testing;
using vyr::common::CursorRole;
using vyr::common::SqlDialect;
using vyr::core::narrow;

// What the driver says for one refusal, and what the suite must make of it.
struct Refusal {
  const char* sqlstate;
  int native;
  const char* message;
  int32_t code;
  const char16_t* fragment;
  ct::CursorFailure failure() const { return {sqlstate, native, code, fragment}; }
};

struct Dbms {
  size_t driver;  // in clitest::driver_names()
  SqlDialect dialect;
  bool autonomous_autocommit;
  bool refuse_unset_markers;
  bool array_row_by_row;
  bool syntax_at_prepare;  // the driver finds a syntax error at prepare, not at execute
  Refusal unique, syntax, lost, no_table;
  ct::CursorCallTexts call;
};

const Dbms& sql_server() {
  static const Dbms d{
      0,
      {"sqlserver", vyr::common::MarkerStyle::Question, u'[', u']', vyr::common::NameFolding::Kept,
       {"SMALLINT", "INTEGER", "BIGINT", "REAL", "FLOAT", "NVARCHAR(%d)", "NVARCHAR(MAX)", "VARBINARY(MAX)",
        "DATETIME2(7)"},
       "CREATE TABLE %s (%s)", "#", nullptr},
      true, false, false, false,
      {"23000", 2627, "Violation of PRIMARY KEY constraint: a duplicate key", QO_UNIQUE_VIOLATION, u"duplicate key"},
      {"42000", 102, "Incorrect syntax near 'SELEC'", QO_SQL_SYNTAX_ERROR, u"syntax near"},
      {"08S01", 10054, "Communication link failure", QO_DB_CONNECTION_LOST, u"link failure"},
      {"42S02", 3701, "Cannot drop the table: it does not exist", QO_TABLE_NOEXIST, u""},
      {u"DROP PROCEDURE vyr_cursor_call",
       u"CREATE PROCEDURE vyr_cursor_call @a INTEGER, @b BIGINT OUTPUT, @c NVARCHAR(40) OUTPUT AS BEGIN "
       u"SET @b = @b * 2; SET @c = 'got ' + CAST(@a AS NVARCHAR(11)); RETURN @a + 1 END",
       u"{? = call vyr_cursor_call(?, ?, ?)}"}};
  return d;
}

const Dbms& db2() {
  static const Dbms d{
      1,
      {"db2", vyr::common::MarkerStyle::Question, u'"', u'"', vyr::common::NameFolding::Upper,
       {"SMALLINT", "INTEGER", "BIGINT", "REAL", "DOUBLE", "VARCHAR(%d)", "CLOB", "BLOB", "TIMESTAMP"},
       "DECLARE GLOBAL TEMPORARY TABLE %s (%s) ON COMMIT PRESERVE ROWS NOT LOGGED", "SESSION.", nullptr},
      false, true, true, false,
      {"23505", -803, "A duplicate value in the primary key", QO_UNIQUE_VIOLATION, u"duplicate value"},
      {"42601", -104, "An unexpected token SELEC was found", QO_SQL_SYNTAX_ERROR, u"unexpected token"},
      // A state the bed's map does not hold: the dead connection says the loss.
      {"40003", -30081, "A communication error was detected", QO_DB_CONNECTION_LOST, u"communication error"},
      {"42704", -204, "An undefined object name", QO_DB_IO_ERROR, u""},
      {u"DROP PROCEDURE vyr_cursor_call",
       u"CREATE PROCEDURE vyr_cursor_call(IN a INTEGER, INOUT b BIGINT, OUT c VARCHAR(40)) LANGUAGE SQL BEGIN "
       u"SET b = b * 2; SET c = 'got ' || VARCHAR(a); RETURN a + 1; END",
       u"{? = call vyr_cursor_call(?, ?, ?)}"}};
  return d;
}

const Dbms& informix() {
  static const Dbms d{
      2,
      {"informix", vyr::common::MarkerStyle::Question, u'"', u'"', vyr::common::NameFolding::Lower,
       {"SMALLINT", "INTEGER", "BIGINT", "SMALLFLOAT", "FLOAT", "NVARCHAR(%d)", "TEXT", "BYTE",
        "DATETIME YEAR TO FRACTION(3)"},
       "CREATE TEMP TABLE %s (%s) WITH NO LOG", "", nullptr},
      false, true, false, true,
      {"23000", -268, "Unique constraint violated", QO_UNIQUE_VIOLATION, u"Unique constraint"},
      {"42000", -201, "A syntax error has occurred", QO_SQL_SYNTAX_ERROR, u"syntax error"},
      {"08S01", -25582, "The network connection is broken", QO_DB_CONNECTION_LOST, u"connection is broken"},
      {"42S02", -206, "The table is not in the database", QO_TABLE_NOEXIST, u""},
      {u"DROP FUNCTION vyr_cursor_call",
       u"CREATE FUNCTION vyr_cursor_call(a INTEGER, INOUT b BIGINT, OUT c NVARCHAR(40)) RETURNING INTEGER; "
       u"LET b = b * 2; LET c = 'got ' || a; RETURN a + 1; END FUNCTION",
       u"{? = call vyr_cursor_call(?, ?, ?)}"}};
  return d;
}

std::string n8(const std::u16string& s) { return narrow(s); }

std::string dbl(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

class ScriptedCursorBed final : public ct::CursorBed {
 public:
  explicit ScriptedCursorBed(const Dbms& dbms)
      : dbms_(dbms), d_(dbms.dialect), odbc_(clitest::driver_dir(), clitest::driver_names()) {}
  ~ScriptedCursorBed() override {
    vyr::odbc::CliSession& s = bed_.session;
    vyr::odbc::cli_pool_free(&s);
    vyr::odbc::cli_free_connection(&s.autonomous, true);
    vyr::odbc::cli_free_connection(&s.primary, true);
    for (SQLHDBC& h : lost_) vyr::odbc::cli_free_connection(&h, true);
    vyr::odbc::cli_free_environment(&s.environment);
  }

  bool SetUp(const std::string& test_case, std::string* why) override {
    if (!odbc_.ok()) {
      *why = odbc_.why();
      return false;
    }
    using Script = void (ScriptedCursorBed::*)();
    static const std::map<std::string, Script> scripts = {
        {"MarkersSetByTheirOwnNumberInAnyOrder", &ScriptedCursorBed::Markers},
        {"EveryValueKindGoesAndComesBack", &ScriptedCursorBed::Kinds},
        {"LongValuesComeInPieces", &ScriptedCursorBed::LongValues},
        {"ALongValueSetAgainAfterAnExecutionIsTheNewValue", &ScriptedCursorBed::LongValueAgain},
        {"LongValuesOfAParameterArrayGoWithTheirRows", &ScriptedCursorBed::LongArray},
        {"DescribeGivesNamesAndClientTypes", &ScriptedCursorBed::Describe},
        {"RollbackLeavesNothingAndCommitKeeps", &ScriptedCursorBed::Rollback},
        {"EachRoleHasItsOwnTransaction", &ScriptedCursorBed::Roles},
        {"UniqueViolationFillsTheErrorRecordAndLosesNothingElse", &ScriptedCursorBed::Unique},
        {"SyntaxErrorFillsTheErrorRecord", &ScriptedCursorBed::Syntax},
        {"FetchPastTheEndKeepsSayingNoMoreRows", &ScriptedCursorBed::PastTheEnd},
        {"UnsetMarkerIsRefusedBeforeAnythingIsSent", &ScriptedCursorBed::Unset},
        {"RowsetsBringEveryRowInOrder", &ScriptedCursorBed::Rowsets},
        {"ParameterArrayStopsAtItsFailingRow", &ScriptedCursorBed::Array},
        {"ProcedureCallGivesItsOutputsAndReturnValue", &ScriptedCursorBed::Call},
        {"LostConnectionInTheMiddleOfAFetchIsSaidAndTheOtherRolesGoOn", &ScriptedCursorBed::Lost},
    };
    auto script = scripts.find(test_case);
    if (script == scripts.end()) {
      *why = "the scripted bed holds no script for " + test_case;
      return false;
    }
    clitest::profile.autonomous_autocommit = dbms_.autonomous_autocommit;
    clitest::profile.refuse_unset_markers = dbms_.refuse_unset_markers;
    clitest::profile.array_row_by_row = dbms_.array_row_by_row;
    bed_.connect_string =
        vyr::core::widen("Driver={" + clitest::driver_names()[dbms_.driver] + "};Server=host1;UID=editor1;PWD=secret");
    vyr::odbc::CliSession& s = bed_.session;
    s.isolation_model = 2;
    s.default_cursor_limit = 8;
    if (!SQL_SUCCEEDED(vyr::odbc::cli_allocate_environment(&s.environment))) {
      *why = "no ODBC environment";
      return false;
    }
    if (!connect_primary(why)) return false;
    primary_ = odbc_.last_connection();
    // The fixture's set-up: the probe table, committed.
    expect(ct::probe_create(d_), primary_);
    ends_ = commit(primary_);
    (this->*script->second)();
    return true;
  }
  DB_INSTANCE* instance() override { return reinterpret_cast<DB_INSTANCE*>(&bed_); }
  std::unique_ptr<vyr::common::Cursor> new_cursor() override { return std::make_unique<vyr::odbc::CliCursor>(); }
  const SqlDialect& dialect() const override { return d_; }
  std::string Faults() override {
    std::string f = odbc_.faults();
    if (check_ends_ && odbc_.transactions() != ends_)
      f += "transaction ends:\n  expected: " + ends_ + "\n  made:     " + odbc_.transactions() + "\n";
    if (executes_ >= 0 && odbc_.counts().executes != executes_)
      f += "executions: " + std::to_string(odbc_.counts().executes) + ", expected " + std::to_string(executes_) + "\n";
    return f;
  }

  ct::CursorFailure unique_violation() const override { return dbms_.unique.failure(); }
  ct::CursorFailure syntax_error() const override { return dbms_.syntax.failure(); }
  ct::CursorFailure lost_connection() const override { return dbms_.lost.failure(); }
  ct::CursorCallTexts call_texts() const override { return dbms_.call; }
  bool break_connection(CursorRole role, std::string* why) override {
    if (role != CursorRole::kPrimary) {
      *why = "the bed breaks the primary connection only";
      return false;
    }
    odbc_.break_connection(primary_, dbms_.lost.sqlstate, dbms_.lost.native, dbms_.lost.message);
    return true;
  }
  // The lost connection is kept until the cursors on it are gone, as the driver frees
  // its statements with them.
  bool reconnect(std::string* why) override {
    lost_.push_back(bed_.session.primary);
    bed_.session.primary = SQL_NULL_HDBC;
    return connect_primary(why);
  }
  bool autonomous_commits_each_statement() const override { return dbms_.autonomous_autocommit; }
  std::string cannot_run(const std::string& test_case) const override {
    if (test_case == "UnsetMarkerIsRefusedBeforeAnythingIsSent" && !dbms_.refuse_unset_markers)
      return "SQL Server's profile sends a marker never set as its buffer stands: the DBMS, not the cursor, "
             "answers it";
    return std::string();
  }

 private:
  bool connect_primary(std::string* why) {
    vyr::odbc::CliSession& s = bed_.session;
    if (int rc = clitest::connect(&bed_, &s.primary)) {
      *why = "connect: " + std::to_string(rc);
      return false;
    }
    if (!SQL_SUCCEEDED(vyr::odbc::cli_set_connect_attr(s.primary, SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF))) {
      *why = "autocommit off";
      return false;
    }
    return true;
  }

  // ---- the script's pieces ----------------------------------------------------------------

  void expect(const std::u16string& sql, int connection = 0) {
    odbc_.expect(n8(sql).c_str());
    if (connection) odbc_.on_connection(connection);
  }
  static std::string commit(int connection) { return "commit " + std::to_string(connection) + ";"; }
  static std::string rollback(int connection) { return "rollback " + std::to_string(connection) + ";"; }
  std::string name(const char16_t* column) const { return n8(vyr::common::sql_fold_identifier(d_, column)); }

  // The probe table's columns as the DBMS describes them.
  void probe_columns() {
    odbc_.column(name(u"id").c_str(), SQL_INTEGER, 10, 0, false);
    odbc_.column(name(u"label").c_str(), SQL_WVARCHAR, 40, 0, true);
    odbc_.column(name(u"amount").c_str(), SQL_DOUBLE, 53, 0, true);
    odbc_.column(name(u"big").c_str(), SQL_BIGINT, 19, 0, true);
    odbc_.column(name(u"data").c_str(), SQL_LONGVARBINARY, 0, 0, true);
  }
  // The suite's Insert(id, label): the other columns NULL.
  void insert(int id, const char* label = "x", int connection = 0) {
    expect(ct::probe_insert(d_), connection ? connection : primary_);
    odbc_.binds({std::to_string(id), label, "<null>", "<null>", "<null>"});
  }
  void insert_fails(int id, const Refusal& r) {
    insert(id);
    odbc_.fail(r.sqlstate, r.native, r.message);
  }
  // probe_select for one id answering one row, or none for an empty `values`.
  void select(int id, const std::vector<std::string>& values = {}, const std::vector<bool>& nulls = {}) {
    expect(ct::probe_select(d_), primary_);
    probe_columns();
    odbc_.binds({std::to_string(id)});
    if (!values.empty()) odbc_.row_bytes(values, nulls);
  }
  void select_inserted(int id, const char* label) {
    select(id, {std::to_string(id), label, "", "", ""}, {false, false, true, true, true});
  }
  void count(int64_t n, int connection = 0) {
    expect(ct::probe_count(d_), connection ? connection : primary_);
    odbc_.column("", SQL_INTEGER, 10, 0, false);
    if (n >= 0) odbc_.row({std::to_string(n).c_str()});
  }
  void ids(const std::u16string& sql, int connection, const std::vector<int>& rows) {
    expect(sql, connection);
    odbc_.column(name(u"id").c_str(), SQL_INTEGER, 10, 0, false);
    for (int id : rows) odbc_.row({std::to_string(id).c_str()});
  }

  // ---- each case's statements, in the order the suite sends them ---------------------------

  void Markers() {
    expect(ct::probe_insert(d_), primary_);
    odbc_.binds({"7", "Z\xc3\xbcrich \xe2\x9c\x93", "-2.5", "9007199254740993", "<null>"});
    odbc_.row_count(1);
    odbc_.next_execution();
    odbc_.binds({"8", "second", "-2.5", "9007199254740993", "<null>"});
    odbc_.row_count(1);
    for (const char* row : {"7", "8"}) {
      const std::string label = row[0] == '7' ? "Z\xc3\xbcrich \xe2\x9c\x93" : "second";
      select(std::atoi(row), {row, label, "-2.5", "9007199254740993", ""}, {false, false, false, false, true});
    }
  }

  void Kinds() {
    expect(ct::kinds_create(d_), primary_);
    const std::string bytes("\x00\x01\x02\xfe\xff\x00", 6);
    const std::string nclob = "cl\xc3\xb6" "b \xe4\xb8\x96 " + ct::probe_long_value(300);
    const std::string wide = "gr\xc3\xbc\xc3\x9f \xe4\xb8\x96";
    expect(ct::kinds_insert(d_), primary_);
    odbc_.binds({"1", "-12345", "-2000000000", "9000000000123", "1.5", dbl(-2.25e100), "plain", wide,
                 "2041-07-04 13:14:15.0", bytes, nclob});
    std::vector<std::string> nulls_row(11, "<null>");
    nulls_row[0] = "2";
    odbc_.binds(nulls_row);
    expect(ct::kinds_select(d_), primary_);
    const char16_t* names[] = {u"id", u"s", u"i", u"b", u"f", u"d", u"t", u"w", u"dt", u"bl", u"nc"};
    const int types[] = {SQL_INTEGER, SQL_SMALLINT, SQL_INTEGER,        SQL_BIGINT,        SQL_REAL,         SQL_DOUBLE,
                         SQL_WVARCHAR, SQL_WVARCHAR, SQL_TYPE_TIMESTAMP, SQL_LONGVARBINARY, SQL_WLONGVARCHAR};
    const long sizes[] = {10, 5, 10, 19, 24, 53, 40, 40, 27, 0, 0};
    for (size_t i = 0; i < std::size(names); ++i)
      odbc_.column(name(names[i]).c_str(), types[i], sizes[i], types[i] == SQL_TYPE_TIMESTAMP ? 7 : 0, i > 0);
    odbc_.binds({"1"});
    odbc_.row_bytes({"1", "-12345", "-2000000000", "9000000000123", "1.5", dbl(-2.25e100), "plain", wide,
                     "2041-07-04 13:14:15", bytes, nclob});
    odbc_.next_execution();
    odbc_.binds({"2"});
    std::vector<bool> nulls(11, true);
    nulls[0] = false;
    odbc_.row_bytes({"2", "", "", "", "", "", "", "", "", "", ""}, nulls);
  }

  void LongValues() {
    const std::string value = ct::probe_long_value(2500);
    int id = 0;
    for (const ct::LongValueCase& c : ct::long_value_cases()) {
      ++id;
      const std::string expected = value.substr(0, c.size);
      expect(ct::probe_insert(d_), primary_);
      odbc_.binds({std::to_string(id), "long", "<null>", "<null>", expected});
      select(id, {std::to_string(id), "long", "", "", expected}, {false, false, true, true, false});
    }
  }

  // Each row of the array takes its own long value: a long one, one byte and none.
  void LongArray() {
    const std::string value = ct::probe_long_value(2500);
    const std::string values[] = {value, value.substr(0, 1), std::string()};
    expect(ct::probe_insert(d_), primary_);
    for (int k = 0; k < 3; ++k) odbc_.binds({std::to_string(20 + k), "long", "<null>", "<null>", values[k]});
    for (int k = 0; k < 3; ++k)
      select(20 + k, {std::to_string(20 + k), "long", "", "", values[k]}, {false, false, true, true, false});
  }

  void LongValueAgain() {
    expect(ct::probe_insert(d_), primary_);
    odbc_.binds({"100", "long", "<null>", "<null>", "abc"});
    odbc_.binds({"101", "long", "<null>", "<null>", "de"});
    select(100, {"100", "long", "", "", "abc"}, {false, false, true, true, false});
    select(101, {"101", "long", "", "", "de"}, {false, false, true, true, false});
  }

  // Prepared and described only.
  void Describe() {
    expect(ct::probe_select(d_), primary_);
    probe_columns();
    expect(ct::probe_insert(d_), primary_);
    executes_ = 1;  // the table's creation only: describing runs nothing
  }

  void Rollback() {
    count(-1);  // prepared for its cursor's transaction calls, never run
    insert(1);
    count(0);
    insert(2);
    count(1);
    insert(3);
    count(1);
    insert(4);
    count(2);
    check_ends_ = true;
    ends_ += rollback(primary_) + commit(primary_) + rollback(primary_) + commit(primary_);
  }

  // The connections in the order they open: the autonomous one, then pooled ones for
  // the autocommit, own-transaction and default cursors (each held by its cursor).
  void Roles() {
    const int autonomous = primary_ + 1, autocommit = primary_ + 2, own = primary_ + 3, pooled = primary_ + 4;
    const bool each = dbms_.autonomous_autocommit;
    expect(ct::shared_drop(), primary_);
    odbc_.fail(dbms_.no_table.sqlstate, dbms_.no_table.native, dbms_.no_table.message);
    expect(ct::shared_create(d_), primary_);
    expect(ct::shared_insert(d_), primary_);
    odbc_.binds({"1"});
    odbc_.binds({"3"});
    expect(ct::shared_insert(d_), autonomous);
    odbc_.binds({"2"});
    odbc_.binds({"4"});
    expect(ct::shared_insert(d_), autocommit);
    odbc_.binds({"5"});
    ids(ct::shared_ids(), primary_, {2});
    std::vector<int> kept = each ? std::vector<int>{2, 3, 4} : std::vector<int>{2, 3};
    ids(ct::shared_ids(), autonomous, kept);
    kept.push_back(5);
    ids(ct::shared_ids(), primary_, kept);
    expect(ct::shared_insert(d_), own);
    odbc_.binds({"6"});
    odbc_.binds({"7"});
    for (const char* id : {"8", "9", "10"}) {
      expect(ct::shared_insert(d_), primary_);
      odbc_.binds({id});
    }
    expect(ct::shared_insert(d_), pooled);
    odbc_.binds({"11"});
    kept.push_back(7);
    kept.push_back(11);
    ids(ct::shared_ids(), primary_, kept);
    expect(ct::shared_drop(), primary_);
    check_ends_ = true;
    ends_ += commit(primary_);                    // the table made
    if (!each) ends_ += commit(autonomous);       // the autonomous row kept
    ends_ += rollback(primary_);                  // the caller's row taken back
    ends_ += rollback(autonomous) + commit(primary_);
    ends_ += commit(autonomous);                  // the reading cursor's connection given back
    ends_ += rollback(autocommit) + rollback(primary_);
    ends_ += commit(own);                         // a pooled connection starts clean
    ends_ += rollback(own) + commit(own) + rollback(primary_);
    ends_ += rollback(primary_);
    ends_ += commit(pooled) + commit(pooled);     // set up clean, then the cursor's commit
    ends_ += commit(primary_);                    // the table dropped
    // The cursors end in the reverse order of their making: the pooled, own, autocommit
    // and autonomous connections are committed as each is given back.
    ends_ += commit(pooled) + commit(own) + commit(autocommit) + commit(autonomous);
  }

  void Unique() {
    count(-1);
    insert(1);
    insert(2);
    insert_fails(1, dbms_.unique);
    count(2);
  }

  void Syntax() {
    expect(ct::probe_syntax_error(d_), primary_);
    const Refusal& r = dbms_.syntax;
    if (dbms_.syntax_at_prepare)
      odbc_.fail_prepare(r.sqlstate, r.native, r.message);
    else
      odbc_.fail(r.sqlstate, r.native, r.message);
    count(0);
  }

  void PastTheEnd() {
    insert(1);
    insert(2);
    ids(ct::probe_ids(d_), primary_, {1, 2});
    select(99);
  }

  // Refused before anything is sent: the insert is prepared only.
  void Unset() {
    expect(ct::probe_insert(d_), primary_);
    count(0);
    executes_ = 2;  // the table's creation and the count: the insert never went out
  }

  void Rowsets() {
    for (int id = 1; id <= 5; ++id) insert(id);
    for (int rowset = 0; rowset < 4; ++rowset) ids(ct::probe_ids(d_), primary_, {1, 2, 3, 4, 5});
  }

  // Row by row, the failing row is an execution of its own; in one execution, a row of
  // the array.
  void Array() {
    insert(3, "there before");
    expect(ct::probe_insert(d_), primary_);
    for (int id = 1; id <= 3; ++id) odbc_.binds({std::to_string(id), "array", dbl(id * 0.5), "<null>", "<null>"});
    const Refusal& r = dbms_.unique;
    if (dbms_.array_row_by_row) {
      odbc_.next_execution();
      odbc_.next_execution();
      odbc_.fail(r.sqlstate, r.native, r.message);
    } else {
      odbc_.fail_array_row(3, r.sqlstate, r.native, r.message);
    }
    ids(ct::probe_ids(d_), primary_, {1, 2, 3});
    select_inserted(3, "there before");
    expect(ct::probe_insert(d_), primary_);
    for (int id = 10; id <= 12; ++id)
      odbc_.binds({std::to_string(id), "array", "<null>", std::to_string(id), "<null>"});
    ids(ct::probe_ids(d_), primary_, {1, 2, 3, 10, 11, 12});
  }

  // Marker 1 is the return value; each execution hands back outputs of its own.
  void Call() {
    expect(dbms_.call.drop, primary_);
    expect(dbms_.call.create, primary_);
    expect(dbms_.call.call, primary_);
    bool first = true;
    for (const int64_t a : {41, -7}) {
      if (!first) odbc_.next_execution();
      first = false;
      odbc_.binds({"<out>", std::to_string(a), std::to_string(4000000000LL + a), "<out>"});
      odbc_.output(1, std::to_string(a + 1).c_str());
      odbc_.output(3, std::to_string((4000000000LL + a) * 2).c_str());
      odbc_.output(4, ("got " + std::to_string(a)).c_str());
    }
  }

  // The autonomous connection opens second; the primary one, lost, is connected again
  // third.
  void Lost() {
    const int autonomous = primary_ + 1, again = primary_ + 2;
    for (int id = 1; id <= 5; ++id) insert(id);
    expect(ct::shared_drop(), autonomous);
    odbc_.fail(dbms_.no_table.sqlstate, dbms_.no_table.native, dbms_.no_table.message);
    expect(ct::shared_create(d_), autonomous);
    expect(ct::shared_insert(d_), autonomous);
    odbc_.binds({"6"});
    ids(ct::probe_ids(d_), primary_, {1, 2, 3, 4, 5});
    // Prepared on the lost connection; its execution never reaches the DBMS.
    expect(ct::probe_select(d_), primary_);
    probe_columns();
    ids(ct::shared_ids(), autonomous, {6});
    expect(ct::shared_drop(), autonomous);
    expect(ct::probe_create(d_), again);
    count(0, again);
  }

  const Dbms& dbms_;
  const SqlDialect& d_;
  vyr::odbc::ScriptedOdbc odbc_;
  clitest::BedInstance bed_;
  int primary_ = 0;
  std::vector<SQLHDBC> lost_;
  std::string ends_;  // the transaction ends the case must make, when checked
  bool check_ends_ = false;
  int executes_ = -1;  // the executions the case must make, when checked
};

std::unique_ptr<ct::CursorBed> make_sql_server_bed() { return std::make_unique<ScriptedCursorBed>(sql_server()); }
std::unique_ptr<ct::CursorBed> make_db2_bed() { return std::make_unique<ScriptedCursorBed>(db2()); }
std::unique_ptr<ct::CursorBed> make_informix_bed() { return std::make_unique<ScriptedCursorBed>(informix()); }

}  // namespace

using vyr::testing::CursorConformance;
INSTANTIATE_TEST_SUITE_P(ScriptedDrivers, CursorConformance,
                         ::testing::Values(&make_sql_server_bed, &make_db2_bed, &make_informix_bed),
                         [](const ::testing::TestParamInfo<vyr::testing::CursorBedFactory>& info) {
                           return clitest::driver_case_name(info.index);
                         });
