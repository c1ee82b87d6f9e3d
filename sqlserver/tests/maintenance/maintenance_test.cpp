// Ending a connection from outside (only the session recorded for it is killed, then
// its rows and those of its proxy sessions go) and the rights that guard maintenance.
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "vyr/backend_api.h"

namespace {

using msstest::Scripted;

class MssMaintenance : public Scripted {};

// A connection's locks and process row removed by its vyr id.
void expect_removals(vyr::odbc::ScriptedOdbc& odbc, const std::string& vyr_id) {
  for (const char* kind : {"layer", "state", "table", "object"}) {
    odbc.expect((std::string("{ call gisdb.vyr.VYR_") + kind + "_lock_def_delete_user (?) }").c_str());
    odbc.binds({vyr_id});
  }
  odbc.expect("{ call gisdb.vyr.VYR_pinfo_def_delete (?) }");
  odbc.binds({vyr_id});
}

// The recorded session alone is killed, never every session of the same program name
// (which other clients share); the connection's rows and its proxy sessions' go.
TEST_F(MssMaintenance, TerminateKillsTheRecordedSessionOnly) {
  open_ready();
  odbc_.expect("SELECT spid FROM gisdb.vyr.VYR_process_information WHERE vyr_id = 17");
  odbc_.row({"58"});
  odbc_.expect("KILL 58");
  expect_removals(odbc_, "17");
  odbc_.expect("SELECT vyr_id FROM gisdb.vyr.VYR_process_information WHERE spid = 58");
  odbc_.column("vyr_id", SQL_INTEGER, 10, 0, false);
  odbc_.row({"18"});
  expect_removals(odbc_, "18");
  EXPECT_EQ(DB_connection_terminate_process(inst_, 17, 0), 0);
  const std::vector<std::string> lines = msstest::bound_values(odbc_);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "1=17;");
  EXPECT_EQ(lines[9], "1=18;");
  EXPECT_EQ(odbc_.statements().find("program_name"), std::string::npos);
}

// No process row: the fetch's answer, nothing killed; a failed kill is logged and
// returned, the rows kept.
TEST_F(MssMaintenance, TerminateFailures) {
  open_ready();
  odbc_.expect("SELECT spid FROM gisdb.vyr.VYR_process_information WHERE vyr_id = 17");
  EXPECT_EQ(DB_connection_terminate_process(inst_, 17, 0), QO_NO_MORE_ROWS);
  odbc_.expect("SELECT spid FROM gisdb.vyr.VYR_process_information WHERE vyr_id = 17");
  odbc_.row({"58"});
  odbc_.expect("KILL 58");
  odbc_.fail("42000", 6102, "User does not have permission to use the KILL statement.");
  EXPECT_EQ(DB_connection_terminate_process(inst_, 17, 0), QO_DB_IO_ERROR);
  EXPECT_NE(log_text().find("Terminate process with vyr_id = 17 and spid = 58"), std::string::npos) << log_text();
}

TEST_F(MssMaintenance, TerminateRights) {
  open_ready();
  struct Case {
    const char16_t* user;
    int32_t single;
    std::vector<std::pair<const char*, const char*>> script;  // statement, answer
    int32_t level;
  };
  const Case cases[] = {
      {u"dbo", 0, {}, 2},
      {u"editor1", 0, {}, 0},
      {u"editor1", 1, {{"SELECT IS_MEMBER('db_owner')", "0"}}, 0},
      {u"editor1",
       1,
       {{"SELECT IS_MEMBER('db_owner')", "1"},
        {"SELECT IS_SRVROLEMEMBER('sysadmin')", "0"},
        {"SELECT IS_SRVROLEMEMBER('processadmin')", "1"}},
       2},
      {u"vyr", 0, {{"SELECT IS_SRVROLEMEMBER('sysadmin')", "1"}}, 2},
      {u"vyr",
       0,
       {{"SELECT IS_SRVROLEMEMBER('sysadmin')", "0"}, {"SELECT IS_SRVROLEMEMBER('processadmin')", "0"}},
       0},
  };
  for (const Case& c : cases) {
    inst_->single_database = c.single;
    for (const auto& [sql, answer] : c.script) {
      odbc_.expect(sql);
      odbc_.row({answer});
    }
    int32_t level = -1;
    EXPECT_EQ(DB_connection_user_has_terminate_priv(inst_, c.user, &level), 0);
    EXPECT_EQ(level, c.level) << msstest::N(c.user) << " " << c.single;
  }
}

TEST_F(MssMaintenance, AdministratorTest) {
  open_ready();
  inst_->single_database = 0;
  EXPECT_EQ(DB_instance_user_is_vyr_admin(inst_, u"EDITOR1"), inst_->administrator ? 1 : 0) << "the connected user";
  EXPECT_EQ(DB_instance_user_is_vyr_admin(inst_, u"VYR"), 1);
  EXPECT_EQ(DB_instance_user_is_vyr_admin(inst_, u"dbo"), 1);
  EXPECT_EQ(DB_instance_user_is_vyr_admin(inst_, u"editor2"), 0);
  inst_->single_database = 1;
  odbc_.expect("SELECT IS_MEMBER('db_owner')");
  odbc_.row({"1"});
  EXPECT_EQ(DB_instance_user_is_vyr_admin(inst_, u"editor2"), 1);
  odbc_.expect("SELECT IS_MEMBER('db_owner')");
  odbc_.fail("42000", 229, "The SELECT permission was denied.");
  EXPECT_EQ(DB_instance_user_is_vyr_admin(inst_, u"editor2"), 0);
}

}  // namespace
