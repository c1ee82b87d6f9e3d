// Test helpers of the SAP HANA back-end: the light family's scripted fixture with the
// driver registered as the "HDBODBC32" driver the connect string names, the session of
// an open scripted, and instances opened through the real driver manager.
#pragma once

#include <cstdlib>
#include <cstring>

#include "connection/hn_instance.h"
#include "vyr/backend_api.h"
#include "vyr/light/testing/scripted_fixture.h"

namespace hntest {

using lighttest::N;

constexpr const char* kUserSql = "SELECT CURRENT_USER FROM DUMMY";

class Scripted : public lighttest::ScriptedBase {
 protected:
  Scripted() : ScriptedBase({"HDBODBC32"}) {}
  void SetUp() override {
    unsetenv("TDDBTRACELEVEL");
    unsetenv("TDSQLTRACEFILE");
    set_up_log();
  }

  // The one session query of an open, answered as a HANA session would.
  void expect_session(const char* user = "EDITOR1", const char* version = "2.00.045.00") {
    odbc_.info(18, version);  // SQL_DBMS_VER
    odbc_.info(17, "HDB");    // SQL_DBMS_NAME
    odbc_.info(16, "HXE");    // SQL_DATABASE_NAME
    odbc_.expect(kUserSql);
    odbc_.row({user});
  }

  int open(const char16_t* server = u"VYRSCRIPT", const char16_t* password = u"secret", int direct = 1,
           const char16_t* user = u"editor1") {
    DB_INSTANCE_HOOKS hooks;
    std::memset(&hooks, 0, sizeof hooks);
    return DB_instance_open(nullptr, nullptr, server, user, password, &hooks, direct, &inst_, log_);
  }

  // Opens with the session scripted and the built-in settings taken.
  void open_ready() {
    expect_session();
    ASSERT_EQ(open(), 0);
    ASSERT_EQ(DB_server_config_read(inst_, 1, &config_), 0);
    ASSERT_EQ(DB_instance_init(inst_, &config_), 0);
  }

  void close() {
    DB_instance_close(inst_);
    inst_ = nullptr;
  }
};

}  // namespace hntest
