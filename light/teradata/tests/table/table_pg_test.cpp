// Row editing and the generic table DDL run honestly through psqlODBC on the
// PostgreSQL test bed: the INSERT re-executed for a batch whose failing row leaves the
// rows before it, an UPDATE and DELETEs that match nothing (the driver's no-data
// answer), the privilege masks from a rights view over the DBMS's own grants, the
// listing, the description of a table and grants. A small shim gives the session and
// catalogue views the names this back-end reads.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pq.h"
#include "catalog/td_privileges.h"
#include "connection/td_instance.h"
#include "stream/td_stream.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

// LeakSanitizer looks this function up by name when it starts, so it needs C linkage and default
// visibility. Leaks with one of the two psqlODBC libraries in their stack are then left out of its
// report.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:psqlodbca.so\nleak:psqlodbcw.so\n";
}

namespace td_table_pg {

namespace pgt = vyr::pg::testing;

constexpr const char* kPsqlodbcUnicode = "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so";

// Widens byte by byte, and N narrows in the same way, so both are right for ASCII text only. N
// takes a null pointer as an empty string.
std::u16string W(const std::string& s) { return std::u16string(s.begin(), s.end()); }
std::string N(const VYRWCHAR* s) {
  std::string out;
  for (; s && *s; ++s) out += static_cast<char>(*s);
  return out;
}

// Copies the name with its terminator, without a length check, so it must fit the name field.
// Everything not set here is zero.
DB_COLUMN_DEF def(const char16_t* name, int32_t type, int32_t size = 0) {
  DB_COLUMN_DEF d{};
  std::memcpy(d.name, name, (std::char_traits<char16_t>::length(name) + 1) * sizeof(VYRWCHAR));
  d.type = type;
  d.size = size;
  d.nullable = 1;
  return d;
}

// Gives each test a live session of editor1 with a stream on it. The tests change data through the
// stream and read the outcome through as_editor, which uses a connection of its own.
class TdTablePsqlodbc : public ::testing::Test {
 protected:
  void SetUp() override {
    struct stat st;
    ASSERT_EQ(stat(kPsqlodbcUnicode, &st), 0) << "psqlODBC (Debian odbc-postgresql) is not installed: scripts/deps";
    ASSERT_TRUE(pgt::ensure_process_database());
    // Assigned from a raw pointer, so PGDATABASE has to be set by this point.
    db_ = std::getenv("PGDATABASE");
    // The rights view lists every grant row as the DBMS holds it, one per grantor.
    const std::string shim =
        "CREATE SCHEMA IF NOT EXISTS dbc;"
        "CREATE OR REPLACE VIEW dbc.UsersV AS SELECT CAST(current_user AS varchar(128)) AS UserName,"
        " 2 AS DefaultCharType;"
        "CREATE OR REPLACE VIEW dbc.SessionInfoX AS SELECT CAST(current_user AS varchar(128)) AS UserName,"
        " CAST('T' AS char(1)) AS Transaction_Mode;"
        "CREATE OR REPLACE VIEW dbc.UserRightsV AS SELECT upper(table_schema)::varchar(128) AS DatabaseName,"
        " upper(table_name)::varchar(128) AS TableName, 'All'::varchar(128) AS ColumnName,"
        " (CASE privilege_type WHEN 'SELECT' THEN 'R' WHEN 'INSERT' THEN 'I' WHEN 'UPDATE' THEN 'U'"
        " WHEN 'DELETE' THEN 'D' ELSE 'X' END)::char(2) AS AccessRight"
        " FROM information_schema.table_privileges WHERE grantee = current_user;"
        "CREATE OR REPLACE VIEW dbc.Tables3VX AS SELECT upper(table_schema)::varchar(128) AS DatabaseName,"
        " upper(table_name)::varchar(128) AS TableName, (table_schema || '.' || table_name) AS TableId"
        " FROM information_schema.tables WHERE table_schema = 'editor1';"
        "CREATE OR REPLACE VIEW dbc.tvm AS SELECT (table_schema || '.' || table_name) AS TVMId,"
        " (CASE table_type WHEN 'VIEW' THEN 'V' ELSE 'T' END)::char(1) AS TableKind FROM information_schema.tables;"
        "GRANT USAGE ON SCHEMA dbc TO PUBLIC;"
        "GRANT SELECT ON dbc.UsersV, dbc.SessionInfoX, dbc.UserRightsV, dbc.Tables3VX, dbc.tvm TO PUBLIC;";
    // SetUp runs for each test, so the script is written to be repeated: the schema is made if it
    // is missing and the views are replaced. The administrator creates them, which is why they
    // need the grants, and current_user in them is whoever runs the query, here editor1.
    ASSERT_EQ(pgt::admin_exec(shim, db_), "");
    char tmpl[] = "/tmp/vyrtdtpg_XXXXXX";
    dir_ = mkdtemp(tmpl);
    const char* host = std::getenv("PGHOST");
    const char* port = std::getenv("PGPORT");
    const std::string attrs = std::string("Servername=") + (host ? host : "localhost") + ";Port=" +
                              (port ? port : "5432") + ";Database=" + db_;
    // Registers the psqlODBC library under the driver name Teradata, so a connection that asks for
    // that driver loads it.
    std::ofstream(dir_ + "/odbcinst.ini") << "[Teradata]\nDriver = " << kPsqlodbcUnicode << "\n";
    std::ofstream(dir_ + "/odbc.ini") << "\n";
    // The driver manager finds its files through these variables, so they must be set before the
    // instance is opened. The empty odbc.ini keeps data sources of the machine's user out of the
    // test.
    setenv("ODBCSYSINI", dir_.c_str(), 1);
    setenv("ODBCINSTINI", "odbcinst.ini", 1);
    setenv("ODBCINI", (dir_ + "/odbc.ini").c_str(), 1);
    unsetenv("TDDBTRACELEVEL");
    unsetenv("TDSQLTRACEFILE");
    DB_INSTANCE_HOOKS hooks;
    std::memset(&hooks, 0, sizeof hooks);
    std::u16string pw = W(pgt::role_password("editor1"));
    ASSERT_EQ(DB_instance_open(nullptr, nullptr, W(attrs).c_str(), u"editor1", pw.c_str(), &hooks, 1, &inst_, nullptr),
              0);
    // config_ is a member and not a local variable because the instance is initialised with its
    // address and lives until TearDown.
    ASSERT_EQ(DB_server_config_read(inst_, 1, &config_), 0);
    ASSERT_EQ(DB_instance_init(inst_, &config_), 0);
    DB_STREAM_OPTIONS o{};
    o.attrbufsize = 65536;
    DB_STREAM_CALLER caller{u"editor1", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream_, inst_, &caller, &o), 0);
  }
  // Also runs when SetUp stops half way, hence the null checks. The stream is freed before the
  // instance it was made on. With dir_ still empty the command removes nothing.
  void TearDown() override {
    if (stream_) {
      DB_stream_free(stream_);
      std::free(stream_);
    }
    if (inst_) DB_instance_close(inst_);
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string as_editor(const std::string& sql) { return pgt::pq_exec(pgt::pq_conninfo(db_, "editor1"), sql); }
  // Some calls report on the stream and others on the instance, so a failure message shows both.
  std::string error() { return N(stream_->common.xerr.message) + " / " + N(inst_->common.xerr.message); }

  std::string db_, dir_;
  DB_INSTANCE* inst_ = nullptr;
  DB_SERVER_CONFIG config_{};
  DB_STREAM* stream_ = nullptr;
};

// Takes one small table through insert, update and three kinds of delete. The steps build on each
// other: ids 1, 2 and 3 are inserted, 1 and then 3 are deleted, and 2 is left for the truncate.
TEST_F(TdTablePsqlodbc, InsertBatchUpdateAndDeletesThatMatchNothing) {
  ASSERT_EQ(as_editor("DROP TABLE IF EXISTS editor1.td_e; CREATE TABLE editor1.td_e (id integer PRIMARY KEY, "
                      "name varchar(8))"),
            "");
  const VYRWCHAR* columns[] = {u"id", u"name"};
  ASSERT_EQ(DB_stream_init_insert_noreg_table(stream_, u"editor1.td_e", 2, columns), 0) << error();
  std::vector<DB_COLUMN_DEF> defs = {def(u"ID", DB_CT_INTEGER), def(u"NAME", DB_CT_STRING, 8)};
  ASSERT_EQ(DB_stream_init_array_insert(stream_, 2, defs.data(), 0), 0) << error();
  // One statement executed per row; the duplicate key fails its row only.
  const int32_t ids[] = {1, 2, 3, 2, 4};
  int failed = 0;
  for (int32_t id : ids) {
    // The row's values sit at new addresses in each round, so they are passed to every execute,
    // while the INSERT itself was set up once before the loop.
    int32_t value = id;
    std::u16string name = u"row " + W(std::to_string(id));
    std::vector<int16_t> ind = {DB_IND_VALUE, DB_IND_VALUE};
    void* values[] = {&value, name.data()};
    const int rc = DB_stream_execute_insert_table(stream_, ind.data(), values, 0, 0);
    if (rc != 0) {
      ++failed;
      EXPECT_NE(error().find("duplicate"), std::string::npos) << error();
      break;
    }
  }
  EXPECT_EQ(failed, 1);
  // Read over the other connection and before the stream is closed, so the three good rows are
  // already committed at this point.
  EXPECT_EQ(as_editor("SELECT string_agg(id::text, ',' ORDER BY id) FROM editor1.td_e"), "1,2,3");
  DB_stream_close(stream_, 0, 1);

  // Updates by key: a key that no row has answers the no-data road.
  ASSERT_EQ(DB_stream_set_noreg_dml_mode(stream_, u"editor1.td_e", u"ID", 1), 0);
  std::u16string n0(32, 0), n1(32, 0);
  VYRWCHAR* names[] = {n0.data(), n1.data()};
  // Replaces four characters by four, so the length stays 32 and the address already stored in
  // names remains valid.
  n0.replace(0, 4, u"NAME");
  ASSERT_EQ(DB_stream_init_set_noreg_row(stream_, u"editor1.td_e", 2, names), 0) << error();
  // The column to set comes first and the key last. The values and indicators below follow the
  // same order.
  std::vector<DB_COLUMN_DEF> update_defs = {def(u"NAME", DB_CT_STRING, 8), def(u"ID", DB_CT_INTEGER)};
  ASSERT_EQ(DB_stream_init_update_buffer(stream_, 2, update_defs.data()), 0);
  std::u16string lane = u"lane";
  int32_t key = 2;
  std::vector<int16_t> ind = {DB_IND_VALUE, DB_IND_VALUE};
  void* values[] = {lane.data(), &key};
  VYRWCHAR key_column[32] = {};
  EXPECT_EQ(DB_stream_execute_update_row(stream_, ind.data(), values, 1, key_column, 0), 0) << error();
  // values holds the address of key, so the next execute picks up 99 without any new setup.
  key = 99;
  EXPECT_EQ(DB_stream_execute_update_row(stream_, ind.data(), values, 1, key_column, 0), QO_NO_ROWS_UPDATED);
  EXPECT_EQ(as_editor("SELECT name FROM editor1.td_e WHERE id = 2"), "lane");

  EXPECT_EQ(DB_stream_delete_where(stream_, u"editor1.td_e", u"WHERE id > 100"), QO_NO_ROWS_DELETED);
  const int64_t gone[] = {98, 99};
  // Neither a table nor a key column is named here; both were given earlier to
  // DB_stream_set_noreg_dml_mode.
  EXPECT_EQ(DB_stream_delete_by_ids(stream_, nullptr, gone, 2), QO_NO_ROWS_DELETED);
  const int64_t some[] = {1, 99};
  // One id of the two exists, and that is enough for success. QO_NO_ROWS_DELETED is the answer
  // when none of them matches, as with 98 and 99.
  EXPECT_EQ(DB_stream_delete_by_ids(stream_, nullptr, some, 2), 0) << error();
  ASSERT_EQ(DB_stream_init_delete_table(stream_, u"editor1.td_e", u"id = ?"), 0);
  int32_t which = 3;
  std::vector<DB_INPUT_DESC> descs = {{DB_CT_INTEGER, 0}};
  std::vector<DB_PARAM_VALUE> params = {{&which, DB_IND_VALUE}};
  DB_stream_set_parameter_info(stream_, 1, descs.data(), params.data());
  EXPECT_EQ(DB_stream_execute_delete_table(stream_, nullptr), 0) << error();
  EXPECT_EQ(DB_stream_execute_delete_table(stream_, nullptr), QO_NO_ROWS_DELETED) << "run again: nothing left";
  EXPECT_EQ(as_editor("SELECT string_agg(id::text, ',' ORDER BY id) FROM editor1.td_e"), "2");
  EXPECT_EQ(DB_table_truncate(inst_, u"editor1.td_e"), 0);
  EXPECT_EQ(DB_table_truncate(inst_, u"editor1.td_e"), 0) << "an empty table";
}

TEST_F(TdTablePsqlodbc, ListingDescriptionPrivilegesAndGrants) {
  ASSERT_EQ(as_editor("DROP TABLE IF EXISTS editor1.td_l; CREATE TABLE editor1.td_l (id integer, label varchar(12))"),
            "");
  int32_t count = 0;
  VYRWCHAR** names = nullptr;
  ASSERT_EQ(DB_table_list(inst_, 0, nullptr, &count, &names), 0) << error();
  bool listed = false;
  // The loop goes on after a match because the caller owns every name as well as the array. The
  // name is expected in capitals since the listing view applies upper to it.
  for (int32_t i = 0; i < count; ++i) {
    listed = listed || N(names[i]) == "EDITOR1.TD_L";
    std::free(names[i]);
  }
  std::free(names);
  EXPECT_TRUE(listed);

  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_table_describe(inst_, u"editor1.td_l", nullptr, &n, &defs), 0) << error();
  ASSERT_EQ(n, 2);
  EXPECT_EQ(defs[0].type, DB_CT_INTEGER);
  EXPECT_EQ(defs[1].size, 12);
  std::free(defs);

  // The owner's rights as the rights view lists them: every one, counted once each.
  int32_t mask = 0;
  // The schema is passed quoted and in lower case, yet it has to find the rows that the rights
  // view lists in capitals.
  ASSERT_EQ(DB_table_get_permissions(inst_, nullptr, u"\"editor1\".td_l", &mask), 0) << error();
  // 30 is 2 + 4 + 8 + 16, one bit for each of the four privileges that the rights view gives a
  // letter of its own: SELECT, INSERT, UPDATE and DELETE. The owner's other privileges arrive as X
  // and add nothing. The 8 is the INSERT bit, which the grant below uses alone.
  EXPECT_EQ(mask, 30);
  ASSERT_EQ(DB_table_grant_access(inst_, u"editor1.td_l", 8, 0, u"vyr"), 0) << error();
  EXPECT_EQ(as_editor("SELECT string_agg(privilege_type, ',' ORDER BY privilege_type) FROM "
                      "information_schema.table_privileges WHERE table_name = 'td_l' AND grantee = 'vyr'"),
            "INSERT")
      << "exactly the right asked for";
  ASSERT_EQ(DB_table_revoke_access(inst_, u"editor1.td_l", 8, u"vyr"), 0) << error();
  EXPECT_EQ(as_editor("SELECT count(*) FROM information_schema.table_privileges WHERE table_name = 'td_l' AND "
                      "grantee = 'vyr'"),
            "0");
}

}  // namespace td_table_pg
