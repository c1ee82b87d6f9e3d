// The session's user against a stored owner across the request families that check
// ownership: SQL Server under a case-insensitive collation keeps the owner EDITOR1 for
// the login editor1 and serves it as the owner; under a case-sensitive collation and on
// PostgreSQL (whose role names keep their case) the two are different users.
#include <cstring>
#include <functional>
#include <string>

#include <vyr/client/catalog.h>
#include <vyr/client/stream_version.h>
#include <vyr/client/table.h>
#include <vyr/client/version.h>
#include <vyr/errors.h>

#include "harness.h"

namespace vc = vyr::client;

namespace {

DB_REGINFO registration(int32_t flags) {
  DB_REGINFO r{};
  std::memcpy(r.tag, "ReG", 4);
  std::u16string t = u"parcels", c = u"objectid";
  t.copy(r.table_name, t.size());
  c.copy(r.rowid_column, c.size());
  r.registration_id = 5;
  r.object_flags = flags;
  r.minimum_id = 1;
  return r;
}

DB_VERSION_INFO version(const char16_t* owner, const char16_t* name, uint32_t status) {
  DB_VERSION_INFO v{};
  std::memcpy(v.tag, "VeR", 4);
  std::u16string o(owner), n(name);
  o.copy(v.owner, o.size());
  n.copy(v.name, n.size());
  v.status = status;
  v.state_id = 3;
  return v;
}

struct Setting {
  const char* name;
  const char* value;
};

struct Dbms {
  const char* name;
  int32_t id;
  int32_t case_sensitive;
  bool same_user;  // editor1 is EDITOR1
};

TEST(OwnerNames, TheOwnerIsServedAsTheDbmsComparesUsers) {
  const Dbms dbms[] = {
      {"SQL Server, case-insensitive collation", VYR_DBMS_SQLSERVER, 0, true},
      {"SQL Server, case-sensitive collation", VYR_DBMS_SQLSERVER, 1, false},
      {"PostgreSQL", VYR_DBMS_POSTGRESQL, 0, false},
  };
  struct Case {
    const char* family;
    std::initializer_list<Setting> settings;  // each names EDITOR1 as the stored owner (or says)
    std::function<int32_t(Client&)> call;
    int32_t refused;      // the answer to another user
    const char* reaches;  // the back-end call the owner's request makes
  } cases[] = {
      {"multiversioned view",
       {{"registration_id", "5"}, {"registration_flags", "9"}, {"registration_owner", "EDITOR1"}},
       [](Client& c) { return vc::table_create_imv_view(c, u"parcels", u"parcels_mv"); }, QO_NOT_OWNER,
       "DB_registered_table_create_imv_view"},
      {"registration alter",
       {{"registration_id", "5"}, {"registration_flags", "3"}, {"registration_owner", "EDITOR1"}},
       [](Client& c) { return c.registration_alter(registration(0x3)); }, QO_NO_PERMISSIONS,
       "DB_sp_registry_def_update"},
      {"registration single version",
       {{"registration_id", "5"},
        {"registration_flags", "11"},
        {"registration_owner", "EDITOR1"},
        {"version_state", "17"},
        {"state_17", "9/0/3"}},
       [](Client& c) { return c.registration_make_single_version(u"work", registration(0xb)); },
       QO_NO_PERMISSIONS, "DB_registered_table_make_single_version 17 9"},
      {"version alter", {},
       [](Client& c) { return vc::version_alter(c, version(u"EDITOR1", u"work", 1)); }, QO_NO_PERMISSIONS,
       "DB_sp_versions_def_update"},
      {"version create under the owner's own name", {},
       [](Client& c) {
         DB_VERSION_INFO out{};
         return vc::version_create(c, version(u"EDITOR1", u"work", 1 | DB_VERSION_STATUS_OWNER_GIVEN), 1, &out);
       },
       QO_NO_PERMISSIONS, "DB_sp_versions_def_insert"},
      {"state close", {{"state_owner", "EDITOR1"}}, [](Client& c) { return vc::state_close(c, 4); },
       QO_NO_PERMISSIONS, "DB_sp_states_def_update"},
      // A public version moved back to a state of the owner's that does not descend
      // from the version's: only the owner may.
      {"version change state",
       {{"version_status", "1"}, {"state_owner", "EDITOR1"}},
       [](Client& c) { return vc::version_change_state(c, version(u"EDITOR1", u"work", 1), 4); },
       QO_NO_PERMISSIONS, "DB_sp_versions_def_change_state EDITOR1 4"},
      // The new name names its owner as the session's user writes it.
      {"version rename to a qualified name",
       {{"version_owner_keeps_case", "1"}},
       [](Client& c) { return vc::version_rename(c, u"EDITOR1.work", u"editor1.done"); }, QO_NO_PERMISSIONS,
       "DB_sp_versions_def_rename EDITOR1"},
      {"row lock in a state of the owner's",
       {{"registration_id", "5"}, {"registration_flags", "9"}, {"row_locking", "1"}, {"state_owner", "EDITOR1"}},
       [](Client& c) { return c.row_lock_add(u"parcels", {7}, 5); }, QO_NO_PERMISSIONS, "DB_row_lock_add 5 7"},
      {"another user's privileges on the owner's table", {{"table_owner", "EDITOR1"}},
       [](Client& c) {
         int32_t mask = 0;
         return vc::table_get_user_permissions(c, u"gis", u"parcels", &mask);
       },
       QO_NO_PERMISSIONS, "DB_table_get_user_permissions gis parcels"},
      // Here EDITOR1 is the user asked about, on a table of another owner.
      {"the user's own privileges", {{"table_owner", "gis"}},
       [](Client& c) {
         int32_t mask = 0;
         return vc::table_get_user_permissions(c, u"EDITOR1", u"parcels", &mask);
       },
       QO_NO_PERMISSIONS, "DB_table_get_user_permissions EDITOR1 parcels"},
      {"archive enable",
       {{"registration_id", "5"}, {"registration_flags", "3"}, {"registration_owner", "EDITOR1"}},
       [](Client& c) {
         DB_ARCHIVE_INFO a{};
         std::u16string t = u"parcels";
         t.copy(a.table_name, t.size());
         return vc::archive_enable(c, a);
       },
       QO_NOT_OWNER, "DB_archive_create_history 5"},
  };
  for (const Dbms& d : dbms) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(d.name) + ": " + k.family);
      fake_be_reset();
      fake_be_set_int("dbms_id", d.id);
      fake_be_set_int("case_sensitive", d.case_sensitive);
      fake_be_set("current_user", "editor1");
      fake_be_set("real_user", "editor1");  // the connection's user_name
      for (const Setting& s : k.settings) fake_be_set(s.name, s.value);
      ReadyServer s(5);
      Client c = s.cl();
      ASSERT_EQ(0, c.client_release_set(103006));
      const size_t before = fake_be_call_log().size();
      EXPECT_EQ(d.same_user ? 0 : k.refused, k.call(c));
      const bool reached = fake_be_call_log().find(k.reaches, before) != std::string::npos;
      EXPECT_EQ(d.same_user, reached) << fake_be_call_log().substr(before);
      EXPECT_EQ(0, c.disconnect());
    }
  }
  fake_be_reset();
}

// A revoke that finds the table locked goes on only when none of the holders is the
// grantee; the grantee named in another case is the holder where the DBMS ignores case.
TEST(OwnerNames, RevokeSeesTheGranteeAmongTheLockHoldersAsTheDbmsComparesNames) {
  struct Case {
    int32_t case_sensitive;
    const char16_t* grantee;
    int32_t rc;
  } cases[] = {
      {0, u"user8", QO_TABLE_LOCKED_BY_OTHER},
      {0, u"USER8", QO_TABLE_LOCKED_BY_OTHER},
      {1, u"USER8", 0},
      {0, u"user9", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.case_sensitive) + " " +
                 std::string(k.grantee, k.grantee + std::char_traits<char16_t>::length(k.grantee)));
    fake_be_reset();
    fake_be_set_int("dbms_id", VYR_DBMS_SQLSERVER);
    fake_be_set_int("case_sensitive", k.case_sensitive);
    fake_be_set("current_user", "editor1");
    fake_be_set("registration_id", "5");
    fake_be_set("registration_flags", "3");
    fake_be_set("registration_owner", "editor1");
    // Connection 8 (user8) holds a lock on the table, so the revoke's exclusive one fails.
    fake_be_set("other_connections", "8/100/0");
    fake_be_set("table_locks", "8/5/1");
    fake_be_set("table_lock_add", "-49");
    ReadyServer s(5);
    Client c = s.cl();
    const size_t before = fake_be_call_log().size();
    EXPECT_EQ(k.rc, vc::table_revoke_access(c, u"parcels", 4, k.grantee));
    EXPECT_EQ(k.rc == 0, fake_be_call_log().find("revoke_access", before) != std::string::npos)
        << fake_be_call_log().substr(before);
    EXPECT_EQ(0, c.disconnect());
  }
  fake_be_reset();
}

}  // namespace
