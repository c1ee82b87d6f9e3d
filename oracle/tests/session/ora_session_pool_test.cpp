// Extra sessions of a connection for statements that run outside its main session, and
// when a statement stays where it is.
#include <string>

#include "../statement/ora_test_instance.h"
#include "session/ora_session_pool.h"
#include "statement/ora_vyr_oci.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"

namespace ora_session_pool_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;

class OraSessionPoolTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.own.user = u"vyr";
    inst.own.password = u"secret";
    inst.own.credentials = OCI_CRED_RDBMS;
    inst.own.connect_string = u"gisdb";
  }
  void TearDown() override {
    db_session_pool_end(&inst);
    OraInstanceTest::TearDown();
  }
};

TEST_F(OraSessionPoolTest, ExtraSessionsAreTheConnectionsOwnUsersAndReused) {
  const int before = script.counts().sessions;
  OraThrowingStatement first(&inst);
  db_cursor_use_own_session(first);
  EXPECT_EQ(script.counts().sessions, before + 1);
  EXPECT_EQ(script.last_user(), "vyr");
  EXPECT_EQ(script.last_password(), "secret");
  EXPECT_EQ(script.last_dblink(), "gisdb");
  EXPECT_NE(first.statement()->service, inst.own.service);
  script.expect("SELECT COUNT(*) FROM GIS.VYR_RAS_4");
  script.row({"12"});
  int32_t rows = 0;
  EXPECT_EQ(
      [&] {
        try {
          first.prepare(u"SELECT COUNT(*) FROM GIS.VYR_RAS_4", 1, 0);
          first.defineInt(1, &rows);
          first.execute(1);
          return 0;
        } catch (const VyrOCIError& e) {
          return e.code();
        }
      }(),
      0);
  EXPECT_EQ(rows, 12);
  // A statement already on an extra session stays there.
  OCISvcCtx* kept = first.statement()->service;
  db_cursor_use_own_session(first);
  EXPECT_EQ(first.statement()->service, kept);

  // While the first is lent, a second statement gets a session of its own.
  OraThrowingStatement second(&inst);
  db_cursor_use_own_session(second);
  EXPECT_EQ(script.counts().sessions, before + 2);
  OCISvcCtx* other = second.statement()->service;
  EXPECT_NE(other, kept);
  ASSERT_EQ(inst.session_pool.size(), 2u);

  // Given back, the first session serves the next statement.
  first.freeStatement();
  db_session_pool_release(&inst, kept, 1000);
  OraThrowingStatement third(&inst);
  db_cursor_use_own_session(third);
  EXPECT_EQ(third.statement()->service, kept);
  EXPECT_EQ(script.counts().sessions, before + 2);

  // A session free for longer than 72,000 seconds is ended.
  third.freeStatement();
  second.freeStatement();
  db_session_pool_release(&inst, kept, 1000);
  db_session_pool_release(&inst, other, 1000);
  db_session_pool_release(&inst, nullptr, 1000 + 72001);
  EXPECT_TRUE(inst.session_pool.empty());
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraSessionPoolTest, TransactionsAndProxiesKeepTheirSession) {
  struct Case {
    const char* what;
    int32_t user_transaction;
    int32_t proxy;
  } cases[] = {{"inside a user transaction", 1, -1}, {"while a proxy session is in effect", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    inst.own_trans.user_transaction = c.user_transaction;
    inst.current_proxy_id = c.proxy;
    const int before = script.counts().sessions;
    OraThrowingStatement cursor(&inst);
    db_cursor_use_own_session(cursor);
    EXPECT_EQ(cursor.statement()->service, inst.own.service);
    EXPECT_EQ(script.counts().sessions, before) << "no session of the application account";
    EXPECT_TRUE(inst.session_pool.empty());
  }
  inst.own_trans.user_transaction = 0;
  inst.current_proxy_id = -1;

  // A session that cannot be begun is the caller's failure, and nothing is kept.
  script.session_fails_next(1, 1017, "invalid username/password; logon denied");
  OraThrowingStatement cursor(&inst);
  int32_t code = 0, dbms = 0;
  try {
    db_cursor_use_own_session(cursor);
  } catch (const VyrOCIError& e) {
    code = e.code();
    dbms = e.error().code;
  }
  EXPECT_EQ(code, QO_DB_IO_ERROR);
  EXPECT_EQ(dbms, 1017);
  EXPECT_TRUE(inst.session_pool.empty());
  EXPECT_EQ(cursor.statement()->service, inst.own.service);
}

}  // namespace ora_session_pool_test
