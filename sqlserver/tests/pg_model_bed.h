// The PostgreSQL test bed as the SQL Server tests use it to run this back-end's ANSI
// texts against the shared model's state trees: a connection to the process's
// database, an instance whose admin database and schema name it, and every statement a
// case runs kept for the T-SQL grammar.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "connection/mss_instance.h"
#include "mss_scripted.h"
#include "pq.h"

namespace msstest {

class PgModelBed : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace pgt = vyr::pg::testing;
    ASSERT_TRUE(pgt::testbed_configured());
    unsetenv("VYRPRETTYSQL");
    ASSERT_TRUE(pgt::ensure_process_database());
    db_name_ = std::getenv("PGDATABASE");
    conn_ = PQconnectdb(pgt::pq_conninfo(db_name_).c_str());
    ASSERT_EQ(PQstatus(conn_), CONNECTION_OK) << PQerrorMessage(conn_);
    inst_ = std::make_unique<DB_INSTANCE>();
    const std::u16string db = W(db_name_);
    for (VYRWCHAR* field : {inst_->admin_database, inst_->current_database}) std::copy(db.begin(), db.end(), field);
    std::copy_n(u"vyr", 3, inst_->admin_schema);
    std::copy_n(u"vyr", 3, inst_->current_user);
    dir_ = make_temp_dir();
  }
  void TearDown() override {
    if (conn_) PQfinish(conn_);
    std::string why;
    EXPECT_TRUE(tsql_grammar_accepts(statements_, dir_, &why)) << why;
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  // The first column of every row, joined by blanks; "error: " and the message on failure.
  std::string first_column(const std::string& sql) {
    PGresult* r = PQexec(conn_, sql.c_str());
    std::string out;
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
      out = std::string("error: ") + PQresultErrorMessage(r) + sql;
    } else {
      for (int i = 0; i < PQntuples(r); ++i) out += (i ? " " : "") + std::string(PQgetvalue(r, i, 0));
    }
    PQclear(r);
    return out;
  }

  std::string db_name_, dir_, statements_;
  PGconn* conn_ = nullptr;
  std::unique_ptr<DB_INSTANCE> inst_;
};

}  // namespace msstest
