// The administrator's open: the admin database and user from the installation's
// settings, a refused login told apart, and the password kept only for its check.
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

// The fixture writes the settings file before any open and points DIZUVEV at its directory.
// open_dba passes null for two of its arguments, so the database and user seen on the connection
// can be compared with the values in that file.
class InformixDbaOpen : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    std::system(("mkdir -p '" + dir_ + "/etc'").c_str());
    std::ofstream(dir_ + "/etc/pemvar.defs") << "[INFORMIX]\nADMIN_DATABASE VYRSCRIPT\nVYR_DBA_USER dbadmin\n";
    setenv("DIZUVEV", dir_.c_str(), 1);
  }
  void TearDown() override {
    // The environment belongs to the whole process, so without this a later test would still be
    // pointed at this fixture's directory.
    unsetenv("DIZUVEV");
    Scripted::TearDown();
  }
  int open_dba(const char16_t* password) {
    DB_INSTANCE_HOOKS hooks{};
    return DB_instance_open_as_dba("svc", nullptr, nullptr, password, &hooks, &inst_, log_);
  }
};

TEST_F(InformixDbaOpen, OpensAsTheConfiguredAdministratorAndChecksThePasswordAgain) {
  ifxtest::script_open(odbc_, odbc_.last_connection() + 1, "dbadmin");
  ASSERT_EQ(open_dba(u"s3cr;et"), 0);
  EXPECT_EQ(odbc_.last_dsn(), "VYRSCRIPT");
  EXPECT_EQ(odbc_.last_user(), "dbadmin");
  struct Case {
    const char16_t* given;
    int code;
  };
  // The refused cases are one character short, one too long, empty, and different only in letter
  // case, so a prefix match or a caseless compare would fail here. The semicolon also separates
  // the fields of an ODBC connection string.
  const Case cases[] = {{u"s3cr;et", 0}, {u"s3cr;e", QO_LOGIN_REFUSED}, {u"s3cr;et!", QO_LOGIN_REFUSED},
                        {u"", QO_LOGIN_REFUSED}, {u"S3CR;ET", QO_LOGIN_REFUSED}};
  for (const Case& c : cases) EXPECT_EQ(DB_instance_check_dba_password(inst_, c.given), c.code);
  EXPECT_EQ(DB_instance_check_dba_password(inst_, nullptr), QO_INVALID_POINTER);
  // The search uses the part shared by the lower-case spellings above, so a truncated password in
  // the log would be found too.
  EXPECT_EQ(log_text().find("s3cr"), std::string::npos);
}

TEST_F(InformixDbaOpen, ARefusedLoginIsTheAdministratorsRefusal) {
  odbc_.connect_fails_next(1, "28000", -951, "Incorrect password or user dbadmin is not known on the database server.");
  EXPECT_EQ(open_dba(u"wrong"), QO_LOGIN_REFUSED);
  close();
  // An instance not opened as the administrator has no password to check.
  open_ready();
  EXPECT_EQ(DB_instance_check_dba_password(inst_, u"secret"), QO_FAILURE);
}

}  // namespace
