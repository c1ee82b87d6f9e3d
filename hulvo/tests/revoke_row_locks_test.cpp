// A revoke of table rights against the fake back-end: a grantee left without the
// update, insert and delete rights on a row-locking table loses its row locks, in every
// state; one that keeps any of them, or a table without row locking, keeps them.
#include <cstring>

#include <vyr/client/catalog.h>
#include <vyr/errors.h>
#include <vyr/layer_record.h>

#include "harness.h"

namespace vc = vyr::client;

namespace {

TEST(RevokeRowLocks, TheGranteesLocksGoWhenItKeepsNoRightToChangeRows) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> settings;
    int32_t mask;     // revoked
    int32_t rc;
    bool removed;     // the grantee's row locks are removed
  };
  const std::vector<Case> cases = {
      {"all changing rights revoked, select kept", {{"grants_editor1.parcels", "editor2:0:2"}},
       QO_PRIV_UPDATE | QO_PRIV_INSERT | QO_PRIV_DELETE, 0, true},
      {"no grant left at all", {}, QO_PRIV_SELECT | QO_PRIV_UPDATE | QO_PRIV_INSERT | QO_PRIV_DELETE, 0, true},
      {"the grantee's name in another case", {{"grants_editor1.parcels", "EDITOR2:0:2"}}, QO_PRIV_UPDATE, 0, true},
      {"insert kept", {{"grants_editor1.parcels", "editor2:0:10"}}, QO_PRIV_UPDATE | QO_PRIV_DELETE, 0, false},
      {"delete kept with grant option", {{"grants_editor1.parcels", "editor2:16:2"}}, QO_PRIV_UPDATE, 0, false},
      {"another grantee's rights do not count", {{"grants_editor1.parcels", "gis:0:30,editor2:0:2"}}, QO_PRIV_UPDATE,
       0, true},
      {"table without row locking", {{"registration_flags", "1"}}, QO_PRIV_UPDATE, 0, false},
      {"versioned row-locking table: every state", {{"registration_flags", "41"}}, QO_PRIV_UPDATE, 0, true},
      {"back-end without row locks", {{"row_locking", "0"}}, QO_PRIV_UPDATE, 0, false},
      {"the grants cannot be read", {{"DB_table_get_grantinfo_list_fail_editor1.parcels", "1"}}, QO_PRIV_UPDATE,
       QO_TABLE_NOEXIST, false},
      {"the removal fails", {{"DB_row_lock_remove_by_query", "-51"}}, QO_PRIV_UPDATE, QO_DB_IO_ERROR, true},
      {"the revoke itself fails", {{"DB_registered_table_revoke_access", "-51"}}, QO_PRIV_UPDATE, QO_DB_IO_ERROR, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    fake_be_reset();
    fake_be_set("current_user", "editor1");
    fake_be_set("registration_id", "5");
    fake_be_set("registration_owner", "editor1");
    fake_be_set("registration_flags", "33");  // row-id column and row locking
    fake_be_set("row_locking", "1");
    for (auto& [n, v] : k.settings) fake_be_set(n, v);
    ReadyServer s;
    Client c = s.cl();
    EXPECT_EQ(k.rc, vc::table_revoke_access(c, u"parcels", k.mask, u"editor2"));
    const std::string log = fake_be_call_log();
    EXPECT_EQ(k.removed, log.find("DB_row_lock_remove_by_query editor2 -1") != std::string::npos) << log;
    if (k.removed) {
      EXPECT_LT(log.find("DB_registered_table_revoke_access"), log.find("DB_row_lock_remove_by_query"));
    }
    // The channel stays in step.
    int32_t id = 0, props = 0;
    EXPECT_EQ(0, c.connection_get_properties(&id, &props));
  }
}

}  // namespace
