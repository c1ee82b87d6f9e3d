// Two sessions of the Oracle build's server over the scripted client: editor1's session
// connects, asks for the instance's release, holds an object lock inside a user
// transaction and disconnects, while the admin's session sees editor1's process row and
// is refused the lock editor1 holds until editor1 lets it go.
#include <cstring>
#include <string>
#include <vector>

#include "server_e2e_fixture.h"

namespace {

class VYR_ON_BED(TwoSessions) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(TwoSessions)() { need({"DB_server_config_read"}); }
};

SVR_OBJECT_LOCK object_lock(int32_t id) {
  SVR_OBJECT_LOCK o{};
  std::memcpy(o.tag, "ObL", 4);
  o.object_id = id, o.object_type = 2, o.application_id = 1;
  return o;
}

TEST_F(VYR_ON_BED(TwoSessions), ASecondSessionSeesTheFirstsProcessRowAndLock) {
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

  // The admin sees editor1's row among the connected users, and editor1's lock.
  std::vector<SVR_USER_ENTRY> users;
  ASSERT_EQ(0, b.users_get_all(&users));
  bool seen = false;
  for (const SVR_USER_ENTRY& u : users)
    if (u.connection_id == ida) seen = std::u16string(u.owner) == u"EDITOR1" && u.direct_connect == 1;
  EXPECT_TRUE(seen) << "editor1's process row";
  EXPECT_EQ(QO_LOCK_CONFLICT, b.object_lock_add(object_lock(42), 0)) << "editor1 holds it exclusively";

  ASSERT_EQ(0, a.call(SVR_REQ_TRANS_USER_COMMIT));
  ASSERT_EQ(0, a.object_lock_delete(object_lock(42)));
  ASSERT_EQ(0, a.disconnect());
  EXPECT_EQ(0, sa.join());
  // Released, the object is the admin's to lock.
  EXPECT_EQ(0, b.object_lock_add(object_lock(42), 0));
  sb.disconnect_and_join();
}

}  // namespace
