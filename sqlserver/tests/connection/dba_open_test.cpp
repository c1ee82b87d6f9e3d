// The administrator's open: the login it connects as ("sa^..." for sa, the configured
// administrator, Windows authentication for an empty password), a refused login, and an
// administrative database the connect cannot use told apart through master; the
// password of that open checked again later, exactly.
#include <string>

#include "../mss_scripted.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::Scripted;

class MssDbaOpen : public Scripted {
 protected:
  int open_as_dba(const char16_t* password) {
    DB_INSTANCE_HOOKS hooks;
    std::memset(&hooks, 0, sizeof hooks);
    std::u16string server = u"host1";
    std::memcpy(hooks.server_part, server.c_str(), (server.size() + 1) * sizeof(char16_t));
    hooks.default_database = u"gisdb";
    return DB_instance_open_as_dba(nullptr, nullptr, nullptr, password, &hooks, &inst_, log_);
  }
  // The session set-up of an administrator's open: the administrative database is the
  // hooks' gisdb, wherever the connection went; sa is asked no privileges.
  void expect_dba_session(const std::string& login, const std::string& connected = "gisdb") {
    odbc_.expect(msstest::kUserSql);
    odbc_.row({login.c_str()});
    odbc_.expect("select TABLE_SCHEMA from gisdb.INFORMATION_SCHEMA.TABLES where    TABLE_NAME = 'VYR_layers'");
    odbc_.row({"vyr"});
    odbc_.expect(("SELECT count(*) FROM " + connected + ".vyr.VYR_table_registry where database_name != '" +
                  connected + "'")
                     .c_str());
    odbc_.row({connected == "gisdb" ? "0" : "1"});  // master holds no instance of its own
    if (login != "sa") {
      odbc_.expect("SELECT IS_SRVROLEMEMBER('sysadmin')");
      odbc_.row({"1"});
    }
    odbc_.expect(msstest::kNocountSql);
    odbc_.expect(msstest::kVersionSql);
    odbc_.row({"11.0.2100.60"});
    odbc_.expect("select database_id from sys.databases where   name = 'gisdb'");
    odbc_.row({"5"});
    odbc_.expect(("SELECT CONVERT(int,LOGINPROPERTY('" + login + "','DaysUntilExpiration'))").c_str());
    odbc_.row({nullptr});
    odbc_.expect(msstest::open_defaults_sql().c_str());
    if (connected == "gisdb") expect_read_only_check();
  }
};

TEST_F(MssDbaOpen, ConnectsAsTheLoginThePasswordNames) {
  struct Case {
    const char16_t* password;
    const char* login;     // as the driver received it
    const char* sent;      // the password the driver received
  };
  const Case cases[] = {
      {u"sa^top secret", "sa", "top secret"},
      {u"adminpw", "vyr", "adminpw"},
  };
  for (const Case& c : cases) {
    odbc_.reset();
    expect_dba_session(c.login);
    ASSERT_EQ(open_as_dba(c.password), 0) << c.login;
    EXPECT_EQ(odbc_.last_user(), c.login);
    EXPECT_EQ(odbc_.last_password(), c.sent);
    EXPECT_EQ(inst_->dba, 1);
    close();
  }
  // a refused login is the administrator's refusal
  odbc_.reset();
  odbc_.connect_fails("28000", 18456, "Login failed for user 'vyr'.");
  EXPECT_EQ(open_as_dba(u"wrong"), QO_LOGIN_REFUSED);
  close();
  // the password is nowhere in the log
  EXPECT_EQ(log_text().find("top secret"), std::string::npos);
  EXPECT_EQ(log_text().find("adminpw"), std::string::npos);
}

// The administrative database refused at the connect: master's status of it decides.
TEST_F(MssDbaOpen, AnUnusableDatabaseIsToldApartThroughMaster) {
  struct Case {
    const char* status;  // null: no row
    int result;
  };
  const Case cases[] = {
      {"0", 0},
      {"200", QO_DATABASE_UNAVAILABLE},
      {"512", QO_INVALID_DATABASE},
      {nullptr, QO_INVALID_DATABASE},
  };
  for (const Case& c : cases) {
    odbc_.reset();
    odbc_.connect_fails_next(2, "08004", 4060, "Cannot open database \"gisdb\" requested by the login.");
    expect_dba_session("sa", "master");
    odbc_.expect("select status from sys.sysdatabases where name = 'gisdb'");
    if (c.status) odbc_.row({c.status});
    if (c.result == 0) {
      expect_dba_session("sa");
    }
    EXPECT_EQ(open_as_dba(u"sa^pw"), c.result) << (c.status ? c.status : "no row");
    EXPECT_EQ(inst_ != nullptr, c.result == 0);
    close();
  }
}


// The password an administrator's open used, checked again: the same text only (the sa
// prefix is the login's, not the password's), never on an instance opened otherwise,
// and never written to the log.
TEST_F(MssDbaOpen, ThePasswordOfTheOpenIsCheckedExactly) {
  expect_dba_session("sa");
  ASSERT_EQ(open_as_dba(u"sa^Top secret"), 0);
  struct Case {
    const char16_t* given;
    int want;
  };
  const Case cases[] = {
      {u"Top secret", 0},
      {u"top secret", QO_LOGIN_REFUSED},
      {u"Top secre", QO_LOGIN_REFUSED},
      {u"Top secrets", QO_LOGIN_REFUSED},
      {u"Top secret ", QO_LOGIN_REFUSED},
      {u"sa^Top secret", QO_LOGIN_REFUSED},
      {u"", QO_LOGIN_REFUSED},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DB_instance_check_dba_password(inst_, c.given), c.want) << vyr::core::narrow(c.given);
  EXPECT_EQ(DB_instance_check_dba_password(inst_, nullptr), QO_INVALID_POINTER);
  close();

  odbc_.reset();
  expect_session();
  expect_read_only_check();
  ASSERT_EQ(open(), 0);
  EXPECT_EQ(DB_instance_check_dba_password(inst_, u"secret"), QO_FAILURE);
  close();
  EXPECT_EQ(DB_instance_check_dba_password(nullptr, u"x"), QO_INVALID_POINTER);
  EXPECT_EQ(log_text().find("Top secret"), std::string::npos);
}

}  // namespace
