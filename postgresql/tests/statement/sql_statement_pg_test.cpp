// The statement layer's common cases over libpq: the back-end's DBCursor on a session
// of the test bed.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "statement/pg_sql_statement.h"
#include "pg_testbed.h"
#include "sql_statement_conformance.h"

namespace {

using vyr::testing::ExpectedError;

class LibpqBed final : public vyr::testing::StatementBed {
 public:
  bool SetUp(const std::string&, std::string* why) override {
    session_ = vyr::pg::testing::open_session();
    if (!session_) {
      *why = "no session on the test bed";
      return false;
    }
    // 64-bit columns described as such (the INT64TYPES server setting).
    session_->cfg_int64types = 1;
    connection_ = std::make_unique<vyr::pg::PgSqlConnection>(session_.get());
    return true;
  }
  vyr::common::SqlConnection& connection() override { return *connection_; }
  // PostgreSQL has no native error numbers; its table maps the syntax error only.
  ExpectedError unique_violation() const override {
    return {"23505", 0, QO_DB_IO_ERROR, u"duplicate key value violates unique constraint"};
  }
  ExpectedError syntax_error() const override { return {"42601", 0, QO_SQL_SYNTAX_ERROR, u"syntax error"}; }

 private:
  vyr::pg::testing::InstancePtr session_;
  std::unique_ptr<vyr::pg::PgSqlConnection> connection_;
};

std::unique_ptr<vyr::testing::StatementBed> make_libpq_bed() { return std::make_unique<LibpqBed>(); }

}  // namespace

using vyr::testing::SqlStatementConformance;
INSTANTIATE_TEST_SUITE_P(Libpq, SqlStatementConformance, ::testing::Values(&make_libpq_bed));
