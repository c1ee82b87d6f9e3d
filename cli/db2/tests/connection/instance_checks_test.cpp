// The instance's own answers after an open: the DBA password, the admin, the DBMS's
// clock read once per connection, the properties and the revision texts.
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_grammar_check.h"
#include "db2_scripted.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// Holds one instance per test. A test that closes it early must set inst_ to null, or TearDown
// would close it a second time.
class Db2InstanceChecks : public ::testing::Test {
 protected:
  // The scripted driver is shared by the tests, so the reset drops what an earlier test scripted
  // and recorded. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(scripted_db2().ok()) << scripted_db2().why();
    scripted_db2().reset();
  }
  // The close comes first so that the statements it may run are recorded before the grammar check
  // and the fault check look at the driver.
  void TearDown() override {
    if (inst_) DB_instance_close(inst_);
    std::string why;
    EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts(scripted_db2().statements(), &why)) << why;
    EXPECT_EQ(scripted_db2().faults(), "");
  }
  DB_INSTANCE* inst_ = nullptr;
};

TEST_F(Db2InstanceChecks, TheDbaPasswordIsCheckedOnlyAfterAnOpenAsDba) {
  db2test::script_open(scripted_db2(), "EDITOR1");
  ASSERT_EQ(DB_instance_open(nullptr, nullptr, u"GISDB", u"editor1", u"pw", nullptr, 1, &inst_, nullptr), 0);
  // QO_FAILURE tells "no password to compare with" apart from QO_LOGIN_REFUSED, a password that
  // doesn't match. Even the password that opened this instance gets it.
  EXPECT_EQ(DB_instance_check_dba_password(inst_, u"pw"), QO_FAILURE) << "a plain open keeps no DBA password";
  DB_instance_close(inst_);
  inst_ = nullptr;

  // Starts the second open on an empty script; the first open's answers and records would
  // otherwise still be there.
  scripted_db2().reset();
  db2test::script_open(scripted_db2(), "VYR");
  ASSERT_EQ(DB_instance_open_as_dba(nullptr, nullptr, nullptr, u"pw", nullptr, &inst_, nullptr), 0);
  // The admin on the admin database.
  EXPECT_EQ(scripted_db2().last_connect_string(),
            "DRIVER={IBM DB2 ODBC DRIVER};DATABASE={DB2};UID={vyr};PWD={pw};");
  // The check ignores case: "PW" and "pw" both pass for an instance opened with "pw". Empty and
  // null are treated as wrong passwords, not as bad arguments.
  EXPECT_EQ(DB_instance_check_dba_password(inst_, u"PW"), 0);
  EXPECT_EQ(DB_instance_check_dba_password(inst_, u"pw"), 0);
  EXPECT_EQ(DB_instance_check_dba_password(inst_, u"px"), QO_LOGIN_REFUSED);
  EXPECT_EQ(DB_instance_check_dba_password(inst_, u""), QO_LOGIN_REFUSED);
  EXPECT_EQ(DB_instance_check_dba_password(inst_, nullptr), QO_LOGIN_REFUSED);
  // Nothing of the clear text is kept in the instance.
  const std::u16string kept(reinterpret_cast<const char16_t*>(&inst_->dba_password),
                            sizeof inst_->dba_password / sizeof(char16_t));
  // The member's raw bytes are viewed as UTF-16 units, so a readable upper-case copy would be
  // found wherever it lay inside the member.
  EXPECT_EQ(kept.find(u"PW"), std::u16string::npos);
}

// The diagnostic that gives QO_INVALID_USER on a plain open becomes QO_LOGIN_REFUSED on a DBA
// open, so callers can tell whose credentials were refused.
TEST_F(Db2InstanceChecks, RefusedDbaCredentialsAreTheDbas) {
  scripted_db2().connect_fails("08001", -30082, "SQL30082N  Security processing failed");
  EXPECT_EQ(DB_instance_open_as_dba(nullptr, nullptr, nullptr, u"wrong", nullptr, &inst_, nullptr), QO_LOGIN_REFUSED);
}

TEST_F(Db2InstanceChecks, AdminPropertiesClockAndRevision) {
  db2test::script_open(scripted_db2(), "EDITOR1");
  ASSERT_EQ(DB_instance_open(nullptr, nullptr, u"GISDB", u"editor1", u"pw", nullptr, 1, &inst_, nullptr), 0);
  // The name is compared ignoring case and as a whole: "vyr2" merely begins with the admin's name
  // and is no admin.
  for (const char16_t* user : {u"vyr", u"VYR", u"Vyr"}) EXPECT_EQ(DB_instance_user_is_vyr_admin(inst_, user), 1);
  for (const char16_t* user : {u"", u"editor1", u"vyr2"}) EXPECT_EQ(DB_instance_user_is_vyr_admin(inst_, user), 0);
  EXPECT_EQ(DB_instance_user_is_vyr_admin(inst_, nullptr), 0);

  // Both property names write the same hook: "true" sets it to 1, then "no" under the other name
  // sets it back to 0. Names are matched ignoring case, and an unknown one such as OTHER is
  // accepted with 0 and changes nothing.
  EXPECT_EQ(DB_instance_set_property(inst_, u"qo_unicode_string_type_only", u"true"), 0);
  EXPECT_EQ(inst_->common.hooks.unicode_string_types, 1);
  EXPECT_EQ(DB_instance_set_property(inst_, u"QO_GENERIC_DDL_STRING_TYPE", u"no"), 0);
  EXPECT_EQ(inst_->common.hooks.unicode_string_types, 0);
  EXPECT_EQ(DB_instance_set_property(inst_, u"OTHER", u"TRUE"), 0);
  EXPECT_EQ(inst_->common.hooks.unicode_string_types, 0);

  // One clock query a connection; the second answer is the local clock and that offset.
  std::tm later{};
  const std::time_t now = std::time(nullptr);
  localtime_r(&now, &later);
  later.tm_hour += 1;
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &later);
  // Scripted for one execution although the time is asked twice below; the second answer has to
  // come without the DBMS.
  scripted_db2().expect("SELECT CURRENT TIMESTAMP FROM SYSIBM.SYSDUMMY1");
  scripted_db2().column("1", SQL_TYPE_TIMESTAMP, 26, 6, false);
  scripted_db2().row({stamp});
  int64_t first = 0, second = 0;
  ASSERT_EQ(DB_dbms_current_time(inst_, &first), 0);
  ASSERT_EQ(DB_dbms_current_time(inst_, &second), 0);
  // Five seconds of tolerance on both checks, since real time passes between the calls.
  EXPECT_NEAR(double(first - int64_t(now)), 3600.0, 5.0);
  // Close to the first answer, not to the local clock: without the kept offset the two would lie
  // about 3600 seconds apart.
  EXPECT_NEAR(double(second - first), 0.0, 5.0);

  char suffix[64] = {}, date[64] = {}, build[64] = {}, release[64] = {};
  // Takes no instance, so the revision texts don't depend on a connection.
  ASSERT_EQ(DB_dbms_get_rev(suffix, date, build, release), 0);
  EXPECT_STREQ(suffix, " for DB2");
  EXPECT_STREQ(build, "Build 2520");
}

}  // namespace

namespace {

TEST_F(Db2InstanceChecks, AConnectionHandedBackCommitsAndIsTakenOverWithAFreshDescribeCache) {
  db2test::script_open(scripted_db2(), "EDITOR1");
  ASSERT_EQ(DB_instance_open(nullptr, nullptr, u"GISDB", u"editor1", u"pw", nullptr, 1, &inst_, nullptr), 0);
  // An open connects the primary first and the autonomous second, so the primary has the number
  // before the last.
  const int primary = scripted_db2().last_connection() - 1;
  ASSERT_NE(inst_->common.desc_cache.data, nullptr);
  // The log of transactions keeps growing; from this mark on it holds what the release adds. That
  // must be the primary's commit alone.
  const size_t mark = scripted_db2().transactions().size();
  EXPECT_EQ(DB_connection_release(inst_), 0);
  EXPECT_EQ(scripted_db2().transactions().substr(mark), "commit " + std::to_string(primary) + ";");
  // The describe cache ends with the hand-back, so its data is null until the connection is
  // acquired again. The new cache must point back at this instance.
  EXPECT_EQ(inst_->common.desc_cache.data, nullptr);
  EXPECT_EQ(DB_connection_acquire(inst_), 0);
  EXPECT_NE(inst_->common.desc_cache.data, nullptr);
  EXPECT_EQ(inst_->common.desc_cache.instance, inst_);
  EXPECT_EQ(DB_connection_release(nullptr), QO_INVALID_POINTER);
  EXPECT_EQ(DB_connection_acquire(nullptr), QO_INVALID_POINTER);
}

// State "40003" is one of the lost-connection states in the maps, yet the hand-back answers the
// general error.
TEST_F(Db2InstanceChecks, AFailedCommitAtHandBackAnswersDbIoError) {
  db2test::script_open(scripted_db2(), "EDITOR1");
  ASSERT_EQ(DB_instance_open(nullptr, nullptr, u"GISDB", u"editor1", u"pw", nullptr, 1, &inst_, nullptr), 0);
  scripted_db2().fail_end_tran("40003", -30081, "communication error");
  EXPECT_EQ(DB_connection_release(inst_), QO_DB_IO_ERROR);
}

TEST_F(Db2InstanceChecks, TheCurrentUserIsTheSessionsUser) {
  db2test::script_open(scripted_db2(), "EDITOR1");
  ASSERT_EQ(DB_instance_open(nullptr, nullptr, u"GISDB", u"editor1", u"pw", nullptr, 1, &inst_, nullptr), 0);
  // The call gets no length, so the buffer must have room for kUserLen units.
  VYRWCHAR user[vyr::db2::kUserLen] = {};
  ASSERT_EQ(DB_instance_get_current_user(inst_, user), 0);
  // The open was asked for "editor1"; the answer is the name in the session's spelling.
  EXPECT_EQ(vyr::core::wstr(user), u"EDITOR1");
  EXPECT_EQ(DB_instance_get_current_user(inst_, nullptr), QO_INVALID_POINTER);
}

// The credentials reach the driver's connect only: neither the log nor any statement or
// bound value the driver saw holds the password or the connection text, on an open that
// succeeds and on one the DBMS refuses.
TEST_F(Db2InstanceChecks, CredentialsNeverReachTheLogOrTheDriversStatements) {
  // mkdtemp overwrites the X's in place, so the template must be a writable array, and the
  // returned pointer refers to that same array.
  char tmpl[] = "/tmp/vyrdb2_log_XXXXXX";
  const char* dir = mkdtemp(tmpl);
  ASSERT_NE(dir, nullptr);
  const std::string path = std::string(dir) + "/vyr_db2.log";
  VYR_ERRLOG* log = nullptr;
  ASSERT_EQ(MUB_errlog_open_path(path.c_str(), "a+", &log), 0);
  const char16_t* kPassword = u"S3cret-Pw";
  db2test::script_open(scripted_db2(), "EDITOR1");
  ASSERT_EQ(DB_instance_open(nullptr, nullptr, u"GISDB", u"login_editor", kPassword, nullptr, 1, &inst_, log), 0);
  // Shows that the password really travelled. Without this the searches below would also pass if
  // nothing had been sent.
  EXPECT_NE(scripted_db2().last_password().find("S3cret-Pw"), std::string::npos) << "the driver got it";
  DB_instance_close(inst_);
  inst_ = nullptr;
  scripted_db2().connect_fails("08001", -30082, "USERNAME AND/OR PASSWORD INVALID");
  // A pointer of its own, so inst_ stays null for TearDown. A refused open can still hand back an
  // instance, which is closed before the log it was given.
  DB_INSTANCE* refused = nullptr;
  EXPECT_NE(DB_instance_open(nullptr, nullptr, u"GISDB", u"login_editor", kPassword, nullptr, 1, &refused, log), 0);
  if (refused) DB_instance_close(refused);
  // Closed before reading, so that buffered lines are in the file.
  MUB_errlog_close(log);
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  // An empty log would make the searches below pass without proving anything.
  EXPECT_FALSE(text.empty()) << "the open logs";
  const std::string traces[] = {text, scripted_db2().statements(), scripted_db2().seen_statements(),
                                scripted_db2().params_log()};
  for (const std::string& t : traces) {
    EXPECT_EQ(t.find("S3cret-Pw"), std::string::npos) << t;
    EXPECT_EQ(t.find("login_editor"), std::string::npos) << t;
    // The two keywords would reveal a logged connection text even if the values in it had been
    // masked.
    EXPECT_EQ(t.find("PWD="), std::string::npos) << t;
    EXPECT_EQ(t.find("UID="), std::string::npos) << t;
  }
  // rmdir removes empty directories only, so the log file goes first.
  std::remove(path.c_str());
  rmdir(dir);
}

}  // namespace
