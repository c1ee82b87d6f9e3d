// The generic ODBC behaviour of the Teradata back-end run honestly through psqlODBC on
// the PostgreSQL test bed: both connect paths, autocommit with commits and rollbacks
// seen from another session, a statement that touches no row, and a killed session.
// A small shim (schema dbc with the two views the session queries read) lets the
// Teradata session SQL run unchanged.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "pq.h"
#include "connection/td_instance.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

// psqlODBC keeps a few hundred bytes of a session the server ended; the handles this
// back-end makes and frees are checked for leaks over the scripted driver, which is
// built with the sanitizers.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() { return "leak:psqlodbcw.so\n"; }

namespace {

namespace pgt = vyr::pg::testing;

constexpr const char* kPsqlodbc = "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so";

std::u16string W(const std::string& s) {
  std::u16string out;
  for (unsigned char c : s) out += static_cast<char16_t>(c);
  return out;
}

std::string N(const VYRWCHAR* s) {
  std::string out;
  for (; s && *s; ++s) out += static_cast<char>(*s);
  return out;
}

class TdPsqlodbc : public ::testing::Test {
 protected:
  void SetUp() override {
    struct stat st;
    ASSERT_EQ(stat(kPsqlodbc, &st), 0) << "psqlODBC (Debian odbc-postgresql) is not installed: scripts/deps";
    ASSERT_TRUE(pgt::ensure_process_database());
    db_ = std::getenv("PGDATABASE");
    const std::string shim =
        "CREATE SCHEMA IF NOT EXISTS dbc;"
        "CREATE OR REPLACE VIEW dbc.UsersV AS SELECT CAST(current_user AS varchar(128)) AS UserName,"
        " 2 AS DefaultCharType;"
        "CREATE OR REPLACE VIEW dbc.SessionInfoX AS SELECT CAST(current_user AS varchar(128)) AS UserName,"
        " CAST('T' AS char(1)) AS Transaction_Mode;"
        "GRANT USAGE ON SCHEMA dbc TO PUBLIC;"
        "GRANT SELECT ON dbc.UsersV, dbc.SessionInfoX TO PUBLIC;";
    ASSERT_EQ(pgt::admin_exec(shim, db_), "");

    char tmpl[] = "/tmp/vyrtdpg_XXXXXX";
    dir_ = mkdtemp(tmpl);
    const char* host = std::getenv("PGHOST");
    const char* port = std::getenv("PGPORT");
    attrs_ = std::string("Servername=") + (host ? host : "localhost") + ";Port=" + (port ? port : "5432") +
             ";Database=" + db_;
    // psqlODBC registered under the driver name the connect string uses.
    std::ofstream(dir_ + "/odbcinst.ini") << "[Teradata]\nDriver = " << kPsqlodbc << "\n";
    std::ofstream(dir_ + "/odbc.ini") << "[VYRPG]\nDriver = Teradata\nServername = " << (host ? host : "localhost")
                                      << "\nPort = " << (port ? port : "5432") << "\nDatabase = " << db_ << "\n";
    setenv("ODBCSYSINI", dir_.c_str(), 1);
    setenv("ODBCINSTINI", "odbcinst.ini", 1);
    setenv("ODBCINI", (dir_ + "/odbc.ini").c_str(), 1);
    unsetenv("TDDBTRACELEVEL");
    unsetenv("TDSQLTRACEFILE");
  }
  void TearDown() override {
    if (inst_) DB_instance_close(inst_);
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  int open(const std::string& server) {
    DB_INSTANCE_HOOKS hooks;
    std::memset(&hooks, 0, sizeof hooks);
    std::u16string pw = W(pgt::role_password("editor1"));
    return DB_instance_open(nullptr, nullptr, W(server).c_str(), u"editor1", pw.c_str(), &hooks, 1, &inst_, nullptr);
  }
  std::string count_rows() {
    return pgt::pq_exec(pgt::pq_conninfo(db_, "editor1"), "SELECT count(*) FROM editor1.td_rows");
  }
  int run(const char16_t* sql) { return db_execute_ddlsql(inst_, sql, 0); }

  std::string db_, dir_, attrs_;
  DB_INSTANCE* inst_ = nullptr;
};

TEST_F(TdPsqlodbc, OpensThroughBothConnectPaths) {
  for (const std::string& server : {attrs_, std::string("VYRPG")}) {
    ASSERT_EQ(open(server), 0) << server << ": " << N(inst_ ? inst_->common.xerr.message : u"");
    EXPECT_EQ(N(inst_->current_user), "editor1") << server;
    EXPECT_EQ(N(inst_->schema_name), "editor1") << server;
    EXPECT_EQ(inst_->default_char_type, 2) << server;
    EXPECT_EQ(N(inst_->dbms_name), "PostgreSQL") << server;
    EXPECT_GT(inst_->dbms_major, 0) << server;
    EXPECT_EQ(inst_->txn_capable, 1) << server;
    EXPECT_EQ(DB_instance_close(inst_), 0);
    inst_ = nullptr;
  }
  // A refused login maps to its code with the DBMS's diagnostic kept.
  DB_INSTANCE_HOOKS hooks;
  std::memset(&hooks, 0, sizeof hooks);
  int rc = DB_instance_open(nullptr, nullptr, W(attrs_).c_str(), u"editor1", u"not-the-password", &hooks, 1, &inst_,
                            nullptr);
  EXPECT_NE(rc, 0);
  EXPECT_EQ(inst_->common.xerr.code, QO_DB_IO_ERROR);
  EXPECT_NE(inst_->common.xerr.text[0], 0) << "the SQLSTATE is kept";
}

TEST_F(TdPsqlodbc, AutocommitCommitsAndRollbacksSeenFromAnotherSession) {
  ASSERT_EQ(open(attrs_), 0);
  ASSERT_EQ(run(u"CREATE TABLE editor1.td_rows (a integer)"), 0);
  EXPECT_EQ(run(u"DELETE FROM editor1.td_rows WHERE a = 99"), QO_NO_MORE_ROWS) << "no row touched is no error";
  EXPECT_EQ(inst_->common.xerr.code, 0);

  ASSERT_EQ(DB_trans_user_start(inst_), 0);
  ASSERT_EQ(run(u"INSERT INTO editor1.td_rows VALUES (1)"), 0);
  EXPECT_EQ(count_rows(), "0") << "not committed yet";
  ASSERT_EQ(DB_trans_user_rollback(inst_), 0);
  EXPECT_EQ(count_rows(), "0");

  ASSERT_EQ(DB_trans_set_autocommit(inst_, 2), 0);
  ASSERT_EQ(DB_trans_user_start(inst_), 0);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(run(u"INSERT INTO editor1.td_rows VALUES (2)"), 0);
    ASSERT_EQ(DB_trans_auto_commit_control(inst_), 0);
  }
  EXPECT_EQ(count_rows(), "2") << "the automatic commit after every second row";
  ASSERT_EQ(DB_trans_user_commit(inst_), 0);
  EXPECT_EQ(count_rows(), "3");

  // Back in autocommit: each statement commits by itself.
  ASSERT_EQ(run(u"INSERT INTO editor1.td_rows VALUES (3)"), 0);
  EXPECT_EQ(count_rows(), "4");
  ASSERT_EQ(DB_trans_updt_rollback(inst_), 0);
  EXPECT_EQ(count_rows(), "4");
}

TEST_F(TdPsqlodbc, KilledSessionMapsToLostConnection) {
  ASSERT_EQ(open(attrs_), 0);
  int32_t pid = 0;
  ASSERT_EQ(vyr::teradata::db_fetch_int(inst_, u"SELECT pg_backend_pid()", &pid), 0);
  ASSERT_GT(pid, 0);
  // Another session of the same role ends it, as an operator would.
  ASSERT_EQ(pgt::pq_exec(pgt::pq_conninfo(db_, "editor1"), "SELECT pg_terminate_backend(" + std::to_string(pid) + ")"),
            "t");
  int rc = run(u"SELECT 1");
  EXPECT_EQ(rc, QO_DB_CONNECTION_LOST) << "SQLSTATE " << N(inst_->common.xerr.text) << ": "
                                       << N(inst_->common.xerr.message);
  EXPECT_EQ(inst_->common.xerr.code, QO_DB_IO_ERROR);
}

}  // namespace
