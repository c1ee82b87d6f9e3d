// Opening and closing the instance against the test-bed server: direct, through server
// lists and data-source files, on a database without the engine's tables, and the
// administration open.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "catalog/pg_instance_query.h"
#include "catalog/pg_systab_util.h"
#include "instance/pg_instance_open.h"
#include "statement/pg_dbms.h"
#include "statement/pg_session.h"
#include "statement/pg_trans.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "pg_testbed.h"
#include "connection/pg_text.h"

using namespace vyr::pg;
using vyr::pg::testing::testbed_configured;

namespace {

std::u16string W(const std::string& s) { return from_utf8(s); }
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A loopback port nothing listens on.
int closed_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

// Sets an environment variable for one test and restores it after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_.c_str(), old_.c_str(), 1);
    else
      unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

class InstanceOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testbed_configured()) << "PG* variables of the test bed are not set";
    db_ = W(env("PGDATABASE"));
    user_ = W(env("PGUSER"));
    pw_ = W(env("PGPASSWORD"));
    good_ = "127.0.0.1," + env("PGPORT");
  }
  void TearDown() override {
    if (inst_) DB_instance_close(inst_);
  }
  void server(const std::string& s) { wcopy(hooks_.server_part, DB_HOOKS_SERVER_PART_LEN, W(s).c_str()); }
  int open(const std::u16string& db) {
    return DB_instance_open("inst", u"vyr", db.c_str(), user_.c_str(), pw_.c_str(), &hooks_, 0, &inst_, nullptr);
  }

  DB_INSTANCE_HOOKS hooks_{};
  DB_INSTANCE* inst_ = nullptr;
  std::u16string db_, user_, pw_;
  std::string good_;
};

TEST_F(InstanceOpen, DirectOpenReadsTheDatabaseAndEmptySchemaClearsTheSystemTablesFlag) {
  server(good_);
  ASSERT_EQ(open(db_), 0) << ascii_of(inst_->common.xerr.message);
  EXPECT_EQ(inst_->open.system_tables, 0);  // the test bed has the admin schema but no tables
  EXPECT_EQ(inst_->superuser, 0);
  EXPECT_EQ(inst_->open.read_only, 0);
  EXPECT_GE(inst_->postgis_version[0], 2);  // PostGIS is installed in the test bed
  EXPECT_EQ(ascii_of(inst_->open.db_name), env("PGDATABASE"));
  EXPECT_EQ(ascii_of(inst_->user_name), env("PGUSER"));
  ASSERT_NE(inst_->open.shape_names.select_list, nullptr);
  EXPECT_EQ(ascii_of(inst_->open.shape_names.select_list[0]), "*");
  EXPECT_NE(inst_->common.desc_cache.data, nullptr);

  // A pooled hand-over keeps the connections and makes a fresh describe cache.
  EXPECT_EQ(DB_connection_release(inst_), 0);
  EXPECT_EQ(inst_->common.desc_cache.data, nullptr);
  EXPECT_EQ(DB_connection_acquire(inst_), 0);
  EXPECT_NE(inst_->common.desc_cache.data, nullptr);
  EXPECT_EQ(PQstatus(inst_->primary), CONNECTION_OK);
}

// The catalogue reads a session's open makes on the primary change nothing: with nothing
// held they go without savepoints (two round trips fewer each) and leave the transaction
// holding nothing, so the next read goes without one too; with a write held each keeps
// its savepoint.
TEST_F(InstanceOpen, OpenCatalogueReadsHoldNothing) {
  server(good_);
  ASSERT_EQ(open(db_), 0) << ascii_of(inst_->common.xerr.message);
  DB_INSTANCE* inst = inst_;
  const struct {
    const char* what;
    int (*read)(DB_INSTANCE*);
  } reads[] = {
      {"table probe", [](DB_INSTANCE* i) { return db_probe_table(i, "*", "vyr.vyr_layers", 0) == QO_TABLE_NOEXIST ? 0 : 1; }},
      {"superuser", [](DB_INSTANCE* i) {
         int32_t f = -1;
         return db_role_is_superuser(i, u"vyr", &f);
       }},
      {"read only", [](DB_INSTANCE* i) {
         int32_t f = -1;
         return db_instance_is_read_only(i, &f);
       }},
      {"type ids", [](DB_INSTANCE* i) { return db_instance_get_type_oids(i, true).code; }},
      {"PostGIS version", [](DB_INSTANCE* i) {
         int32_t v[3] = {};
         return db_get_postgis_version(i, v) == 0 && v[0] >= 2 ? 0 : 1;
       }},
      {"layer count", [](DB_INSTANCE* i) {
         int64_t n = -1;
         return DB_instance_get_layer_count(i, &n);
       }},
      {"user", [](DB_INSTANCE* i) {
         VYRWCHAR name[PG_NAME_LEN] = {};
         return DB_instance_get_real_user(i, name);
       }},
  };
  struct Seen {
    PGconn* primary;
    int savepoints = 0;
  } seen{inst->primary};
  inst->exec_observer = [](void* ctx, PGconn* c, const char* sql) {
    auto* o = static_cast<Seen*>(ctx);
    if (c == o->primary && std::strncmp(sql, "SAVEPOINT", 9) == 0) ++o->savepoints;
  };
  inst->exec_observer_ctx = &seen;
  for (bool held : {false, true}) {
    ASSERT_EQ(db_trans_commit(inst), 0);
    if (held) ASSERT_EQ(db_execute_direct_primary(inst, u"CREATE TEMP TABLE open_reads_t (id int4)", 0, 0), 0);
    ASSERT_EQ(db_trans_primary_holds_nothing(inst), !held);
    for (const auto& r : reads) {
      SCOPED_TRACE(std::string(r.what) + (held ? ", a write held" : ", nothing held"));
      seen.savepoints = 0;
      EXPECT_EQ(r.read(inst), 0) << ascii_of(inst->common.xerr.message);
      EXPECT_EQ(seen.savepoints, held ? 1 : 0);
      EXPECT_EQ(db_trans_primary_holds_nothing(inst), !held);
    }
  }
  inst->exec_observer = nullptr;
}

TEST_F(InstanceOpen, CloseReportsWorkThatCannotBeCommitted) {
  server(good_);
  ASSERT_EQ(open(db_), 0);
  ASSERT_EQ(db_execute_direct_primary(
                inst_, u"CREATE TEMP TABLE close_t (id int4 UNIQUE DEFERRABLE INITIALLY DEFERRED)", 1, 2),
            0);
  ASSERT_EQ(db_execute_direct_primary(inst_, u"INSERT INTO close_t VALUES (1), (1)", 1, 2), 0);
  EXPECT_LT(DB_instance_close(inst_), 0);  // the deferred check fails at the commit
  inst_ = nullptr;
}

TEST_F(InstanceOpen, MissingAdminSchemaOrCallerSettingClearTheFlag) {
  server(good_);
  ASSERT_EQ(open(u"postgres"), 0);  // no schema vyr there: SQLSTATE 3F000
  EXPECT_EQ(inst_->open.system_tables, 0);
  DB_instance_close(inst_);
  inst_ = nullptr;

  // With the tables in place the flag stays, unless the caller's setting asks otherwise.
  std::string admin = "vyr.vyr_layers";
  ASSERT_EQ(vyr::pg::testing::outside_query("CREATE TABLE IF NOT EXISTS " + admin + " (layer_id integer)"), "");
  ASSERT_EQ(open(db_), 0);
  EXPECT_EQ(inst_->open.system_tables, 1);
  DB_instance_close(inst_);
  inst_ = nullptr;
  hooks_.admin_mode = 1;
  ASSERT_EQ(open(db_), 0);
  EXPECT_EQ(inst_->open.system_tables, 0);
  DB_instance_close(inst_);  // its transaction holds a lock on the table
  inst_ = nullptr;
  vyr::pg::testing::outside_query("DROP TABLE " + admin);
}

TEST_F(InstanceOpen, DatabaseArgumentForms) {
  server(good_);
  // "null=database" without a hooks database means the database "vyr" (absent here).
  EXPECT_EQ(open(u"NULL=Database"), -162);
  ASSERT_NE(inst_, nullptr);  // left for the caller to close
  EXPECT_EQ(ascii_of(inst_->open.db_name), "vyr");
  DB_instance_close(inst_);
  inst_ = nullptr;

  // The hooks' database stands in for it; only the part after "^" is the name kept.
  std::u16string hook_db = u"pre^" + db_;
  hooks_.default_database = hook_db.c_str();
  EXPECT_NE(open(u""), 0);
  ASSERT_NE(inst_, nullptr);
  EXPECT_EQ(ascii_of(inst_->open.db_name), env("PGDATABASE"));
  DB_instance_close(inst_);
  inst_ = nullptr;
  hooks_.default_database = db_.c_str();
  EXPECT_EQ(open(u"null=database"), 0);
}

TEST_F(InstanceOpen, ServerListTriesEachEntryInOrder) {
  std::string down = "127.0.0.1," + std::to_string(closed_port());
  server(down + " # " + good_);
  ASSERT_EQ(open(db_), 0);
  EXPECT_EQ(PQstatus(inst_->primary), CONNECTION_OK);
  EXPECT_EQ(PQstatus(inst_->secondary), CONNECTION_OK);
  EXPECT_EQ(inst_->common.xerr.code, 0);  // the first entry's failure is not reported
  DB_instance_close(inst_);
  inst_ = nullptr;

  server(down + ";" + "127.0.0.1," + std::to_string(closed_port()));
  EXPECT_EQ(open(db_), -51);  // the last entry's failure decides
  EXPECT_EQ(inst_->common.xerr.code, -51);
  DB_instance_close(inst_);
  inst_ = nullptr;

  // A refused password is passed through as it is.
  std::u16string bad = u"wrong";
  server(down + "#" + good_);
  EXPECT_EQ(DB_instance_open("inst", u"vyr", db_.c_str(), user_.c_str(), bad.c_str(), &hooks_, 0, &inst_, nullptr),
            -9);
}

TEST_F(InstanceOpen, DataSourceFileNamesTheServerList) {
  char dir[] = "/tmp/vyr_dsXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string file = std::string(dir) + "/dsconnections.lst";
  {
    std::ofstream f(file);
    f << "-- connection targets\n";
    f << "prod = \"127.0.0.1," << closed_port() << " # " << good_ << "\"\n";
  }
  ScopedEnv ds("DATASOURCEDIR", dir);
  server("DSID=prod");
  ASSERT_EQ(open(db_), 0);
  EXPECT_EQ(PQstatus(inst_->primary), CONNECTION_OK);
  DB_instance_close(inst_);
  inst_ = nullptr;

  std::remove(file.c_str());
  EXPECT_EQ(open(db_), -280);
  DB_instance_close(inst_);
  inst_ = nullptr;
  rmdir(dir);

  // Without DATASOURCEDIR the file is looked for under the installation home.
  ScopedEnv no_ds("DATASOURCEDIR", nullptr);
  ScopedEnv home("DIZUVEV", "/nonexistent/home");
  EXPECT_EQ(db_datasource_file_path(), "/nonexistent/home/DatabaseSupport/dsconnections.lst");
}

TEST_F(InstanceOpen, AdministrationOpen) {
  ScopedEnv home("DIZUVEV", nullptr);  // default administration user "vyr"
  hooks_.default_database = db_.c_str();
  server(good_);
  std::u16string wrong = u"not-the-password";
  EXPECT_EQ(DB_instance_open_as_dba("inst", nullptr, nullptr, wrong.c_str(), &hooks_, &inst_, nullptr), -93);
  DB_instance_close(inst_);
  inst_ = nullptr;

  ASSERT_EQ(DB_instance_open_as_dba("inst", nullptr, nullptr, pw_.c_str(), &hooks_, &inst_, nullptr), 0);
  EXPECT_EQ(inst_->open.admin_connection, 1);
}

TEST_F(InstanceOpen, AdministrationAccountFromTheInstallationDefaults) {
  char home[] = "/tmp/vyr_homeXXXXXX";
  ASSERT_NE(mkdtemp(home), nullptr);
  std::string etc = std::string(home) + "/etc", defs = etc + "/pemvar.defs";
  ASSERT_EQ(mkdir(etc.c_str(), 0700), 0);
  {
    std::ofstream f(defs);
    f << "VYR_DBA_USER nobody\n[POSTGRESQL]\nADMIN_DATABASE " << env("PGDATABASE") << "\nVYR_DBA_USER editor1\n";
  }
  ScopedEnv dizuvev("DIZUVEV", home);
  server(good_);
  std::u16string editor_pw = W(env("VYR_PG_EDITOR_PASSWORD"));
  EXPECT_EQ(DB_instance_open_as_dba("inst", nullptr, nullptr, editor_pw.c_str(), &hooks_, &inst_, nullptr), 0);
  EXPECT_EQ(ascii_of(inst_->user_name), "editor1");
  EXPECT_EQ(ascii_of(inst_->open.db_name), env("PGDATABASE"));
  std::remove(defs.c_str());
  rmdir(etc.c_str());
  rmdir(home);
}

TEST_F(InstanceOpen, SessionTraceLevelFromTheEnvironment) {
  struct Case {
    const char* value;
    int level;
  };
  for (Case c : {Case{nullptr, 0}, Case{"5", 2}, Case{"abc", 1}, Case{"-3", 1}, Case{"1", 1}, Case{"2", 2}})
    EXPECT_EQ(db_session_trace_level(c.value), c.level) << (c.value ? c.value : "(unset)");
  ScopedEnv trace("VYRSERVERTRACE", "5");
  server(good_);
  ASSERT_EQ(open(db_), 0);
  EXPECT_EQ(inst_->trace_level, 2);
}

TEST(ServerList, SplitsAtHashThenSemicolon) {
  struct Case {
    const char16_t* text;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {u"a, 1 # b,2", {"a,1", "b,2"}},
      {u"a;b;c", {"a", "b", "c"}},
      {u"a#b;c", {"a", "b", "c"}},  // "#" first in each remaining piece
      {u"a;b#c", {"a;b", "c"}},
      {u"x#", {"x"}},
      {u"", {}},
  };
  for (const Case& c : cases) {
    VYRWCHAR** list = nullptr;
    int32_t n = -1;
    ASSERT_EQ(S_split_name_list(c.text, &list, &n), 0);
    ASSERT_EQ(size_t(n), c.entries.size()) << ascii_of(c.text);
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(ascii_of(list[i]), c.entries[size_t(i)]);
    S_free_name_list(list, n);
  }
  VYRWCHAR** list = nullptr;
  int32_t n = 0;
  EXPECT_EQ(S_split_name_list(nullptr, &list, &n), -65);
}

TEST_F(InstanceOpen, EmptyServerListIsRefused) {
  server(" # ");
  EXPECT_EQ(open(db_), -66);
  EXPECT_EQ(inst_->primary, nullptr);
}

}  // namespace
