// Ending another connection's session: its process row read by its id, only the admin or
// the row's owner allowed, the application forced on the autonomous connection, and a
// target whose application is gone still cleaned up.
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_grammar_check.h"
#include "db2_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kRow = "SELECT APP_ID, OWNER FROM GISDB.VYR.PROCESS_INFORMATION WHERE VYR_ID = ?";
constexpr const char* kApplication =
    "SELECT APPLICATION_HANDLE FROM TABLE(MON_GET_CONNECTION(NULL,-1)) WHERE CLIENT_PID = ? AND APPLICATION_ID = ?";

class Db2Terminate : public ::testing::Test {
 protected:
  void open(const char* user, const char16_t* login) {
    ASSERT_TRUE(scripted_db2().ok()) << scripted_db2().why();
    scripted_db2().reset();
    db2test::script_open(scripted_db2(), user);
    ASSERT_EQ(DB_instance_open(nullptr, nullptr, u"GISDB", login, u"pw", nullptr, 1, &inst_, nullptr), 0);
    autonomous_ = scripted_db2().last_connection();
  }
  void TearDown() override {
    DB_instance_close(inst_);
    std::string why;
    EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts(scripted_db2().statements(), &why)) << why;
    EXPECT_EQ(scripted_db2().faults(), "");
  }
  void expect_row(const char* owner) {
    scripted_db2().expect(kRow);
    scripted_db2().binds({"41"});
    scripted_db2().column("APP_ID", SQL_VARCHAR, 64, 0, true);
    scripted_db2().column("OWNER", SQL_VARCHAR, 32, 0, true);
    if (owner) scripted_db2().row({"*LOCAL.db2inst1.260102010101", owner});
  }
  void expect_application(const char* handle) {
    scripted_db2().expect(kApplication);
    scripted_db2().binds({"4242", "*LOCAL.db2inst1.260102010101"});
    scripted_db2().column("APPLICATION_HANDLE", SQL_INTEGER, 10, 0, true);
    if (handle) scripted_db2().row({handle});
  }
  // The target's locks and process row removed through the procedures.
  void expect_cleanup() {
    for (const char* sql : {" call VYR.vyr_del_lyrLkbyId (?,?,?) ", "call VYR.vyr_del_stLk_byId (?,?,?)",
                            "call VYR.vyr_del_tabLkbyId (?,?,?)", "call VYR.vyr_del_objLkbyId (?,?,?)",
                            "call VYR.vyr_delete_pinfo (?,?,?) "}) {
      scripted_db2().expect(sql);
      scripted_db2().on_connection(autonomous_);
      scripted_db2().binds({"41", "<out>", "<out>"});
      scripted_db2().output(2, "0");
    }
  }
  DB_INSTANCE* inst_ = nullptr;
  int autonomous_ = 0;
};

TEST_F(Db2Terminate, TheAdminForcesTheApplicationOnTheAutonomousConnection) {
  open("VYR", u"vyr");
  int32_t rights = 0;
  ASSERT_EQ(DB_connection_user_has_terminate_priv(inst_, u"VYR", &rights), 0);
  EXPECT_EQ(rights, 2);
  expect_row("EDITOR2");
  expect_application("77");
  scripted_db2().expect("CALL SYSPROC.ADMIN_CMD('FORCE APPLICATION (77)')");
  scripted_db2().on_connection(autonomous_);
  expect_cleanup();
  const size_t mark = scripted_db2().transactions().size();
  EXPECT_EQ(DB_connection_terminate_process(inst_, 41, 4242), 0);
  // The force and each clean-up call commit on the autonomous connection, nothing is undone.
  const std::string rest = scripted_db2().transactions().substr(mark);
  EXPECT_EQ(rest.rfind("commit " + std::to_string(autonomous_) + ";", 0), 0u) << rest;
  EXPECT_EQ(rest.find("rollback"), std::string::npos) << rest;
}

TEST_F(Db2Terminate, AnotherUsersTargetIsRefusedAndTheOwnerMayEndItsOwn) {
  open("EDITOR1", u"editor1");
  expect_row("EDITOR2");
  EXPECT_EQ(DB_connection_terminate_process(inst_, 41, 4242), QO_NO_PERMISSIONS);
  // Its own connection whose application is gone: nothing to force, the rows still go.
  expect_row("EDITOR1");
  expect_application(nullptr);
  expect_cleanup();
  EXPECT_EQ(DB_connection_terminate_process(inst_, 41, 4242), 0);
  EXPECT_EQ(scripted_db2().statements().find("ADMIN_CMD"), std::string::npos);
}

TEST_F(Db2Terminate, AConnectionWithoutAProcessRowIsUnknown) {
  open("VYR", u"vyr");
  expect_row(nullptr);
  EXPECT_EQ(DB_connection_terminate_process(inst_, 41, 4242), QO_TYPE_MISSING);
}

}  // namespace
