// Proxy sessions over both connections: the name checked and delimited, each statement on
// its connection, and a switch that fails on the way leaving both connections as they were.
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

class Db2Proxy : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("EDITOR1", u"editor1"); }
  // The identity statements of `name`, the first `count` of them, each on its connection.
  void expect_identity(const std::string& name, int count = 4) {
    const int on[] = {primary_, autonomous_, primary_, autonomous_};
    for (int i = 0; i < count; ++i) {
      scripted_db2().expect(((i < 2 ? "SET SESSION AUTHORIZATION " : "SET CURRENT_SCHEMA ") + name).c_str());
      scripted_db2().on_connection(on[i]);
    }
  }
};

TEST_F(Db2Proxy, RestoringWithoutAProxyRunsNothing) {
  const std::string before = scripted_db2().statements();
  EXPECT_EQ(DB_connection_restore_primary_session(inst_), 0);
  EXPECT_EQ(scripted_db2().statements(), before);
}

TEST_F(Db2Proxy, ANameThatIsNoIdentifierIsRefusedBeforeAnyStatement) {
  const std::string before = scripted_db2().statements();
  for (const char16_t* user : {u"", u"BAD\nNAME"})
    EXPECT_EQ(DB_connection_switch_to_proxy_session(inst_, user, nullptr, 0, nullptr, nullptr), QO_INVALID_USER);
  EXPECT_EQ(DB_connection_switch_to_proxy_session(inst_, nullptr, nullptr, 0, nullptr, nullptr), QO_INVALID_USER);
  EXPECT_EQ(scripted_db2().statements(), before);
}

TEST_F(Db2Proxy, TheNameGoesDelimitedAndASwitchWithoutItsProcessRowIsUndone) {
  // The proxy's name upper-cased and delimited; then its process row cannot be made (the
  // connection ids' sequence is gone), so both connections go back.
  expect_identity("\"MY\"\"USER\"");
  scripted_db2().expect("SELECT NEXTVAL FOR VYR.CONNECTION_ID_GENERATOR FROM SYSIBM.SYSDUMMY1");
  scripted_db2().fail("42704", -204, "SQL0204N  \"VYR.CONNECTION_ID_GENERATOR\" is an undefined name.");
  expect_identity("EDITOR1");
  EXPECT_EQ(DB_connection_switch_to_proxy_session(inst_, u"my\"user", nullptr, 0, nullptr, nullptr),
            QO_SEQUENCE_NOEXIST);
  EXPECT_EQ(vyr::core::wstr(inst_->current_user), u"EDITOR1");
  EXPECT_EQ(inst_->proxy_vyr_id, 0);
  EXPECT_EQ(inst_->proxy_depth, 0);
  EXPECT_TRUE(inst_->proxy_sessions.empty());
  EXPECT_EQ(DB_connection_restore_primary_session(inst_), 0) << "nothing to restore";
}

TEST_F(Db2Proxy, AFailureAfterTheFirstStatementIsUndoneOnItsConnection) {
  expect_identity("EDITOR2", 2);
  scripted_db2().fail("42502", -551, "SQL0551N  \"EDITOR1\" does not have the required authorization");
  expect_identity("EDITOR1", 1);
  EXPECT_EQ(DB_connection_switch_to_proxy_session(inst_, u"editor2", nullptr, 0, nullptr, nullptr),
            QO_NO_PERMISSIONS);
  DB_XERR x{};
  DB_instance_get_xerr(&x, inst_);
  EXPECT_EQ(x.dbms_code, -551) << "the switch's own failure stays the extended error";
  EXPECT_EQ(vyr::core::wstr(inst_->current_user), u"EDITOR1");
}

}  // namespace
