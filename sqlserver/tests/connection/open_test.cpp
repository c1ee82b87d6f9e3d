// Opening a SQL Server instance through the driver manager and the scripted driver: the
// driver order, the connection's attributes, the session set-up, the refusals with
// their codes, failover, a changed or expiring password, and the password kept out of
// the log.
#include <cstdlib>
#include <string>

#include "../mss_scripted.h"
#include "connection/mss_connect.h"

namespace {

using msstest::N;
using msstest::Scripted;
using msstest::Session;

using MssOpen = Scripted;

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// The first driver of the order is not installed: the second connects, at level 6.
TEST_F(MssOpen, WalksTheDriverOrderAndSetsTheSessionUp) {
  open_ready();
  EXPECT_EQ(inst_->driver_level, 6);
  EXPECT_EQ(odbc_.counts().driver_connects, 1);  // the manager refused the first name itself
  const std::string cs = odbc_.last_connect_string();
  EXPECT_NE(cs.find(";Server=host1;Database={gisdb};UID={editor1};PWD={secret};"
                    "DriverCompletion=SQL_DRIVER_NOPROMPT;Driver={ODBC Driver 11 for SQL Server}"),
            std::string::npos)
      << cs;
  EXPECT_EQ(cs.rfind("APP=VYR:", 0), 0u) << cs;
  // packet size, cursors kept across commits, autocommit off for model 2 later
  const std::string attrs = odbc_.connect_attrs();
  EXPECT_NE(attrs.find("112=8192;1204=1;"), std::string::npos) << attrs;
  EXPECT_EQ(N(inst_->current_user), "editor1");
  EXPECT_EQ(N(inst_->current_database), "gisdb");
  EXPECT_EQ(N(inst_->admin_database), "gisdb");
  EXPECT_EQ(N(inst_->admin_schema), "vyr");
  EXPECT_EQ(inst_->single_database, 1);
  EXPECT_EQ(inst_->admin_database_id, 5);
  EXPECT_EQ(inst_->server_version_level, 6);
  EXPECT_EQ(inst_->isolation_model, 2);
  EXPECT_EQ(inst_->current_level, 2);
  EXPECT_EQ(inst_->trans_active, 1);  // model 2: always inside a transaction
  EXPECT_EQ(inst_->password_expiry_days, -1);
  EXPECT_EQ(inst_->read_only, 0);
  EXPECT_NE(odbc_.session().find("database=gisdb;autocommit=0;"), std::string::npos) << odbc_.session();
  const std::string log = log_text();
  EXPECT_EQ(count(log, "Failed to connect"), 0u);
  close();
  EXPECT_EQ(odbc_.counts().disconnects, 1);
}

TEST_F(MssOpen, PacketSizeFromTheEnvironment) {
  setenv("VYRPACKETSIZE", "32767", 1);
  open_ready();
  EXPECT_NE(odbc_.connect_attrs().find("112=32767;"), std::string::npos) << odbc_.connect_attrs();
  unsetenv("VYRPACKETSIZE");
}

// A connect every driver refuses: the results of the driver order, each with its code,
// and the three lines of the log.
TEST_F(MssOpen, ConnectRefusalsAnswerTheirCodes) {
  struct Case {
    const char* sqlstate;
    int native;
    int code;
    int32_t xerr_dbms_code;  // -1: not checked
  };
  const Case cases[] = {
      {"28000", 18456, QO_INVALID_USER, 18456},
      {"08004", 4060, QO_INVALID_DATABASE, -1},
      {"HY000", 921, QO_DATABASE_UNAVAILABLE, -1},
      {"28000", 18488, QO_PASSWORD_EXPIRED, 18488},
      {"HYT00", 0, QO_DB_CONNECTION_LOST, -1},   // the time-out's code at the open
      {"08001", 0, QO_DB_CONNECTION_LOST, -1},   // ends the driver loop at once
      {"HY000", 50000, QO_DB_IO_ERROR, 50000},
  };
  for (const Case& c : cases) {
    odbc_.reset();
    odbc_.connect_fails(c.sqlstate, c.native, "the server said no");
    EXPECT_EQ(open(), c.code) << c.sqlstate << "/" << c.native;
    ASSERT_NE(inst_, nullptr);
    if (c.xerr_dbms_code != -1) {
      EXPECT_EQ(inst_->common.xerr.dbms_code, c.xerr_dbms_code) << c.native;
      EXPECT_EQ(N(inst_->common.xerr.message), "the server said no");
    }
    const bool lost = c.code == QO_DB_CONNECTION_LOST && std::string(c.sqlstate) == "08001";
    EXPECT_EQ(odbc_.counts().driver_connects, lost ? 1 : 2) << c.sqlstate;
    close();
  }
  const std::string log = log_text();
  EXPECT_NE(log.find("Failed to connect. Denali error: 0, [unixODBC][Driver Manager]Can't open lib "
                     "'SQL Server Native Client 11.0'"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("2008 error: 18456, the server said no"), std::string::npos) << log;
}

// No driver connects: the Native Client 10.0 attempt's code, else the 11.0 one's, else
// -493 ("no driver") with the 10.0 attempt's message.
TEST(MssConnectFailure, ChoosesTheAttemptsCode) {
  struct Case {
    int32_t nc11, nc10, code;
    const char* message;
  };
  const Case cases[] = {
      {18456, 4060, 4060, "ten"},
      {18456, 0, 18456, "eleven"},
      {0, 0, QO_DB_CLIENT_TOO_OLD, "ten"},
  };
  for (const Case& c : cases) {
    DB_XERR nc11{}, nc10{};
    nc11.dbms_code = c.nc11;
    nc10.dbms_code = c.nc10;
    nc11.message[0] = u'e', nc11.message[1] = u'l', nc11.message[2] = u'e', nc11.message[3] = u'v';
    nc11.message[4] = u'e', nc11.message[5] = u'n';
    nc10.message[0] = u't', nc10.message[1] = u'e', nc10.message[2] = u'n';
    const VYRWCHAR* message = nullptr;
    EXPECT_EQ(vyr::sqlserver::db_connect_failure_code(nc11, nc10, &message), c.code);
    EXPECT_EQ(N(message), c.message);
  }
}

// Drivers the manager cannot load leave no DBMS code: with none connecting, -493.
TEST_F(MssOpen, NoDriverConnects) {
  odbc_.connect_fails("IM002", 0, "Data source name not found and no default driver specified");
  EXPECT_EQ(open(), QO_DB_CLIENT_TOO_OLD);
  EXPECT_EQ(odbc_.counts().driver_connects, 2);
}

// A configured driver name is tried after the four of the order.
TEST_F(MssOpen, ConfiguredDriverComesLast) {
  setenv("VYRSQLSERVERODBCDRIVER", "ODBC Driver 18 for SQL Server", 1);
  odbc_.connect_fails_next(2, "HY000", 50000, "not this one");
  open_ready();
  EXPECT_NE(odbc_.last_connect_string().find(";Driver={ODBC Driver 18 for SQL Server}"), std::string::npos);
  EXPECT_EQ(odbc_.counts().driver_connects, 3);
  EXPECT_EQ(inst_->driver_level, 6);
  unsetenv("VYRSQLSERVERODBCDRIVER");
}

// A failed login with a failover partner swaps once and connects to the partner.
TEST_F(MssOpen, LoginFailureSwapsToTheFailoverPartner) {
  odbc_.connect_fails_next(2, "28000", 18456, "Login failed for user 'editor1'.");
  expect_session();
  expect_read_only_check();
  ASSERT_EQ(open(u"host1^ ^mirror,1444"), 0);
  EXPECT_EQ(inst_->failover_swapped, 1);
  EXPECT_NE(odbc_.last_connect_string().find("Server=tcp:mirror,1444;Failover_Partner=host1;"), std::string::npos)
      << odbc_.last_connect_string();
  // without a partner the login's failure is the answer
  close();
  odbc_.reset();
  odbc_.connect_fails_next(2, "28000", 18456, "Login failed for user 'editor1'.");
  EXPECT_EQ(open(), QO_INVALID_USER);
}

// A new password after "^ ^": the change is made with the old one as the old password,
// then the instance connects again with the new one alone.
TEST_F(MssOpen, PasswordChangeConnectsAgainWithTheNewPassword) {
  Session s;
  s.expiry_asked = false;
  expect_session(s);
  expect_read_only_check();
  ASSERT_EQ(open(u"host1", u"oldpw^ ^newpw"), 0);
  EXPECT_EQ(odbc_.counts().driver_connects, 2);
  EXPECT_EQ(odbc_.counts().disconnects, 1);
  EXPECT_EQ(odbc_.last_password(), "newpw");
  EXPECT_NE(odbc_.last_connect_string().find("DriverCompletion=SQL_DRIVER_NOPROMPT"), std::string::npos);
  // the first connect carried the old password as the driver's attribute
  EXPECT_NE(odbc_.connect_attrs().find("1226=<text>;"), std::string::npos) << odbc_.connect_attrs();
}

TEST_F(MssOpen, ExpiringPasswordIsASuccessWithAWarning) {
  Session s;
  s.expiry_days = "10";
  expect_session(s);
  expect_read_only_check();
  ASSERT_EQ(open(), QO_PASSWORD_EXPIRES);
  EXPECT_EQ(inst_->common.xerr.code, QO_PASSWORD_EXPIRES);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 10);
  EXPECT_NE(log_text().find("Password Days Until Expiration = 10"), std::string::npos);
  // the connection works
  int32_t level = 0;
  EXPECT_EQ(DB_instance_get_current_isolation_level(inst_, &level), 0);
  EXPECT_EQ(DB_trans_updt_commit(inst_), 0);
}

TEST_F(MssOpen, OldServersAndAskedOledbAreRefused) {
  {
    Session s;
    s.version = "8.00.2039";
    odbc_.expect(msstest::kUserSql);
    odbc_.row({"editor1"});
    std::string schema = "select TABLE_SCHEMA from gisdb.INFORMATION_SCHEMA.TABLES where    TABLE_NAME = 'VYR_layers'";
    odbc_.expect(schema.c_str());
    odbc_.row({"vyr"});
    odbc_.expect("SELECT count(*) FROM gisdb.vyr.VYR_table_registry where database_name != 'gisdb'");
    odbc_.row({"0"});
    odbc_.expect("SELECT IS_SRVROLEMEMBER('sysadmin')");
    odbc_.row({"1"});
    odbc_.expect(msstest::kNocountSql);
    odbc_.expect(msstest::kVersionSql);
    odbc_.row({s.version.c_str()});
    EXPECT_EQ(open(), QO_DBMS_VERSION_UNSUPPORTED);
    close();
  }
  {
    odbc_.reset();
    setenv("VYRSQLSERVERDRIVER", "oledb", 1);
    Session s;
    s.defaults_asked = false;
    expect_session(s);
    EXPECT_EQ(open(), QO_DB_CLIENT_REFUSED);
    unsetenv("VYRSQLSERVERDRIVER");
  }
}

// The limits an open takes from DEFAULTS of DBTUNE, and the built-in ones without
// DBTUNE rows, without a readable DBTUNE or without the engine's tables.
TEST_F(MssOpen, LimitsComeFromTheDefaultsKeyword) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> rows;
    const char* isolation;  // kwx_config.properties ISOLATION_LEVEL, null: none
    bool readable, installed;
    int32_t cursors, filter, threshold;
  };
  const Case cases[] = {
      {"built-in values", {}, nullptr, true, true, 32767, 0, 250},
      {"the keyword's values",
       {{"CROSS_DB_QUERY_FILTER", "1"}, {"NUM_DEFAULT_CURSORS", "12"}, {"PERMISSION_CACHE_THRESHOLD", "0"}},
       nullptr, true, true, 12, 1, 0},
      {"a negative limit is the most", {{"NUM_DEFAULT_CURSORS", "-5"}, {"PERMISSION_CACHE_THRESHOLD", "-1"}}, nullptr,
       true, true, 32767, 0, -1},
      {"no filter at 0", {{"CROSS_DB_QUERY_FILTER", "0"}}, nullptr, true, true, 32767, 0, 250},
      {"isolation model 1 pools no cursor", {{"NUM_DEFAULT_CURSORS", "12"}}, "ISOLATION_LEVEL=READ_COMMITTED\n", true,
       true, 0, 0, 250},
      {"an unreadable DBTUNE", {}, nullptr, false, true, 32767, 0, 250},
      {"no engine tables: nothing asked", {}, nullptr, true, false, 32767, 0, 250},
  };
  for (const Case& c : cases) {
    odbc_.reset();
    if (c.isolation) write_config(c.isolation);
    else std::remove((dir_ + "/etc/kwx_config.properties").c_str());
    Session s;
    s.admin_schema_found = c.installed;
    s.defaults = c.rows;
    s.defaults_asked = c.readable;
    expect_session(s);
    if (!c.readable) {
      odbc_.expect(msstest::open_defaults_sql().c_str());
      odbc_.fail("42S02", 208, "Invalid object name 'gisdb.vyr.VYR_dbtune'.");
    }
    expect_read_only_check();
    ASSERT_EQ(open(), 0) << c.name;
    EXPECT_EQ(inst_->default_cursor_limit, c.cursors) << c.name;
    EXPECT_EQ(inst_->cross_db_query_filter, c.filter) << c.name;
    EXPECT_EQ(inst_->permission_threshold, c.threshold) << c.name;
    EXPECT_EQ(inst_->common.xerr.code, 0) << c.name << ": the failed read leaves no error";
    EXPECT_EQ(odbc_.faults(), "") << c.name;
    close();
  }
}

// The password reaches the driver and nothing else: not the log of a good open, not the
// log of a refused one, not the attribute trace.
TEST_F(MssOpen, PasswordNeverInTheLog) {
  const char16_t* password = u"S3cret;Pwd=x}";
  expect_session();
  expect_read_only_check();
  ASSERT_EQ(open(u"host1", password), 0);
  EXPECT_EQ(odbc_.last_password(), "S3cret;Pwd=x}");
  close();
  odbc_.reset();
  odbc_.connect_fails("28000", 18456, "Login failed for user 'editor1'.");
  EXPECT_EQ(open(u"host1", password), QO_INVALID_USER);
  close();
  odbc_.reset();
  odbc_.connect_fails("28000", 18456, "Login failed for user 'editor1'.");
  EXPECT_EQ(open(u"host1", u"old-S3cret^ ^new-S3cret"), QO_INVALID_USER);
  const std::string log = log_text();
  EXPECT_EQ(log.find("S3cret"), std::string::npos) << log;
  EXPECT_EQ(odbc_.connect_attrs().find("S3cret"), std::string::npos);
}

}  // namespace
