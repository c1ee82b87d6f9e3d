// The connection's own session over the scripted client: the password argument's
// conventions, the session begin with its password change and expiry warning, AS SYSDBA
// only for the administration entry points, and the one copy of the password, wiped at
// disconnect and never logged.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "session/ora_connect.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/scripted.h"
// The grammar check of every statement the program sends.
#include "../statement/ora_test_instance.h"

namespace {

using namespace vyr::ora;
using vyr::oci::ScriptedOci;

// Narrows UTF-16 results so they compare with, and print as, plain literals.
std::string n(const std::u16string& s) { return vyr::core::narrow(s); }

// Each row goes once through db_parse_connect_text. A null expected string means that field is not
// compared for the row, while the return code and sysdba are checked for every row.
TEST(OraConnectTextTest, ThePasswordArgumentsConventions) {
  // The two sides of the length limit: 159 characters are accepted and 160 refused, whether the
  // connect string follows the "@" or comes in the local argument.
  const std::u16string cs159(159, u'S'), cs160(160, u'S');
  struct Case {
    std::u16string text;
    bool admin;
    // Supplies the connect string when the text has no "@". Its case is kept ("localdb" stays
    // "localdb"), whereas a name after the "@" is upper-cased ("svc" becomes "SVC").
    const char16_t* local;
    int rc;
    const char* password;
    const char* new_password;
    const char* connect;
    bool sysdba;
  } cases[] = {
      {u"pw@svc", false, nullptr, 0, "pw", "", "SVC", false},
      {u"pw", false, nullptr, 0, "pw", "", "", false},
      {u"pw", false, u"localdb", 0, "pw", "", "localdb", false},
      {u"pw@vyr:oracle11g:orcl", false, nullptr, 0, "pw", "", "ORCL", false},
      {u"pw@x:VYR:Oracle10g:orcl", false, nullptr, 0, "pw", "", "ORCL", false},
      {u"pw@host,orcl", false, nullptr, 0, "pw", "", "ORCL", false},
      {u"old^ ^new@svc", false, nullptr, 0, "old", "new", "SVC", false},
      {u"old^ ^new", false, nullptr, 0, "old", "new", "", false},
      // AS SYSDBA: in the connect string, in the password, without an "@"; only the
      // administration entry points may use it.
      {u"pw@orcl as sysdba", true, nullptr, 0, "pw", "", "ORCL", true},
      {u"pw as sysdba@orcl", true, nullptr, 0, "pw", "", "ORCL", true},
      {u"pw as sysdba", true, nullptr, 0, "pw", "", "", true},
      {u"pw@orcl as sysdba", false, nullptr, QO_INVALID_USER, nullptr, nullptr, nullptr, true},
      {u"pw as sysdba", false, nullptr, QO_INVALID_USER, nullptr, nullptr, nullptr, true},
      {u"pw@" + cs159, false, nullptr, 0, "pw", "", nullptr, false},
      {u"pw@" + cs160, false, nullptr, QO_CONNECT_STRING_TOO_LONG, nullptr, nullptr, nullptr, false},
      {u"pw", false, cs160.c_str(), QO_CONNECT_STRING_TOO_LONG, nullptr, nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(n(c.text) + (c.admin ? " (admin)" : ""));
    ConnectText out;
    EXPECT_EQ(db_parse_connect_text(c.text, c.admin, c.local, &out), c.rc);
    // Compared on refused rows too: "pw as sysdba" without admin answers QO_INVALID_USER and still
    // reports sysdba as true.
    EXPECT_EQ(out.sysdba, c.sysdba);
    if (c.password) {
      EXPECT_EQ(n(out.password), c.password);
    }
    if (c.new_password) {
      EXPECT_EQ(n(out.new_password), c.new_password);
    }
    if (c.connect) {
      EXPECT_EQ(n(out.connect_string), c.connect);
    }
  }
  // The 159-character row leaves its connect string uncompared in the table, so the length is
  // checked here: all 159 characters must survive.
  ConnectText long_one;
  ASSERT_EQ(db_parse_connect_text(u"pw@" + cs159, false, nullptr, &long_one), 0);
  EXPECT_EQ(long_one.connect_string.size(), 159u);
}

class OraConnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script.discard();
    // The process id and test name keep the logs of parallel runs apart.
    log_path = ::testing::TempDir() + "ora_connect_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
    // The log is opened for appending, so lines left from an earlier file of the same name would
    // otherwise be found by the searches in log_text.
    std::remove(log_path.c_str());
    ASSERT_EQ(MUB_errlog_open_path(log_path.c_str(), "a+", &inst.common.log), 0);
  }
  // The disconnect comes first because a live connection still holds handles, which the count
  // below would report. It also runs after tests that have already disconnected, so a second
  // db_disconnect must do no harm.
  void TearDown() override {
    db_disconnect(&inst);
    MUB_errlog_close(inst.common.log);
    std::remove(log_path.c_str());
    EXPECT_EQ(script.counts().handles, 0) << "handles left";
    script.reset();
  }
  // Reads through a second stream while the instance still has the log open, so it sees what has
  // reached the file by then.
  std::string log_text() {
    std::ifstream in(log_path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  ScriptedOci script;
  DB_INSTANCE inst;
  DB_OCI_ERROR err{};
  std::string log_path;
};

TEST_F(OraConnectTest, TheOwnSessionBeginsWithTheUserAndKeepsOneCopyOfThePassword) {
  ASSERT_EQ(db_connect(&err, &inst, u"vyr", u"s3cret@orcl", false), 0);
  EXPECT_EQ(script.last_user(), "vyr");
  EXPECT_EQ(script.last_password(), "s3cret");
  EXPECT_EQ(script.last_dblink(), "ORCL");
  EXPECT_EQ(script.last_credentials(), OCI_CRED_RDBMS);
  EXPECT_EQ(script.last_mode(), OCI_DEFAULT);
  EXPECT_EQ(n(inst.own.password), "s3cret");
  EXPECT_EQ(n(inst.own.connect_string), "ORCL");
  // Disconnecting here rather than in TearDown lets the test see the wiped password and the
  // counts, and makes the log search cover the disconnect as well.
  db_disconnect(&inst);
  EXPECT_TRUE(inst.own.password.empty());
  EXPECT_EQ(script.counts().session_ends, 1);
  EXPECT_EQ(script.counts().detaches, 1);
  EXPECT_EQ(log_text().find("s3cret"), std::string::npos);
}

// Operating-system authentication only for a client-side open that names no user (or
// "/"); a server process always logs in with its user and password.
TEST_F(OraConnectTest, TheCredentialKindFollowsTheUserAndTheKindOfOpen) {
  struct Case {
    int32_t server_process;
    const char16_t* user;
    unsigned credentials;
  } cases[] = {{0, u"/", OCI_CRED_EXT}, {0, u"", OCI_CRED_EXT}, {0, u"scott", OCI_CRED_RDBMS},
               {1, u"/", OCI_CRED_RDBMS}, {1, u"", OCI_CRED_RDBMS}, {1, u"scott", OCI_CRED_RDBMS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(n(c.user) + (c.server_process ? " (server process)" : ""));
    // Set before the connect, because the credential kind is chosen while connecting.
    inst.server_process = c.server_process;
    ASSERT_EQ(db_connect(&err, &inst, c.user, u"pw@orcl", false), 0);
    EXPECT_EQ(script.last_credentials(), c.credentials);
    EXPECT_EQ(inst.own.credentials, c.credentials);
    db_disconnect(&inst);
  }
}

// An attach the listener refuses answers Oracle's code and text, without its line feed.
TEST_F(OraConnectTest, AFailedAttachAnswersOraclesError) {
  script.attach_fails_next(1, 12154, "TNS:could not resolve the connect identifier specified");
  EXPECT_EQ(db_connect(&err, &inst, u"vyr", u"pw@nowhere", false), 12154);
  EXPECT_EQ(err.code, 12154);
  EXPECT_EQ(n(err.message), "ORA-12154: TNS:could not resolve the connect identifier specified");
  // Checked before TearDown disconnects, so the failed connect itself must have freed its handles.
  EXPECT_EQ(script.counts().handles, 0);
}

TEST_F(OraConnectTest, APasswordChangeBeginsWithTheNewPassword) {
  ASSERT_EQ(db_connect(&err, &inst, u"vyr", u"old^ ^new", false), 0);
  EXPECT_EQ(script.last_password(), "new");
  // The new password replaces the old one in the kept copy, so anything that logs in from that
  // copy uses the one now in force.
  EXPECT_EQ(n(inst.own.password), "new");
}

TEST_F(OraConnectTest, SysdbaOnlyForTheAdministrationEntryPoints) {
  // The same text is refused or accepted by the last argument alone. The parser's table has the
  // suffix in lower case, so its case does not matter.
  EXPECT_EQ(db_connect(&err, &inst, u"sys", u"pw@orcl AS SYSDBA", false), QO_INVALID_USER);
  EXPECT_EQ(script.counts().attaches, 0);  // refused before anything reaches the server
  ASSERT_EQ(db_connect(&err, &inst, u"sys", u"pw@orcl AS SYSDBA", true), 0);
  EXPECT_EQ(script.last_mode(), OCI_SYSDBA);
}

TEST_F(OraConnectTest, RefusalsAndTheExpiryWarning) {
  struct Case {
    int oracle;
    const char* message;
    int rc;
  } cases[] = {{1017, "invalid username/password; logon denied", 1017},
               {28001, "the password has expired", 28001},
               {1033, "ORACLE initialization or shutdown in progress", 1033}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oracle);
    // Fails one session begin only, so each case needs its own.
    script.session_fails_next(1, c.oracle, c.message);
    EXPECT_EQ(db_connect(&err, &inst, u"vyr", u"wrong-pw@orcl", false), c.rc);
    EXPECT_EQ(err.code, c.oracle);
    EXPECT_EQ(inst.connected, 0);
    EXPECT_EQ(script.counts().handles, 0);  // a failed connect frees what it made
  }
  script.session_warns_next(28002, "the password will expire within 7 days");
  // A non-zero answer that is not a failure: 28002 comes back with the session connected. Callers
  // must not treat every non-zero code as a refusal.
  EXPECT_EQ(db_connect(&err, &inst, u"vyr", u"pw@orcl", false), 28002);
  // The 7 is taken from the warning's text, "within 7 days".
  EXPECT_EQ(inst.password_days, 7);
  EXPECT_EQ(inst.connected, 1);
  EXPECT_EQ(log_text().find("wrong-pw"), std::string::npos);
}

TEST_F(OraConnectTest, AnUnreachableServiceIsItsOracleCode) {
  script.attach_fails_next(1, 12514, "TNS:listener does not currently know of service requested");
  EXPECT_EQ(db_connect(&err, &inst, u"vyr", u"pw@nowhere", false), 12514);
  // The attach comes before the session begin, so a refused attach leaves no session counted.
  EXPECT_EQ(script.counts().sessions, 0);
}

TEST_F(OraConnectTest, AnEmptyOrSlashUserUsesExternalCredentials) {
  ASSERT_EQ(db_connect(&err, &inst, u"/", u"", true), 0);
  EXPECT_EQ(script.last_credentials(), OCI_CRED_EXT);
  EXPECT_TRUE(inst.own.password.empty());
}

// The open's connect: its answers, and the tries while the database starts.
TEST_F(OraConnectTest, TheOpensConnectAnswers) {
  // No wait between tries, so the cases with 25 tries finish at once.
  inst.connect_retry_ms = 0;
  struct Case {
    int oracle, tries_failing, rc, dbms;
  } cases[] = {{1017, 1, QO_INVALID_USER, 1017},        {1005, 1, QO_INVALID_USER, 1005},
               {1089, 1, QO_DB_CONNECTION_LOST, 1089},  {12514, 1, QO_DB_CONNECTION_LOST, 12514},
               {28001, 1, QO_PASSWORD_EXPIRED, 28001},   {1034, 25, QO_DB_IO_ERROR, 1034},
               {1033, 25, QO_DB_IO_ERROR, 1033},         {1033, 24, 0, 0},
               {942, 1, QO_DB_IO_ERROR, 942}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.oracle) + " x" + std::to_string(c.tries_failing));
    // The 1033 case with 24 failures ends connected, and the checks below expect the error and the
    // counts of one case alone.
    db_disconnect(&inst);
    vyr_xerr_clear(&inst.common.xerr);
    script.discard();
    // 12514 is the listener's refusal, so it is scripted at the attach; the other codes come from
    // the session begin.
    if (c.oracle == 12514) {
      script.attach_fails_next(c.tries_failing, c.oracle, "scripted");
    } else {
      script.session_fails_next(c.tries_failing, c.oracle, "scripted");
    }
    EXPECT_EQ(db_open_connect(&inst, u"vyr", u"pw@orcl", false), c.rc);
    // After 24 failures and a successful 25th try this must be 0: the failed tries leave no error
    // behind.
    EXPECT_EQ(inst.common.xerr.dbms_code, c.dbms);
    if (c.rc != 0) {
      // The extended code stays QO_DB_IO_ERROR even where the answer is more specific: 1017
      // returns QO_INVALID_USER.
      EXPECT_EQ(inst.common.xerr.code, QO_DB_IO_ERROR);
    }
    // Only 1033 and 1034 are tried again, up to 25 tries in all. With 24 failures, min(25, 25)
    // gives 25 and the last connects; with 25, min(26, 25) gives 25 and the open fails.
    const int tries = c.oracle == 1033 || c.oracle == 1034 ? std::min(c.tries_failing + 1, 25) : 1;
    // A refused attach is not in the count, so the 12514 case adds its single try.
    EXPECT_EQ(script.counts().attaches + (c.oracle == 12514 ? 1 : 0), tries);
  }
  EXPECT_NE(log_text().find("DB_open_instance()::db_connect (OCI8) error: 1034"), std::string::npos);
  // A connect string too long leaves no extended error.
  db_disconnect(&inst);
  // Cleared first, so the zero code below shows that this refusal set nothing.
  vyr_xerr_clear(&inst.common.xerr);
  EXPECT_EQ(db_open_connect(&inst, u"vyr", (u"pw@" + std::u16string(160, u'S')).c_str(), false),
            QO_CONNECT_STRING_TOO_LONG);
  EXPECT_EQ(inst.common.xerr.code, 0);
  // The expiry warning connects.
  script.session_warns_next(28002, "the password will expire within 7 days");
  // The warning passes through as 28002, unlike 28001, which the open turns into
  // QO_PASSWORD_EXPIRED.
  EXPECT_EQ(db_open_connect(&inst, u"vyr", u"pw@orcl", false), 28002);
  EXPECT_EQ(inst.password_days, 7);
  // Looks for the start of the raw argument, over all the opens above, refused ones included.
  EXPECT_EQ(log_text().find("pw@"), std::string::npos);
}

}  // namespace
