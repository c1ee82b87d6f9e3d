// An instance's open and close through the real driver manager over the scripted driver:
// the connection texts, the statements of each connection, the data source's checks and
// the close's commits.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_connect.h"
#include "connection/db2_instance.h"
#include "db2_grammar_check.h"
#include "db2_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// Opens through the helper below, which stores the instance in inst_ even when the open fails.
// Tests that open more than once close it and set it to null in between.
class Db2Open : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(odbc().ok()) << odbc().why();
    odbc().reset();
    // With no database named, this variable would decide which one is opened; a value from the
    // environment of the test run must not reach the connection text.
    unsetenv("VYR_DATABASE");
  }
  // Closing before the checks puts the close's own statements under the grammar check too.
  void TearDown() override {
    if (inst_) DB_instance_close(inst_);
    std::string why;
    EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts(odbc().statements(), &why)) << why;
    EXPECT_EQ(odbc().faults(), "");
  }
  static vyr::odbc::ScriptedOdbc& odbc() { return scripted_db2(); }
  int open(const VYRWCHAR* database, const VYRWCHAR* user, const VYRWCHAR* password,
           DB_INSTANCE_HOOKS* hooks = nullptr) {
    return DB_instance_open(nullptr, nullptr, database, user, password, hooks, 1, &inst_, nullptr);
  }
  DB_INSTANCE* inst_ = nullptr;
};

// Braces quote each value and a '}' inside is doubled: "x}" is sent as "x}}" and then closed by
// one more, three in a row. Without that, the password's own "DATABASE=x" could be read as a
// further keyword.
TEST_F(Db2Open, BothConnectionsOpenWithAutocommitOffAndTheSecretsQuoted) {
  db2test::script_open(odbc(), "EDITOR1");
  ASSERT_EQ(open(u"", u"editor1", u"pw;DATABASE=x}"), 0);
  const vyr::odbc::ScriptedCounts c = odbc().counts();
  EXPECT_EQ(c.driver_connects, 2);
  EXPECT_EQ(c.autocommit_off, 2);
  EXPECT_EQ(c.autocommit_on, 0);
  // No database named and VYR_DATABASE unset: the default database; the password's ';'
  // and '}' stay inside its braces.
  EXPECT_EQ(odbc().last_connect_string(),
            "DRIVER={IBM DB2 ODBC DRIVER};DATABASE={vyr};UID={editor1};PWD={pw;DATABASE=x}}};");
  EXPECT_EQ(odbc().last_password(), "pw;DATABASE=x}");
  EXPECT_EQ(vyr::core::wstr(inst_->current_user), u"EDITOR1");
  EXPECT_EQ(vyr::core::wstr(inst_->login_user), u"EDITOR1");
  // Not the "vyr" of the connection text: the instance keeps another name for the database than
  // the default it connected with.
  EXPECT_EQ(vyr::core::wstr(inst_->database), u"GISDB");
  EXPECT_EQ(inst_->dbms_major, 10);
  EXPECT_EQ(inst_->has_system_tables, 1);
  // Two separate connections, so work on the autonomous one can commit without ending the
  // primary's transaction.
  EXPECT_NE(inst_->primary, inst_->autonomous);
  // Close commits each connection, the primary first, and ends both.
  const std::string primary = std::to_string(odbc().last_connection() - 1);
  const std::string autonomous = std::to_string(odbc().last_connection());
  // Closed here and not in TearDown, because the commits and disconnects are checked right after.
  DB_instance_close(inst_);
  inst_ = nullptr;
  EXPECT_EQ(odbc().transactions(), "commit " + primary + ";commit " + autonomous + ";");
  EXPECT_EQ(odbc().counts().disconnects, 2);
}

// The user is recognised in either spelling. The reset in the loop leaves just the current open in
// statements(), so the search can't hit the run before.
TEST_F(Db2Open, TheSpatialExtendersUserRunsNoFunctionPath) {
  for (const char16_t* user : {u"db2gse", u"DB2GSE"}) {
    odbc().reset();
    db2test::script_open(odbc(), "DB2GSE", false);
    ASSERT_EQ(open(u"GISDB", user, u"pw"), 0);
    EXPECT_EQ(odbc().statements().find("FUNCTION PATH"), std::string::npos);
    DB_instance_close(inst_);
    inst_ = nullptr;
  }
}

TEST_F(Db2Open, InsideTheServerOnlyTheAdminDatabaseOpens) {
  DB_INSTANCE_HOOKS hooks{};
  // The variable merely supplies a non-null address for the hook; its value plays no part in the
  // test.
  int context = 0;
  hooks.server_context = &context;
  hooks.default_database = u"GISDB";
  // The second entry is a complete connection text: the database inside it is held against the
  // allowed one as well, so a full text is no way round the rule.
  for (const char16_t* other : {u"OTHERDB", u"DRIVER={X};DATABASE=OTHERDB"}) {
    EXPECT_EQ(open(other, u"editor1", u"pw", &hooks), QO_INVALID_DATABASE) << vyr::core::utf16_to_utf8(other);
    EXPECT_EQ(odbc().counts().driver_connects, 0) << "refused before any connect";
    // The refused open still left an instance behind, which has to be closed before the next one
    // is stored in inst_.
    DB_instance_close(inst_);
    inst_ = nullptr;
  }
  db2test::script_open(odbc(), "EDITOR1");
  // This text names no database of its own; the open falls back to the hook's default, GISDB,
  // which is the one allowed here.
  ASSERT_EQ(open(u"null=database", u"editor1", u"pw", &hooks), 0);
  EXPECT_NE(odbc().last_connect_string().find("DATABASE={GISDB}"), std::string::npos);
}

TEST_F(Db2Open, ADataSourceTheEngineCannotUseIsRefused) {
  const struct {
    int info;
    const char* value;
  } cases[] = {{SQL_CURSOR_COMMIT_BEHAVIOR, "1"}, {SQL_CURSOR_COMMIT_BEHAVIOR, "0"}, {SQL_IDENTIFIER_CASE, "4"},
               {SQL_IDENTIFIER_CASE, "3"}};
  // One property is wrong per case, so each value is refused on its own account. The reset removes
  // the value scripted by the case before.
  for (const auto& c : cases) {
    odbc().reset();
    odbc().info(c.info, c.value);
    EXPECT_EQ(open(u"GISDB", u"editor1", u"pw"), QO_DATASOURCE_UNUSABLE) << c.info << " " << c.value;
    EXPECT_EQ(odbc().statements(), "") << "no statement on a data source refused";
    DB_instance_close(inst_);
    inst_ = nullptr;
  }
}

TEST_F(Db2Open, RefusedCredentialsAreUserErrors) {
  odbc().connect_fails("08001", -30082, "SQL30082N  Security processing failed");
  EXPECT_EQ(open(u"GISDB", u"editor1", u"wrong"), QO_INVALID_USER);
  DB_XERR x{};
  // The failed open's instance still holds the error, so the native code can be read from it
  // before TearDown closes it.
  DB_instance_get_xerr(&x, inst_);
  EXPECT_EQ(x.dbms_code, -30082);
  EXPECT_EQ(vyr::core::utf16_to_utf8(x.message).find("wrong"), std::string::npos);
}

TEST_F(Db2Open, WithoutTheEngineTablesTheUsersSchemaIsTheAdminSchema) {
  db2test::script_open(odbc(), "EDITOR1");
  // "42S02" on the probe counts as an answer, not as an error: the open succeeds and records that
  // the engine's tables are absent. The admin schema then falls to the connected user, EDITOR1.
  odbc().fail_prepare("42S02", -204, "SQL0204N  \"VYR.LAYERS\" is an undefined name.");
  ASSERT_EQ(open(u"GISDB", u"editor1", u"pw"), 0);
  EXPECT_EQ(inst_->has_system_tables, 0);
  EXPECT_EQ(vyr::core::wstr(inst_->admin_schema), u"EDITOR1");
}

TEST_F(Db2Open, AProbeFailingOtherwiseFailsTheOpen) {
  db2test::script_open(odbc(), "EDITOR1");
  odbc().fail_prepare("08S01", -30081, "SQL30081N  A communication error has been detected.");
  // A state other than a missing table ends the open. The lost connection shows up as
  // QO_DB_IO_ERROR, as it does in the code for a failed prepare.
  EXPECT_EQ(open(u"GISDB", u"editor1", u"pw"), QO_DB_IO_ERROR);
}

TEST_F(Db2Open, AFailedCommitAtDisconnectIsUndoneAndBothConnectionsStillEnd) {
  db2test::script_open(odbc(), "EDITOR1");
  ASSERT_EQ(open(u"GISDB", u"editor1", u"pw"), 0);
  const std::string primary = std::to_string(odbc().last_connection() - 1);
  const std::string autonomous = std::to_string(odbc().last_connection());
  // One commit fails, the primary's. The log then shows a rollback in its place, while the
  // autonomous connection commits as usual; the error is answered only after both have been ended.
  odbc().end_tran_fails_next(1, "40001", -911, "SQL0911N  deadlock");
  EXPECT_EQ(vyr::db2::db_disconnect(inst_), QO_DB_IO_ERROR);
  EXPECT_EQ(odbc().transactions(), "rollback " + primary + ";commit " + autonomous + ";");
  EXPECT_EQ(odbc().counts().disconnects, 2);
  // The handles must be null afterwards, because TearDown still closes this instance and would
  // otherwise end the same connections again.
  EXPECT_EQ(inst_->primary, nullptr);
  EXPECT_EQ(inst_->autonomous, nullptr);
  EXPECT_EQ(inst_->environment, nullptr);
}

}  // namespace
