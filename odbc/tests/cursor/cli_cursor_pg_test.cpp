// The cursor face's common cases on the CLI cursor, through the real driver manager and
// psqlODBC on the PostgreSQL test bed, with a profile of its own: the instance is a bed
// record holding the CLI session, and each pooled, own or autonomous connection is one
// more psqlODBC connection.
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "cli_bed_profile.h"
#include "connection/pg_dialect.h"
#include "cursor_conformance.h"
#include "pq.h"
#include "vyr/core/wstring.h"
#include "vyr/odbc/cli_cursor.h"

// psqlODBC keeps a few hundred bytes of a connection it has closed; the cursor's own
// handles are checked for leaks over the scripted driver, built with the sanitizers.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:psqlodbcw.so\n";
}

namespace {

namespace pgt = vyr::pg::testing;
using vyr::common::CursorRole;
using clitest::BedInstance;
using clitest::connect;
using clitest::disconnect;
using vyr::odbc::CliSession;
using vyr::testing::CursorFailure;

const vyr::common::SqlDialect& pg_over_odbc() {
  static const vyr::common::SqlDialect d = [] {
    vyr::common::SqlDialect copy = vyr::pg::pg_sql_dialect();
    copy.markers = vyr::common::MarkerStyle::Question;
    return copy;
  }();
  return d;
}

class PsqlodbcCursorBed final : public vyr::testing::CursorBed {
 public:
  ~PsqlodbcCursorBed() override {
    CliSession& s = bed_.session;
    if (s.environment) {
      vyr::odbc::cli_pool_free(&s);
      disconnect(&s.autonomous);
      disconnect(&s.primary);
      SQLFreeHandle(SQL_HANDLE_ENV, s.environment);
    }
  }

  bool SetUp(const std::string&, std::string* why) override {
    struct stat st;
    if (stat(VYR_PSQLODBC_DRIVER, &st) != 0) {
      *why = "psqlODBC (Debian odbc-postgresql) is not installed: scripts/deps";
      return false;
    }
    if (!pgt::ensure_process_database()) {
      *why = "no database of this process on the test bed";
      return false;
    }
    const char* host = std::getenv("PGHOST");
    const char* port = std::getenv("PGPORT");
    // Protocol 7.4-2: a failed statement rolls back itself only, as the engine needs.
    bed_.connect_string = vyr::core::widen(
        std::string("Driver=") + VYR_PSQLODBC_DRIVER + ";Servername=" + (host ? host : "localhost") +
        ";Port=" + (port ? port : "5432") + ";Database=" + std::getenv("PGDATABASE") + ";UID=editor1;PWD={" +
        pgt::role_password("editor1") + "};ByteaAsLongVarBinary=1;Protocol=7.4-2");
    // psqlODBC's autonomous connection keeps a transaction of its own; an array goes in
    // one statement, undone whole by a failing row.
    clitest::profile.autonomous_autocommit = false;
    clitest::profile.refuse_unset_markers = true;
    clitest::profile.array_row_by_row = true;
    CliSession& s = bed_.session;
    s.isolation_model = 2;
    s.default_cursor_limit = 8;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &s.environment)) ||
        !SQL_SUCCEEDED(SQLSetEnvAttr(s.environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))) {
      *why = "no ODBC environment";
      return false;
    }
    return connect_primary(why);
  }
  DB_INSTANCE* instance() override { return reinterpret_cast<DB_INSTANCE*>(&bed_); }
  std::unique_ptr<vyr::common::Cursor> new_cursor() override { return std::make_unique<vyr::odbc::CliCursor>(); }
  const vyr::common::SqlDialect& dialect() const override { return pg_over_odbc(); }

  // psqlODBC numbers a statement's server error 1 (its "execution error").
  CursorFailure unique_violation() const override {
    return {"23505", 1, QO_UNIQUE_VIOLATION, u"duplicate key value violates unique constraint"};
  }
  CursorFailure syntax_error() const override { return {"42601", 1, QO_SQL_SYNTAX_ERROR, u"syntax error"}; }
  // psqlODBC tells a session the server ended by the connection's dead attribute, its
  // statement answering its general error 1 with a text that depends on the call.
  CursorFailure lost_connection() const override { return {nullptr, 1, QO_DB_CONNECTION_LOST, u""}; }
  // psqlODBC reads a call's outputs from the row its function answers: the return value,
  // then the in/out and output parameters, in the order of the function's OUT columns.
  vyr::testing::CursorCallTexts call_texts() const override {
    return {u"DROP FUNCTION IF EXISTS vyr_cursor_call(integer, bigint)",
            u"CREATE FUNCTION vyr_cursor_call(OUT r integer, a integer, INOUT b bigint, OUT c varchar) AS $$ "
            u"BEGIN r := a + 1; b := b * 2; c := 'got ' || a; END $$ LANGUAGE plpgsql",
            u"{? = call vyr_cursor_call(?, ?, ?)}"};
  }
  bool break_connection(CursorRole role, std::string* why) override {
    if (role != CursorRole::kPrimary) {
      *why = "the bed breaks the primary connection only";
      return false;
    }
    vyr::odbc::CliCursor c;
    int32_t pid = 0;
    int ind = 0;
    if (c.prepare(instance(), nullptr, u"SELECT pg_backend_pid()", CursorRole::kPrimaryDefault) != 0 ||
        c.execute() != 0 || c.getInt(1, &ind, &pid) != 0) {
      *why = "no backend pid";
      return false;
    }
    c.close();
    // A role may end its own sessions.
    const std::string answer = pgt::pq_exec(pgt::pq_conninfo(std::getenv("PGDATABASE"), "editor1"),
                                            "SELECT pg_terminate_backend(" + std::to_string(pid) + ")");
    if (answer.find("ERROR") != std::string::npos) {
      *why = answer;
      return false;
    }
    return true;
  }
  bool reconnect(std::string* why) override {
    disconnect(&bed_.session.primary);
    return connect_primary(why);
  }

 private:
  bool connect_primary(std::string* why) {
    CliSession& s = bed_.session;
    if (int rc = connect(&bed_, &s.primary)) {
      *why = "connect: " + std::to_string(rc);
      return false;
    }
    // The caller's transaction: every statement on the primary waits for its end.
    if (!SQL_SUCCEEDED(SQLSetConnectAttrW(s.primary, SQL_ATTR_AUTOCOMMIT,
                                          reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER))) {
      *why = "autocommit off";
      return false;
    }
    return true;
  }

  BedInstance bed_;
};

std::unique_ptr<vyr::testing::CursorBed> make_psqlodbc_bed() { return std::make_unique<PsqlodbcCursorBed>(); }

}  // namespace

using vyr::testing::CursorConformance;
INSTANTIATE_TEST_SUITE_P(Psqlodbc, CursorConformance, ::testing::Values(&make_psqlodbc_bed));
