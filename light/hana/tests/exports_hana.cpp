// A client of libvyrhana.so that knows only the exported back-end interface: the
// identity answers, the refusal of a caller outside direct-connect mode, and a
// direct-connect instance opened, used and closed through the real ODBC driver manager
// with the scripted driver behind it.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/odbc/scripted.h"
#include "vyr/server_config.h"

namespace {

struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/vyrhn_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};

TEST(VyrhanaExports, IdentityAndRefusalOutsideDirectConnect) {
  char name[64] = {};
  EXPECT_EQ(DB_dbms_get_id(), VYR_DBMS_HANA);
  EXPECT_EQ(DB_dbms_get_name(name), 0);
  EXPECT_STREQ(name, "Hana");
  char language[8] = "x";
  EXPECT_EQ(DB_dbms_get_nlsenv(language), 0);
  EXPECT_STREQ(language, "LANG");
  EXPECT_EQ(DB_instance_set_schema_name(nullptr, u"other"), QO_FUNCTION_NOT_SUPPORTED);

  DB_INSTANCE_HOOKS hooks;
  std::memset(&hooks, 0, sizeof hooks);
  DB_INSTANCE* inst = nullptr;
  EXPECT_EQ(DB_instance_open(nullptr, nullptr, u"hanahost:30015", u"editor1", u"pw", &hooks, 0, &inst, nullptr),
            QO_FUNCTION_NOT_SUPPORTED);
  ASSERT_NE(inst, nullptr);  // the caller closes what the refusal leaves
  DB_SERVER_CONFIG cfg;
  EXPECT_EQ(DB_server_config_read(inst, 0, &cfg), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(cfg.autocommit, 1000);  // filled all the same
  EXPECT_EQ(DB_instance_close(inst), 0);
}

TEST(VyrhanaExports, DirectConnectInstanceThroughTheDriverManager) {
  TempDir dir;
  vyr::odbc::ScriptedOdbc odbc(dir.path, {"HDBODBC32"});
  ASSERT_TRUE(odbc.ok()) << odbc.why();
  odbc.info(18, "2.00.045.00");  // SQL_DBMS_VER
  odbc.info(16, "gisdb");         // SQL_DATABASE_NAME
  odbc.expect("SELECT CURRENT_USER FROM DUMMY");
  odbc.row({"EDITOR1"});

  DB_INSTANCE_HOOKS hooks;
  std::memset(&hooks, 0, sizeof hooks);
  DB_INSTANCE* inst = nullptr;
  ASSERT_EQ(DB_instance_open(nullptr, nullptr, u"hanahost:30015", u"editor1", u"secret", &hooks, 1, &inst, nullptr),
            0);
  DB_SERVER_CONFIG cfg;
  ASSERT_EQ(DB_server_config_read(inst, 1, &cfg), 0);
  ASSERT_EQ(DB_instance_init(inst, &cfg), 0);
  VYRWCHAR user[33] = {};
  EXPECT_EQ(DB_instance_get_current_user(inst, user), 0);
  EXPECT_EQ(std::u16string(user), u"EDITOR1");
  VYRWCHAR database[33] = {};
  EXPECT_EQ(DB_instance_get_admin_database(inst, database), 0);
  EXPECT_EQ(std::u16string(database), u"gisdb") << "the engine's tables are in the connection's database";
  EXPECT_EQ(DB_trans_user_start(inst), 0);
  EXPECT_EQ(DB_trans_user_commit(inst), 0);
  EXPECT_EQ(DB_instance_close(inst), 0);
  EXPECT_EQ(odbc.faults(), "");
  EXPECT_EQ(odbc.counts().driver_connects, 1);
  EXPECT_EQ(odbc.counts().disconnects, 1);
}

}  // namespace
