// Two sessions of the Oracle build's server over the scripted client: editor1's session
// connects, asks for the instance's release, holds an object lock and makes a log file
// inside a user transaction and disconnects, while the admin's session sees editor1's
// process row and log file and is refused the lock editor1 holds until editor1 lets it
// go.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <vyr/client/logfile.h>

#include "server_e2e_fixture.h"

namespace {

class VYR_ON_BED(TwoSessions) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(TwoSessions)() { need({"DB_server_config_read", "DB_log_create", "DB_log_get_by_owner"}); }
};

SVR_OBJECT_LOCK object_lock(int32_t id) {
  SVR_OBJECT_LOCK o{};
  std::memcpy(o.tag, "ObL", 4);
  o.object_id = id, o.object_type = 2, o.application_id = 1;
  return o;
}

TEST_F(VYR_ON_BED(TwoSessions), ASecondSessionSeesTheFirstsProcessRowLockAndLogFile) {
  ThreadServer sa, sb;
  start_as(sa, "editor1");
  start_as(sb, admin());
  Client a(sa.client()), b(sb.client());
  int32_t ida = 0, idb = 0;
  ASSERT_EQ(0, a.connection_id_get(&ida));
  ASSERT_EQ(0, b.connection_id_get(&idb));
  EXPECT_NE(ida, idb);

  RELEASE_RECORD r{};
  ASSERT_EQ(0, a.instance_release_get(&r));
  EXPECT_EQ(103006, r.release);
  ASSERT_EQ(0, a.call(SVR_REQ_TRANS_USER_START));
  ASSERT_EQ(0, a.object_lock_add(object_lock(42), 1));
  DB_LOGFILE_INFO info{};
  const std::u16string name = u"SELECTION", table = u"editor1.parcels";
  std::copy(name.begin(), name.end(), info.name);
  std::copy(table.begin(), table.end(), info.table_name);
  info.flags = DB_LOG_ROWID | DB_LOG_PERSISTENT;
  ASSERT_EQ(0, vyr::client::log_create(a, &info));

  // The admin sees editor1's row among the connected users, and editor1's lock.
  std::vector<SVR_USER_ENTRY> users;
  ASSERT_EQ(0, b.users_get_all(&users));
  bool seen = false;
  for (const SVR_USER_ENTRY& u : users)
    if (u.connection_id == ida) seen = std::u16string(u.owner) == u"EDITOR1" && u.direct_connect == 1;
  EXPECT_TRUE(seen) << "editor1's process row";
  EXPECT_EQ(QO_LOCK_CONFLICT, b.object_lock_add(object_lock(42), 0)) << "editor1 holds it exclusively";
  // And editor1's log file, which the administrator may read.
  std::vector<DB_LOGFILE_INFO> logs;
  ASSERT_EQ(0, vyr::client::log_get_by_owner(b, u"EDITOR1", &logs));
  ASSERT_EQ(1u, logs.size());
  EXPECT_EQ(u"EDITOR1.SELECTION", std::u16string(logs[0].name)) << "named with its owner";
  EXPECT_EQ(info.logfile_id, logs[0].logfile_id);

  ASSERT_EQ(0, a.call(SVR_REQ_TRANS_USER_COMMIT));
  ASSERT_EQ(0, a.object_lock_delete(object_lock(42)));
  ASSERT_EQ(0, a.disconnect());
  EXPECT_EQ(0, sa.join());
  // Released, the object is the admin's to lock.
  EXPECT_EQ(0, b.object_lock_add(object_lock(42), 0));
  sb.disconnect_and_join();
}

// The server's request that ends other connections.
int32_t terminate_request(Client& c, int32_t kind, int32_t id) {
  CH_write_command(c.channel(), SVR_REQ_PROCESS_TERMINATE);
  CH_write_long(c.channel(), kind);
  if (kind == 1) CH_write_long(c.channel(), id);
  CH_write_string(c.channel(), "");
  CH_flush(c.channel());
  int32_t rc = 0;
  EXPECT_EQ(0, CH_read_long(c.channel(), &rc));
  return rc;
}

// The admin, a DBA, ends editor1's direct connection through the server: its DBMS
// session is killed and only then its locks and process row go. Editor1, with no role,
// may end nothing, refused before any attempt.
VYR_CASE_NEEDS(TwoSessions, TheAdminEndsAnotherConnectionAfterItsRightsAreRead, "DB_connection_terminate_process",
               "DB_connection_user_has_terminate_priv");
TEST_F(VYR_ON_BED(TwoSessions), TheAdminEndsAnotherConnectionAfterItsRightsAreRead) {
  ThreadServer sa, sb;
  start_as(sa, admin());
  start_as(sb, "editor1");
  Client a(sa.client()), b(sb.client());
  int32_t ida = 0, idb = 0;
  ASSERT_EQ(0, a.connection_id_get(&ida));
  ASSERT_EQ(0, b.connection_id_get(&idb));

  int32_t rights = -1;
  ASSERT_EQ(0, a.call_with_value(SVR_REQ_USER_HAS_TERMINATE_PRIV, {}, &rights));
  EXPECT_EQ(6, rights) << "the DBMS's right (2) and the admin's (4)";
  ASSERT_EQ(0, b.call_with_value(SVR_REQ_USER_HAS_TERMINATE_PRIV, {}, &rights));
  EXPECT_EQ(0, rights);
  EXPECT_EQ(QO_NO_PERMISSIONS, terminate_request(b, 1, ida));
  EXPECT_EQ(0, terminate_request(a, 1, idb));
  ASSERT_EQ(0, a.disconnect());
  EXPECT_EQ(0, sa.join());
  sb.disconnect_and_join();
}

}  // namespace
