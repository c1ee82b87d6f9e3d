// Both connections of an instance through the driver manager and the scripted driver
// under the Informix driver name: the order they open and wait for locks in, the
// refusals before any connect, the connect failures as the caller sees them, and
// credentials that never reach a log.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "connection/ifx_instance.h"
#include "../ifx_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

using ifxtest::kLockWait;

// Opens and closes an instance against the scripted driver and compares what the driver counted
// with what is left in inst_. Where an open is expected to get through its set-up, script_open is
// given last_connection() + 1, the number of the next connection, before open() is called. A
// failed open still leaves an instance behind, so its error can be read, and close() is called on
// it before the next open.
class InformixConnect : public ifxtest::Scripted {
 protected:
  // The instance itself must survive a failed open; only its two connections and the environment
  // have to be null. The ASSERT returns from this helper alone, so the calling test carries on
  // after it.
  void expect_nothing_allocated() {
    ASSERT_NE(inst_, nullptr);
    EXPECT_EQ(inst_->primary, nullptr);
    EXPECT_EQ(inst_->autonomous, nullptr);
    EXPECT_EQ(inst_->environment, nullptr);
  }
};

TEST_F(InformixConnect, BothConnectionsOpenPrimaryFirstAndCloseCommittingBoth) {
  open_ready();
  // One connect and one switch to manual commit for each of the primary and the autonomous
  // connection.
  EXPECT_EQ(odbc_.counts().connects, 2);
  EXPECT_EQ(odbc_.counts().autocommit_off, 2);
  EXPECT_EQ(odbc_.counts().autocommit_on, 0);
  EXPECT_EQ(odbc_.last_dsn(), "VYRSCRIPT");
  EXPECT_NE(inst_->primary, inst_->autonomous);
  close();
  // The commits come in opening order: with first_ at 1 the expected text is "commit 1;commit 2;".
  EXPECT_EQ(odbc_.transactions(),
            "commit " + std::to_string(first_) + ";commit " + std::to_string(first_ + 1) + ";");
  EXPECT_EQ(odbc_.counts().disconnects, 2);
}

TEST_F(InformixConnect, ACommitThatFailsAtCloseIsReportedAndBothGo) {
  open_ready();
  odbc_.end_tran_fails_next(1, "HY000", -255, "Not in transaction");
  EXPECT_EQ(DB_instance_close(inst_), QO_DB_IO_ERROR);
  // The instance was closed directly and not through close(), and it is gone even though the call
  // returned an error, so the fixture must not keep the pointer.
  inst_ = nullptr;
  EXPECT_EQ(odbc_.counts().disconnects, 2);
}

TEST_F(InformixConnect, ADatabaseOtherThanTheAdminDatabaseIsRefusedBeforeAnyConnect) {
  // The names are compared before the driver is touched, which is why the connect count is still 0
  // afterwards.
  EXPECT_EQ(open(u"mydb", u"editor1", u"secret", u"otherdb"), QO_INVALID_DATABASE);
  EXPECT_EQ(odbc_.counts().connects, 0);
  expect_nothing_allocated();
  close();
  // No name and no VYR_DATABASE is the data source "vyr", which is not otherdb.
  EXPECT_EQ(open(u"", u"editor1", u"secret", u"otherdb"), QO_INVALID_DATABASE);
  EXPECT_EQ(odbc_.counts().connects, 0);
  close();
  // Only the text before a ";" is the name.
  EXPECT_EQ(open(u"otherdb;mydb", u"editor1", u"secret", u"OTHERDB"), QO_DATASOURCE_UNUSABLE)
      << "the names compare without case, and no data source otherdb is configured";
}

TEST_F(InformixConnect, NoNameTakesVyrDatabaseAndNullDatabaseTheAdminDatabase) {
  setenv("VYR_DATABASE", "VYRSCRIPT", 1);
  ifxtest::script_open(odbc_, odbc_.last_connection() + 1, "editor1");
  EXPECT_EQ(open(u""), 0);
  EXPECT_EQ(odbc_.last_dsn(), "VYRSCRIPT");
  // setenv changes the whole process, so the variable is removed before the next open and before
  // other tests could pick it up.
  unsetenv("VYR_DATABASE");
  close();
  // "null=database" holds a "=" and still names the admin database, not an attribute.
  ifxtest::script_open(odbc_, odbc_.last_connection() + 1, "editor1");
  EXPECT_EQ(open(u"null=database"), 0);
  EXPECT_EQ(odbc_.last_dsn(), "VYRSCRIPT");
  // Both opens went by data source name; neither was taken for a string of connect attributes.
  EXPECT_EQ(odbc_.counts().driver_connects, 0);
}

TEST_F(InformixConnect, AnEmptyUserOfABrokeredConnectionIsRefused) {
  // The last argument is 0 for a brokered connection and 1 for a direct one. The same empty user
  // is refused with 0 and accepted with 1.
  EXPECT_EQ(open(u"VYRSCRIPT", u"", u"", u"VYRSCRIPT", 0), QO_INVALID_USER);
  EXPECT_EQ(odbc_.counts().connects, 0);
  EXPECT_NE(log_text().find("Operating system authentication not supported"), std::string::npos);
  close();
  // A direct connect takes the operating system's user.
  ifxtest::script_open(odbc_, odbc_.last_connection() + 1, "editor1");
  EXPECT_EQ(open(u"VYRSCRIPT", u"", u"", u"VYRSCRIPT", 1), 0);
}

TEST_F(InformixConnect, ConnectFailuresAsTheCallerSeesThem) {
  struct Case {
    const char* sqlstate;
    int native;
    int code;
  };
  // The SQLSTATE alone does not settle the code: HY000 becomes QO_INVALID_USER with native -951 or
  // -387, but QO_DB_IO_ERROR with -329.
  const Case cases[] = {
      {"28000", -951, QO_INVALID_USER},         {"IM002", 0, QO_DATASOURCE_UNUSABLE},
      {"08001", -908, QO_DATASOURCE_UNUSABLE}, {"HY000", -951, QO_INVALID_USER},
      {"HY000", -387, QO_INVALID_USER},        {"HY000", -329, QO_DB_IO_ERROR},
  };
  for (const Case& c : cases) {
    odbc_.connect_fails(c.sqlstate, c.native, "refused");
    EXPECT_EQ(open(u"VYRSCRIPT", u"editor1", u"topsecret"), c.code) << c.sqlstate << " " << c.native;
    expect_nothing_allocated();
    close();
  }
  // Looked up after the loop, so one search covers the log of all six failures.
  EXPECT_EQ(log_text().find("topsecret"), std::string::npos);
}

TEST_F(InformixConnect, AnIdentifierCaseOtherThanUpperOrLowerIsRefused) {
  // In ODBC, "3" is SQL_IC_SENSITIVE and "2", used further down, is SQL_IC_LOWER, which is why
  // identifiers_upper is then 0.
  odbc_.info(SQL_IDENTIFIER_CASE, "3");
  EXPECT_EQ(open(u"VYRSCRIPT"), QO_DATASOURCE_UNUSABLE);
  EXPECT_NE(log_text().find("unexpected SQL_IDENTIFIER_CASE value"), std::string::npos);
  expect_nothing_allocated();
  close();
  odbc_.info(SQL_IDENTIFIER_CASE, "2");
  ifxtest::script_open(odbc_, odbc_.last_connection() + 1, "editor1");
  ASSERT_EQ(open(u"VYRSCRIPT"), 0);
  EXPECT_EQ(inst_->identifiers_upper, 0);
  EXPECT_EQ(inst_->cursors_preserved, 1);
}

TEST_F(InformixConnect, AFailedSetUpOfTheSecondConnectionLeavesNothingAllocated) {
  // The lock wait statement succeeds on the first connection and fails on the second. By then both
  // are connected, so two disconnects are due, while the instance keeps the native code -107.
  const int first = odbc_.last_connection() + 1;
  odbc_.expect(kLockWait);
  odbc_.on_connection(first);
  odbc_.expect(kLockWait);
  odbc_.on_connection(first + 1);
  odbc_.fail("HY000", -107, "ISAM error: record is locked.");
  EXPECT_EQ(open(u"VYRSCRIPT"), QO_DB_IO_ERROR);
  expect_nothing_allocated();
  EXPECT_EQ(odbc_.counts().disconnects, 2);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -107);
}

TEST_F(InformixConnect, ConnectAttributesGoWithTheCredentialsQuotedAndNeverLogged) {
  ifxtest::script_open(odbc_, odbc_.last_connection() + 1, "editor1", false, "gisdb");
  ASSERT_EQ(open(u"DATABASE=gisdb;HOST=db1", u"editor1", u"p;w}d", u"gisdb"), 0);
  EXPECT_EQ(odbc_.counts().driver_connects, 2);
  EXPECT_EQ(odbc_.last_user(), "editor1");
  // The password holds both characters that matter in a connect string. Brace-quoted it travels as
  // {p;w}}d}, and the driver must read back p;w}d.
  EXPECT_EQ(odbc_.last_password(), "p;w}d");
  close();
  // Attributes naming the credentials are refused before any connect.
  EXPECT_EQ(open(u"DATABASE=gisdb;PWD=other", u"editor1", u"p;w}d", u"gisdb"), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(odbc_.counts().driver_connects, 2);
  close();
  odbc_.connect_fails("28000", -951, "Incorrect password or user is not known on the database server.");
  EXPECT_EQ(open(u"DATABASE=gisdb", u"editor1", u"p;w}d", u"gisdb"), QO_INVALID_USER);
  EXPECT_EQ(log_text().find("p;w}d"), std::string::npos);
  // Not even the key may appear, so neither the built connect string nor the refused attributes
  // can have been logged.
  EXPECT_EQ(log_text().find("PWD"), std::string::npos);
}

}  // namespace
