// The generic ODBC behaviour of the SAP HANA back-end run honestly through psqlODBC on
// the PostgreSQL test bed: the open with its session query, the DBMS clock, a SQL stream
// prepared, described, executed with a parameter and fetched, rows inserted through the
// insert road with their identity value read back, and deletes that touch a row or none.
// A small shim (a view dummy and a function current_identity_value over lastval) lets the
// HANA SQL run unchanged.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "pq.h"
#include "connection/hn_instance.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

// psqlODBC keeps a few hundred bytes of a session the server ended.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() { return "leak:psqlodbcw.so\n"; }

namespace {

namespace pgt = vyr::pg::testing;

// SetUp uses this path twice: it must exist before anything else runs, and it is then written as
// the Driver of the registered entry.
constexpr const char* kPsqlodbc = "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so";

// Widens char by char without decoding, so it suits ASCII only: one multi-byte UTF-8 character
// would become several code units.
std::u16string W(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Keeps the low byte of each unit, and turns a null pointer into an empty string so that it can be
// streamed into a failure message.
std::string N(const VYRWCHAR* s) {
  std::string out;
  for (; s && *s; ++s) out += static_cast<char>(*s);
  return out;
}

class HnPsqlodbc : public ::testing::Test {
 protected:
  // The order matters: PGDATABASE is read after the database is ensured, and the ini files and
  // environment are in place before the open. A failing ASSERT skips the test body, but gtest
  // still runs TearDown.
  void SetUp() override {
    struct stat st;
    ASSERT_EQ(stat(kPsqlodbc, &st), 0) << "psqlODBC (Debian odbc-postgresql) is not installed: scripts/deps";
    ASSERT_TRUE(pgt::ensure_process_database());
    db_ = std::getenv("PGDATABASE");
    // The view has exactly one row, so a SELECT from it yields one row, and PostgreSQL folds an
    // unquoted DUMMY to this name. The grants are needed because the admin creates both objects
    // while the instance logs in as editor1.
    ASSERT_EQ(pgt::admin_exec("CREATE OR REPLACE VIEW public.dummy AS SELECT CAST('X' AS varchar(1)) AS dummy;"
                              "CREATE OR REPLACE FUNCTION public.current_identity_value() RETURNS bigint"
                              " LANGUAGE sql AS 'SELECT lastval()';"
                              "GRANT SELECT ON public.dummy TO PUBLIC;"
                              "GRANT EXECUTE ON FUNCTION public.current_identity_value() TO PUBLIC;",
                              db_),
              "");
    char tmpl[] = "/tmp/vyrhnpg_XXXXXX";
    dir_ = mkdtemp(tmpl);
    const char* host = std::getenv("PGHOST");
    const char* port = std::getenv("PGPORT");
    // psqlODBC registered under the driver name the connect string uses.
    std::ofstream(dir_ + "/odbcinst.ini") << "[HDBODBC32]\nDriver = " << kPsqlodbc << "\n";
    // The section name is what DB_instance_open gets as its server, and Driver points to the
    // section in odbcinst.ini. The temporary stream closes at the end of the statement, so the
    // file is complete before the open reads it.
    std::ofstream(dir_ + "/odbc.ini") << "[VYRPG]\nDriver = HDBODBC32\nServername = " << (host ? host : "localhost")
                                      << "\nPort = " << (port ? port : "5432") << "\nDatabase = " << db_ << "\n";
    // For unixODBC, ODBCSYSINI is a directory, ODBCINSTINI a file name inside it and ODBCINI a
    // full path.
    setenv("ODBCSYSINI", dir_.c_str(), 1);
    setenv("ODBCINSTINI", "odbcinst.ini", 1);
    setenv("ODBCINI", (dir_ + "/odbc.ini").c_str(), 1);
    unsetenv("TDDBTRACELEVEL");
    unsetenv("TDSQLTRACEFILE");
    DB_INSTANCE_HOOKS hooks;
    std::memset(&hooks, 0, sizeof hooks);
    std::u16string pw = W(pgt::role_password("editor1"));
    // A refused open can still leave an instance; its message then explains the failure, and
    // TearDown closes it.
    ASSERT_EQ(DB_instance_open(nullptr, nullptr, u"VYRPG", u"editor1", pw.c_str(), &hooks, 1, &inst_, nullptr), 0)
        << N(inst_ ? inst_->common.xerr.message : u"");
    ASSERT_EQ(DB_server_config_read(inst_, 1, &config_), 0);
    ASSERT_EQ(DB_instance_init(inst_, &config_), 0);
    // Dropping the table also drops the sequence behind its serial column, so ids start at 1
    // again; the expected identity and rows depend on that.
    ASSERT_EQ(db_execute_ddlsql(inst_, u"DROP TABLE IF EXISTS editor1.hn_rows", 0), 0);
    ASSERT_EQ(db_execute_ddlsql(inst_, u"CREATE TABLE editor1.hn_rows (id serial PRIMARY KEY, name varchar(20))", 0), 0);
  }
  void TearDown() override {
    // DB_stream_free does not free the block itself, hence the second call. The stream goes before
    // the instance it was initialised on; both may be null after an early failure.
    if (stream_) {
      DB_stream_free(stream_);
      std::free(stream_);
    }
    if (inst_) DB_instance_close(inst_);
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string db_, dir_;
  DB_INSTANCE* inst_ = nullptr;
  DB_STREAM* stream_ = nullptr;
  DB_SERVER_CONFIG config_{};
};

TEST_F(HnPsqlodbc, SessionClockAndTheEditingRoad) {
  EXPECT_EQ(N(inst_->current_user), "editor1");
  int64_t now = 0;
  EXPECT_EQ(DB_dbms_current_time(inst_, &now), 0);
  EXPECT_GT(now, 1700000000);

  ASSERT_EQ(DB_stream_init(&stream_, inst_, nullptr, nullptr), 0);
  const VYRWCHAR* names[] = {u"name"};
  // Only name is listed, so the serial default fills id.
  ASSERT_EQ(DB_stream_init_insert_noreg_table(stream_, u"hn_rows", 1, names), 0)
      << N(stream_->common.xerr.message) << N(inst_->common.xerr.message);
  DB_COLUMN_DEF defs[1] = {};
  defs[0].type = DB_CT_STRING, defs[0].size = 20;
  ASSERT_EQ(DB_stream_init_array_insert(stream_, 1, defs, 0), 0) << N(stream_->common.xerr.message);
  for (const char16_t* text : {u"first", u"second"}) {
    // A local copy gives a mutable buffer that lives until the insert call returns.
    std::u16string value = text;
    const void* values[1] = {value.data()};
    const int16_t ind[1] = {DB_IND_VALUE};
    ASSERT_EQ(DB_stream_execute_insert_table(stream_, ind, const_cast<void* const*>(values), 1, 0), 0)
        << N(stream_->common.xerr.message);
  }
  int64_t identity = 0;
  // The shim's lastval belongs to the session, so this must run on the connection that did the
  // inserts: two rows, hence 2.
  ASSERT_EQ(DB_stream_get_last_aincr_id(stream_, &identity), 0) << N(inst_->common.xerr.message);
  EXPECT_EQ(identity, 2);
  DB_stream_close(stream_, 0, 0);

  // A query with a parameter, rows fetched in order.
  int32_t above = 0;
  DB_INPUT_DESC pdefs[1] = {{DB_CT_INTEGER, 4}};
  DB_PARAM_VALUE pvalues[1] = {{&above, DB_IND_VALUE}};
  DB_stream_set_parameter_info(stream_, 1, pdefs, pvalues);
  ASSERT_EQ(DB_stream_prepare_sql(stream_, u"SELECT id, name FROM editor1.hn_rows WHERE id > ? ORDER BY id", 0), 0)
      << N(stream_->common.xerr.message);
  int16_t count = 0;
  DB_COLUMN_DEF* cols = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream_, nullptr, &count, &cols, nullptr, nullptr), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(cols[0].type, DB_CT_INTEGER);
  EXPECT_EQ(cols[1].type, DB_CT_NSTRING) << "the Unicode driver describes text as wide";
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, nullptr), 0) << N(stream_->common.xerr.message);
  std::string rows;
  for (;;) {
    int32_t id = 0;
    // Room for varchar(20) and its terminator, zeroed for every row.
    VYRWCHAR name[21] = {};
    void* values[2] = {&id, name};
    int16_t ind[2] = {};
    int rc = DB_stream_fetch_row(stream_, 0, values, ind, nullptr, nullptr);
    // The normal way out; any other nonzero code ends the test at the ASSERT below instead of
    // looping on.
    if (rc == QO_NO_MORE_ROWS) break;
    ASSERT_EQ(rc, 0) << N(stream_->common.xerr.message);
    rows += std::to_string(id) + ":" + N(name) + ",";
  }
  EXPECT_EQ(rows, "1:first,2:second,");
  std::free(cols);

  // Deleting nothing has a code of its own rather than 0. The condition is accepted without the
  // word where, as here, and with it, as in the next call.
  EXPECT_EQ(DB_stream_delete_where(stream_, u"editor1.hn_rows", u"id = 99"), QO_NO_ROWS_DELETED);
  EXPECT_EQ(DB_stream_delete_where(stream_, u"editor1.hn_rows", u"where id = 1"), 0);
  // Read over a separate connection, so the inserts and the delete must be visible outside the
  // ODBC session.
  EXPECT_EQ(pgt::pq_exec(pgt::pq_conninfo(db_, "editor1"), "SELECT string_agg(name, ',') FROM editor1.hn_rows"),
            "second");
}

}  // namespace
