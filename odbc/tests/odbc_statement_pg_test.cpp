// The statement layer's common cases over ODBC, through the real driver manager and
// psqlODBC on the PostgreSQL test bed.
#include <cstdlib>
#include <memory>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "connection/pg_dialect.h"
#include "pq.h"
#include "sql_statement_conformance.h"
#include "vyr/odbc/odbc_statement.h"

// psqlODBC keeps a few hundred bytes of a connection it has closed; the layer's own
// handles are checked for leaks over the scripted driver, built with the sanitizers.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:psqlodbcw.so\n";
}

namespace {

namespace pgt = vyr::pg::testing;
using vyr::testing::ExpectedError;

// PostgreSQL's SQL with the markers ODBC takes.
const vyr::common::SqlDialect& pg_over_odbc() {
  static const vyr::common::SqlDialect d = [] {
    vyr::common::SqlDialect copy = vyr::pg::pg_sql_dialect();
    copy.markers = vyr::common::MarkerStyle::Question;
    return copy;
  }();
  return d;
}

// The two PostgreSQL states these cases map; the rest is a DBMS error.
const LightSqlstateRule kRules[] = {
    {"42601", true, 0, QO_SQL_SYNTAX_ERROR},
    {"23505", true, 0, QO_UNIQUE_VIOLATION},
};
const LightSqlstateMap kMap{kRules, std::size(kRules)};

class PsqlodbcBed final : public vyr::testing::StatementBed {
 public:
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
    const std::string text = std::string("Driver=") + VYR_PSQLODBC_DRIVER + ";Servername=" + (host ? host : "localhost") +
                             ";Port=" + (port ? port : "5432") + ";Database=" + std::getenv("PGDATABASE") +
                             ";UID=editor1;PWD={" + pgt::role_password("editor1") +
                             "};ByteaAsLongVarBinary=1;Protocol=7.4-2";
    vyr::common::SqlError error;
    int rc = vyr::odbc::OdbcConnection::connect(vyr::core::widen(text), pg_over_odbc(), &kMap, &connection_, &error);
    if (rc != 0) {
      *why = "connect: " + std::to_string(rc) + " [" + error.sqlstate + "] " + vyr::core::narrow(error.message);
      return false;
    }
    return true;
  }
  vyr::common::SqlConnection& connection() override { return *connection_; }
  // psqlODBC numbers a statement's server error 1 (its "execution error").
  ExpectedError unique_violation() const override {
    return {"23505", 1, QO_UNIQUE_VIOLATION, u"duplicate key value violates unique constraint"};
  }
  ExpectedError syntax_error() const override { return {"42601", 1, QO_SQL_SYNTAX_ERROR, u"syntax error"}; }

 private:
  std::unique_ptr<vyr::odbc::OdbcConnection> connection_;
};

std::unique_ptr<vyr::testing::StatementBed> make_psqlodbc_bed() { return std::make_unique<PsqlodbcBed>(); }

}  // namespace

using vyr::testing::SqlStatementConformance;
INSTANTIATE_TEST_SUITE_P(Psqlodbc, SqlStatementConformance, ::testing::Values(&make_psqlodbc_bed));
