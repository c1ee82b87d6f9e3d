// Ending another connection's Informix session: the privilege asked of the DBMS first,
// the session found by its process row and the session list together, and the target's
// locks and process row removed only after the DBMS ended it.
#include <string>

#include <gtest/gtest.h>

#include "store_fixture.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

constexpr const char* kPrivilegeProbe = "EXECUTE FUNCTION sysadmin:ADMIN ('onmode', 'z','-1')";
constexpr const char* kSpid = "SELECT SPID FROM VYRSCRIPT:vyr.process_information WHERE VYR_ID = ?";
constexpr const char* kSession = "SELECT sid from sysmaster:informix.syssessions where pid = ? and sid = ? ";
constexpr const char* kEnd = "EXECUTE FUNCTION sysadmin:ADMIN ('onmode', 'z','51')";

class InformixTerminate : public ifxtest::StoreTest {
 protected:
  void expect_privilege(bool granted = true) {
    expect_on(kPrivilegeProbe, first_);
    if (!granted) odbc_.fail_prepare("42000", -387, "No connect permission.");
  }
  void expect_spid(const char* spid) {
    expect_on(kSpid, first_);
    odbc_.binds({"7"});
    odbc_.column("spid", SQL_INTEGER, 10, 0, false);
    if (spid) odbc_.row({spid});
  }
  void expect_session(const char* sid) {
    expect_on(kSession, first_);
    odbc_.binds({"4242", "51"});
    odbc_.column("sid", SQL_INTEGER, 10, 0, false);
    if (sid) odbc_.row({sid});
  }
  void expect_end(const char* answer) {
    expect_on(kEnd, secondary());
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
    if (answer) odbc_.row({answer});
  }
  std::string log_since(size_t from) { return log_text().substr(from); }
};

TEST_F(InformixTerminate, ThePrivilegeIsThePrepareOfTheAdministrationCall) {
  int32_t rights = -1;
  expect_privilege();
  EXPECT_EQ(DB_connection_user_has_terminate_priv(inst_, u"anyone", &rights), 0);
  EXPECT_EQ(rights, 2);
  expect_privilege(false);
  EXPECT_EQ(DB_connection_user_has_terminate_priv(inst_, nullptr, &rights), 0);
  EXPECT_EQ(rights, 0);
  // Any other refusal is the caller's failure, said in the log.
  expect_on(kPrivilegeProbe, first_);
  odbc_.fail_prepare("08003", -1803, "Connection does not exist.");
  EXPECT_LT(DB_connection_user_has_terminate_priv(inst_, nullptr, &rights), 0);
  EXPECT_EQ(rights, 0);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -1803);
  EXPECT_NE(log_text().find("DB_connection_user_has_terminate_priv: result("), std::string::npos);
  EXPECT_EQ(odbc_.transactions(), "");
}

TEST_F(InformixTerminate, AnEndedSessionLosesItsLocksAndProcessRow) {
  expect_privilege();
  expect_spid("51");
  expect_session("51");
  expect_end("118");
  for (const char* routine :
       {"delete_user_layer_lock", "delete_user_state_lock", "delete_user_table_lock", "delete_user_object_lock"})
    expect_call(std::string("{call vyr.") + routine + " (?)}", {"7"});
  expect_call("{call vyr.delete_pinfo (?)} ", {"7"});
  EXPECT_EQ(DB_connection_terminate_process(inst_, 7, 4242), 0);
  // The end committed on its own, then each removal.
  std::string commits;
  for (int i = 0; i < 6; ++i) commits += commit();
  EXPECT_EQ(odbc_.transactions(), commits);
}

TEST_F(InformixTerminate, NothingIsRemovedWithoutAConfirmedEnd) {
  struct Case {
    const char* what;
    bool granted;
    const char* spid;     // null: no process row
    const char* sid;      // null: the session list no longer has it
    const char* answer;   // of the administration call; null: its fetch fails
    int expected;
    const char* last;     // the last statement sent
  };
  const Case cases[] = {
      {"no privilege", false, nullptr, nullptr, nullptr, QO_NO_PERMISSIONS, kPrivilegeProbe},
      {"no process row", true, nullptr, nullptr, nullptr, QO_TYPE_MISSING, kSpid},
      {"session gone", true, "51", nullptr, nullptr, QO_NO_MORE_ROWS, kSession},
      {"session id 0", true, "0", "0", nullptr, QO_NO_MORE_ROWS, kSession},
      {"end refused", true, "51", "51", "-7", QO_DB_IO_ERROR, kEnd},
      {"end failed", true, "51", "51", nullptr, 0, kEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    odbc_.reset();
    const size_t logged = log_text().size();
    expect_privilege(c.granted);
    if (c.granted) expect_spid(c.spid);
    if (c.spid) {
      expect_on(kSession, first_);
      odbc_.binds({"4242", c.spid});
      odbc_.column("sid", SQL_INTEGER, 10, 0, false);
      if (c.sid) odbc_.row({c.sid});
    }
    if (c.sid && std::string(c.sid) != "0") {
      expect_end(c.answer);
      if (!c.answer) odbc_.fail("HY000", -1803, "Session cannot be terminated.");
    }
    const int rc = DB_connection_terminate_process(inst_, 7, 4242);
    if (c.expected) EXPECT_EQ(rc, c.expected);
    else EXPECT_LT(rc, 0);
    const std::string sent = odbc_.statements();
    EXPECT_EQ(sent.substr(sent.rfind(c.last)), std::string(c.last) + "\n");
    EXPECT_EQ(sent.find("delete_"), std::string::npos);
    // A refused end is undone; nothing else was begun.
    EXPECT_EQ(odbc_.transactions(), std::string(c.what) == "end refused" ? rollback() : "");
    if (c.last == kEnd)
      EXPECT_NE(log_since(logged).find("Terminate process with vyr_id = 7 and process = 51"), std::string::npos);
  }
}

}  // namespace
