// Proxy sessions over the scripted client: the switch and its re-use of a session, the
// restore, refusals, the transaction state of each session and a failed proxy commit.
#include <gtest/gtest.h>

#include <string>

#include "session/ora_connect.h"
#include "session/ora_proxy.h"
#include "transactions/ora_trans.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/scripted.h"
// The grammar check of every statement the program sends.
#include "../statement/ora_test_instance.h"

namespace {

using namespace vyr::ora;
using vyr::oci::ScriptedOci;

class OraProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script.discard();
    DB_OCI_ERROR err{};
    ASSERT_EQ(db_connect(&err, &inst, u"vyr", u"pw@orcl", false), 0);
    own = script.last_session();
  }
  void TearDown() override {
    db_disconnect(&inst);
    EXPECT_EQ(script.counts().handles, 0) << "handles left";
    script.reset();
  }
  // The user the session in effect reads.
  void user_is(const char* user) {
    script.expect("SELECT USER FROM DUAL");
    script.row({user});
  }
  ScriptedOci script;
  DB_INSTANCE inst;
  int own = 0;
};

TEST_F(OraProxyTest, ASwitchBeginsAProxySessionThroughTheOwnAndARestoreReturns) {
  user_is("ED1");
  ASSERT_EQ(DB_connection_switch_to_proxy_session(&inst, u"ed1", u"", 0, nullptr, nullptr), 0);
  EXPECT_EQ(script.session(),
            "session=" + std::to_string(own + 1) + ";user=ED1;schema=ED1;proxy=VYR;transaction=none");
  EXPECT_EQ(script.last_credentials(), OCI_CRED_PROXY);
  EXPECT_EQ(script.last_client_identifier(), "HulvoProxy");
  EXPECT_EQ(vyr::core::narrow(inst.current_user), "ED1");
  EXPECT_GT(inst.current_proxy_id, 0);
  user_is("VYR");
  ASSERT_EQ(DB_connection_restore_primary_session(&inst), 0);
  EXPECT_EQ(inst.current_proxy_id, -1);
  EXPECT_EQ(vyr::core::narrow(inst.current_user), "VYR");
  // The same user again: the session kept, none begun.
  user_is("ED1");
  ASSERT_EQ(DB_connection_switch_to_proxy_session(&inst, u"ED1", nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(script.counts().sessions, 2);
}

TEST_F(OraProxyTest, RolesInTheSameOrderReuseTheSessionAnotherOrderBeginsOne) {
  VYRWCHAR r1[] = u"EDITOR", r2[] = u"viewer", r1b[] = u"editor", r2b[] = u"VIEWER";
  VYRWCHAR* first[] = {r1, r2};
  VYRWCHAR* same[] = {r1b, r2b};
  VYRWCHAR* swapped[] = {r2, r1};
  for (int i = 0; i < 3; ++i) user_is("ED1");
  ASSERT_EQ(DB_connection_switch_to_proxy_session(&inst, u"ed1", u"", 2, first, nullptr), 0);
  ASSERT_EQ(DB_connection_switch_to_proxy_session(&inst, u"ed1", u"", 2, same, nullptr), 0);
  EXPECT_EQ(script.counts().sessions, 2);
  ASSERT_EQ(DB_connection_switch_to_proxy_session(&inst, u"ed1", u"", 2, swapped, nullptr), 0);
  EXPECT_EQ(script.counts().sessions, 3);
}

TEST_F(OraProxyTest, RefusedSwitchesAnswerTheirCodes) {
  struct Case {
    int oracle;
    int rc;
  } cases[] = {{28150, QO_PROXY_AUTHENTICATION_FAILED}, {28183, QO_PROXY_AUTHENTICATION_FAILED},
               {1017, QO_INVALID_USER},                 {28151, QO_DB_IO_ERROR},
               {3113, QO_DB_IO_ERROR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oracle);
    script.session_fails_next(1, c.oracle, "scripted refusal");
    EXPECT_EQ(DB_connection_switch_to_proxy_session(&inst, u"ed1", u"", 0, nullptr, nullptr), c.rc);
    EXPECT_EQ(inst.common.xerr.dbms_code, c.oracle);
    EXPECT_EQ(inst.current_proxy_id, -1);
    EXPECT_TRUE(inst.proxies.empty());
  }
  // A domain user is quoted; one too long to quote is refused as a user.
  user_is("DOMAIN\\ED1");
  ASSERT_EQ(DB_connection_switch_to_proxy_session(&inst, u"DOMAIN\\ed1", u"", 0, nullptr, nullptr), 0);
  EXPECT_EQ(vyr::core::narrow(inst.proxies.back()->user), "\"DOMAIN\\ed1\"");
  EXPECT_EQ(script.last_user(), "\"DOMAIN\\ed1\"");
  const std::u16string long_name = u"DOMAIN\\" + std::u16string(23, u'e');  // 30 characters
  EXPECT_EQ(DB_connection_switch_to_proxy_session(&inst, long_name.c_str(), u"", 0, nullptr, nullptr),
            QO_INVALID_USER);
}

TEST_F(OraProxyTest, EachSessionKeepsItsOwnTransactionAndAFailedProxyCommitIsMinus51) {
  user_is("ED1");
  ASSERT_EQ(DB_connection_switch_to_proxy_session(&inst, u"ed1", u"", 0, nullptr, nullptr), 0);
  ASSERT_EQ(DB_trans_user_start(&inst), 0);
  EXPECT_EQ(db_trans_in_user_trans(&inst), 1);
  user_is("VYR");
  ASSERT_EQ(DB_connection_restore_primary_session(&inst), 0);
  EXPECT_EQ(db_trans_in_user_trans(&inst), 0);
  user_is("ED1");
  ASSERT_EQ(DB_connection_switch_to_proxy_session(&inst, u"ed1", u"", 0, nullptr, nullptr), 0);
  EXPECT_EQ(db_trans_in_user_trans(&inst), 1);
  // Inside its user transaction an internal commit does nothing; the user's commit fails.
  EXPECT_EQ(DB_trans_updt_commit(&inst), 0);
  script.end_fails_next(1, 2091, "transaction rolled back");
  EXPECT_EQ(DB_trans_user_commit(&inst), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 2091);
  script.end_fails_next(1, 3113, "end-of-file on communication channel");
  EXPECT_EQ(DB_trans_updt_rollback(&inst), QO_DB_IO_ERROR);
  const std::string proxy = std::to_string(own + 1);
  EXPECT_EQ(script.transactions(), "commit " + proxy + ";");
}

// The dispatcher by code on the proxy session of a connection id: each step's answer, its
// out value and the end the DBMS saw.
TEST_F(OraProxyTest, TheProxyDispatcherActsOnTheSessionOfItsId) {
  user_is("ED1");
  ASSERT_EQ(DB_connection_switch_to_proxy_session(&inst, u"ed1", u"", 0, nullptr, nullptr), 0);
  const int32_t id = inst.current_proxy_id;
  ASSERT_GT(id, 0);
  const std::string proxy = std::to_string(own + 1);
  struct Step {
    int32_t code;
    int32_t value;
    int rc;
    int32_t out;     // -9: no out value
    bool commits;
  } steps[] = {
      {kTransSetAutocommit, 2, 0, -9, false}, {kTransGetAutocommit, 0, 0, 2, false},
      {kTransUserStart, 0, 0, -9, true},      {kTransInUserTransaction, 0, 0, 1, false},
      {kTransUpdateCommit, 0, 0, -9, false},  {kTransAutocommitControl, 0, 0, -9, false},
      {kTransAutocommitControl, 0, 0, -9, true}, {kTransAutocommitDue, 0, 0, 0, false},
      {kTransAutocommitDue, 0, 0, 1, false},  {kTransAutocommitControl2, 0, 0, -9, true},
      {kTransUserCommit, 0, 0, -9, true},     {kTransInUserTransaction, 0, 0, 0, false},
      {kTransDefCommit, 0, 0, -9, true},      {kTransCommit, 0, 0, -9, true},
      {kTransNothing, 0, 0, -9, false},
      // A hold makes the session's steps commit as inside a user transaction; its end
      // gives the flag back.
      {kTransHoldCommits, 1, 0, 0, false},    {kTransInUserTransaction, 0, 0, 1, false},
      {kTransDefCommit, 0, 0, -9, false},     {kTransHoldCommits, 0, 0, 1, false},
      {kTransInUserTransaction, 0, 0, 0, false}, {20, 0, 0, -9, false},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.code);
    script.discard();
    int32_t out = -9;
    EXPECT_EQ(db_proxy_trans_op(&inst, id, st.code, st.value, &out), st.rc);
    EXPECT_EQ(out, st.out);
    EXPECT_EQ(script.transactions(), st.commits ? "commit " + proxy + ";" : "");
  }
  // The own session's state is its own; an id no session has does nothing.
  EXPECT_EQ(inst.own_trans.autocommit, 0);
  script.discard();
  EXPECT_EQ(db_proxy_trans_op(&inst, id + 100, kTransCommit, 0, nullptr), 0);
  EXPECT_EQ(script.transactions(), "");
  // A failed end is -51 for every code that ends a transaction, never 0.
  for (int32_t code : {kTransUpdateCommit, kTransUpdateRollback, kTransUserCommit, kTransUserRollback, kTransCommit}) {
    SCOPED_TRACE(code);
    script.end_fails_next(1, 2091, "transaction rolled back");
    EXPECT_EQ(db_proxy_trans_op(&inst, id, code, 0, nullptr), QO_DB_IO_ERROR);
    EXPECT_EQ(inst.common.xerr.dbms_code, 2091);
  }
}

TEST_F(OraProxyTest, ARestoreWithoutAProxyIsHarmless) {
  user_is("VYR");
  EXPECT_EQ(DB_connection_restore_primary_session(&inst), 0);
  EXPECT_EQ(inst.current_proxy_id, -1);
}

}  // namespace
