// The cursor face's common cases on the CLI cursor, through the real driver manager and
// psqlODBC on the PostgreSQL test bed, with a profile of its own: the instance is a bed
// record holding the CLI session, and each pooled, own or autonomous connection is one
// more psqlODBC connection.
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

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
using vyr::odbc::CliSession;
using vyr::odbc::CliStatementAttr;
using vyr::testing::CursorFailure;

const vyr::common::SqlDialect& pg_over_odbc() {
  static const vyr::common::SqlDialect d = [] {
    vyr::common::SqlDialect copy = vyr::pg::pg_sql_dialect();
    copy.markers = vyr::common::MarkerStyle::Question;
    return copy;
  }();
  return d;
}

// The instance the cursor is handed: the bed's own record, opaque to the cursor.
struct BedInstance {
  CliSession session{};
  std::u16string connect_string;
};

BedInstance* bed_of(DB_INSTANCE* inst) { return reinterpret_cast<BedInstance*>(inst); }

// psqlODBC answers a session the server ended as 08S01 or HY000 with the connection dead.
const vyr::common::SqlstateRule kRules[] = {
    {"42601", true, 0, QO_SQL_SYNTAX_ERROR},
    {"23505", true, 0, QO_UNIQUE_VIOLATION},
};
const vyr::common::SqlstateMap kMap{kRules, std::size(kRules)};

int connect(BedInstance* b, SQLHDBC* slot) {
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, b->session.environment, slot))) return QO_DB_IO_ERROR;
  SQLRETURN r = SQLDriverConnectW(*slot, nullptr,
                                  reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(b->connect_string.c_str())),
                                  SQLSMALLINT(b->connect_string.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(r)) {
    vyr::common::CursorError e;
    return vyr::odbc::cli_read_error(SQL_HANDLE_DBC, *slot, nullptr, &kMap, &e);
  }
  return 0;
}

int end_primary(DB_INSTANCE* inst, SQLSMALLINT kind) {
  SQLHDBC h = bed_of(inst)->session.primary;
  if (SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, h, kind))) return 0;
  vyr::common::CursorError e;
  return vyr::odbc::cli_read_error(SQL_HANDLE_DBC, h, h, &kMap, &e);
}

class BedProfile final : public vyr::odbc::CliProfile {
 public:
  BedProfile() {
    autonomous_autocommit = false;
    refuse_unset_markers = true;
    // psqlODBC runs an array in one statement, undone whole by a failing row.
    array_row_by_row = true;
  }
  CliSession* session(DB_INSTANCE* inst) const override { return &bed_of(inst)->session; }
  VYR_ERRLOG* log(DB_INSTANCE*) const override { return nullptr; }
  int diagnose(DB_INSTANCE*, DB_STREAM*, SQLSMALLINT type, SQLHANDLE handle, SQLHDBC failed, int,
               vyr::common::CursorError* record) const override {
    return vyr::odbc::cli_read_error(type, handle, failed, &kMap, record);
  }
  int32_t adjust_role(const DB_INSTANCE*, const DB_STREAM*, int32_t role) const override { return role; }
  std::span<const CliStatementAttr> statement_attributes(int32_t) const override { return {}; }
  std::span<const CliStatementAttr> updatable_attributes() const override { return {}; }
  int open_connection(DB_INSTANCE* inst, DB_STREAM*, SQLHDBC* slot) const override {
    return connect(bed_of(inst), slot);
  }
  int32_t identity_stamp(const DB_INSTANCE*) const override { return 0; }
  int32_t impersonation_depth(const DB_INSTANCE*) const override { return 0; }
  int apply_identity(DB_INSTANCE*, SQLHDBC) const override { return 0; }
  int revert_identity(DB_INSTANCE*, SQLHDBC) const override { return 0; }
  int commit_primary(DB_INSTANCE* inst) const override { return end_primary(inst, SQL_COMMIT); }
  int rollback_primary(DB_INSTANCE* inst) const override { return end_primary(inst, SQL_ROLLBACK); }
  std::u16string use_database_text(const VYRWCHAR*) const override { return {}; }
  const VYRWCHAR* autonomous_database(const DB_INSTANCE*) const override { return nullptr; }
  int database_switch(const DB_INSTANCE*, const VYRWCHAR*) const override { return 1; }
  void database_changed(DB_INSTANCE*) const override {}
  int execute_on(DB_INSTANCE* inst, SQLHDBC connection, std::u16string_view sql) const override {
    return vyr::odbc::cli_execute_direct_on_connection(inst, connection, sql);
  }
  bool int64_types(const DB_INSTANCE*) const override { return true; }
  bool date_in_range(const SQL_TIMESTAMP_STRUCT& d, int16_t) const override { return d.year >= 1 && d.year <= 9999; }
  int trace_record(DB_INSTANCE*, std::u16string_view, SQLHSTMT, int32_t) const override { return 0; }
  void trace_forget(DB_INSTANCE*, SQLHSTMT) const override {}
  void trace_executed(DB_INSTANCE*, SQLHSTMT) const override {}
  void trace_direct(DB_INSTANCE*, std::u16string_view, int32_t) const override {}
  void trace_fetch(DB_INSTANCE*, int32_t) const override {}
  void trace_own_connection(DB_INSTANCE*) const override {}
};

const BedProfile profile;
const vyr::odbc::CliProfileRegistration registration(profile);

void disconnect(SQLHDBC* h) {
  if (!*h) return;
  SQLDisconnect(*h);
  SQLFreeHandle(SQL_HANDLE_DBC, *h);
  *h = SQL_NULL_HDBC;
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
