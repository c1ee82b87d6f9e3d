// The cursor face's common cases over libpq: the back-end's DBCursor on a session of
// the test bed.
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "connection/pg_dialect.h"
#include "cursor_conformance.h"
#include "pg_testbed.h"
#include "statement/pg_cursor.h"

namespace {

using vyr::testing::CursorFailure;

class LibpqBed final : public vyr::testing::CursorBed {
 public:
  bool SetUp(const std::string&, std::string* why) override {
    session_ = vyr::pg::testing::open_session();
    if (!session_) {
      *why = "no session on the test bed";
      return false;
    }
    // 64-bit columns described as such (the INT64TYPES server setting).
    session_->cfg_int64types = 1;
    return true;
  }
  DB_INSTANCE* instance() override { return session_.get(); }
  std::unique_ptr<vyr::common::Cursor> new_cursor() override { return std::make_unique<vyr::pg::DBCursor>(); }
  const vyr::common::SqlDialect& dialect() const override { return vyr::pg::pg_sql_dialect(); }

  // PostgreSQL has no native error numbers; its table maps the syntax error only.
  CursorFailure unique_violation() const override {
    return {"23505", 0, QO_DB_IO_ERROR, u"duplicate key value violates unique constraint"};
  }
  CursorFailure syntax_error() const override { return {"42601", 0, QO_SQL_SYNTAX_ERROR, u"syntax error"}; }
  // The first statement after the end of the backend may read the server's farewell
  // (57P01) or find the socket closed (no state): both are the loss.
  CursorFailure lost_connection() const override { return {nullptr, -1, QO_DB_CONNECTION_LOST, u""}; }
  // A function hands its outputs back as a row: the return value first, then b and c.
  vyr::testing::CursorCallTexts call_texts() const override {
    return {u"DROP FUNCTION IF EXISTS vyr_cursor_call",
            u"CREATE FUNCTION vyr_cursor_call(OUT ret integer, a integer, INOUT b bigint, OUT c varchar) AS $$ "
            u"BEGIN ret := a + 1; b := b * 2; c := 'got ' || a; END $$ LANGUAGE plpgsql",
            u"SELECT ret, b, c FROM vyr_cursor_call($1, $2)"};
  }
  bool break_connection(vyr::common::CursorRole role, std::string* why) override {
    PGconn* conn = vyr::pg::DBCursor::connectionOf(role) == 1 ? session_->secondary : session_->primary;
    if (!conn) {
      *why = "the role's connection is not open";
      return false;
    }
    const std::string pid = std::to_string(PQbackendPID(conn));
    if (vyr::pg::testing::outside_query("SELECT pg_terminate_backend(" + pid + ")") != "t") {
      *why = "pg_terminate_backend(" + pid + ") failed";
      return false;
    }
    // The backend is gone once no session of its number is listed.
    for (int i = 0; i < 200; ++i) {
      if (vyr::pg::testing::outside_query("SELECT count(*) FROM pg_stat_activity WHERE pid = " + pid) == "0") return true;
      usleep(10000);
    }
    *why = "backend " + pid + " still there";
    return false;
  }
  bool reconnect(std::string* why) override {
    *why = "the libpq cursor offers none: a lost session ends, and the server opens a new instance";
    return false;
  }

 private:
  vyr::pg::testing::InstancePtr session_;
};

std::unique_ptr<vyr::testing::CursorBed> make_libpq_bed() { return std::make_unique<LibpqBed>(); }

}  // namespace

using vyr::testing::CursorConformance;
INSTANTIATE_TEST_SUITE_P(Libpq, CursorConformance, ::testing::Values(&make_libpq_bed));
