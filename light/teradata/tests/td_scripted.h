// Test helpers of the Teradata back-end: a private directory with the scripted ODBC
// driver registered (also as the "Teradata" driver the connect string names), an error
// log to read back, and instances opened through the real driver manager.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "connection/td_instance.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/odbc/scripted.h"
#include "vyr/light/testing/scripted_fixture.h"

namespace tdtest {

using lighttest::N;
using lighttest::W;

constexpr const char* kUserSql = "SELECT CURRENT_USER";
constexpr const char* kCharTypeSql =
    " SELECT DefaultCharType  FROM dbc.UsersV u  WHERE u.UserName = CURRENT_USER";
constexpr const char* kModeSql =
    " SELECT Transaction_Mode  FROM dbc.SessionInfoX s  WHERE s.UserName = CURRENT_USER";

class Scripted : public lighttest::ScriptedBase {
 protected:
  Scripted() : ScriptedBase({"Teradata"}) {}
  void SetUp() override {
    unsetenv("TDDBTRACELEVEL");
    unsetenv("TDSQLTRACEFILE");
    set_up_log();
  }

  // The three session queries of an open, answered as a Teradata session would.
  void expect_session(const char* user = "EDITOR1", const char* mode = "T") {
    odbc_.info(18, "15.10.0103");  // SQL_DBMS_VER
    odbc_.info(17, "Teradata");    // SQL_DBMS_NAME
    odbc_.info(16, "vyrdb");       // SQL_DATABASE_NAME
    odbc_.expect(kUserSql);
    odbc_.row({user});
    odbc_.expect(kCharTypeSql);
    odbc_.row({"2"});
    odbc_.expect(kModeSql);
    odbc_.row({mode});
  }

  // Opens with the session scripted and the built-in settings taken.
  void open_ready() {
    expect_session();
    ASSERT_EQ(open(), 0);
    ASSERT_EQ(DB_server_config_read(inst_, 1, &config_), 0);
    ASSERT_EQ(DB_instance_init(inst_, &config_), 0);
  }
};

}  // namespace tdtest
