// Table privilege workers against the fake back-end: which back-end grant each registration
// kind gets, the revoke's lock and its refusals, and the grant copy's undo.
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <vyr/errors.h>
#include <vyr/reginfo.h>

#include "privilege/svr_privileges.h"
#include "fake_backend.h"
#include "fake_shared_state.h"
#include "fake_internal.h"
#include "registry/svr_registry.h"

namespace {

// The fixture stores this in the handle's read_only_code. Getting it back shows that a refusal
// carries the connection's own code.
constexpr int32_t kReadOnlyCode = -5000;

// A connection of user "editor1" (id 7) with a registration cache and the shared state.
struct PrivConn {
  // The handle keeps a pointer to this member, so it has to live as long as the handle does.
  DB_INSTANCE inst{};
  // calloc leaves the fields that the constructor doesn't set at zero or null, among them
  // read_only, which a test may turn on later.
  SVR_HANDLE* h = static_cast<SVR_HANDLE*>(std::calloc(1, sizeof(SVR_HANDLE)));
  explicit PrivConn(std::initializer_list<std::pair<const char*, const char*>> settings = {}) {
    // The fake's settings and call log are shared by all tests, so they are cleared before
    // anything else. The caller's settings go in after the default user, and before the shared
    // state and the cache are opened.
    fake_be_reset();
    fake_be_set("current_user", "editor1");
    for (const auto& s : settings) fake_be_set(s.first, s.second);
    h->instance = &inst;
    h->connection_id = 7;
    h->registry_present = 1;
    h->read_only_code = kReadOnlyCode;
    // sizeof counts the terminator too: "editor1" is 8 units of two bytes, so 16 bytes are copied.
    std::memcpy(h->user_name, u"editor1", sizeof u"editor1");
    EXPECT_EQ(0, fake_sm_open(&h->sm_handle));
    EXPECT_EQ(0, registration_cache_init(h, &h->reg_cache));
  }
  // The cache and the shared state are reached through the handle, so the handle is freed last.
  ~PrivConn() {
    registration_cache_free(h->reg_cache);
    SM_server_close(h->sm_handle, 1);
    std::free(h);
  }
  static std::string log() { return fake_be_call_log(); }
  static bool has(const std::string& what) { return log().find(what) != std::string::npos; }
  // Counts the places in the call log where the text starts. The search resumes one character
  // after each hit, so give it text that can't overlap itself.
  static size_t count(const std::string& what) {
    std::string l = log();
    size_t n = 0;
    for (size_t at = l.find(what); at != std::string::npos; at = l.find(what, at + 1)) ++n;
    return n;
  }
};

TEST(TablePrivileges, GrantGoesToThePlainOrTheRegisteredTable) {
  struct Case {
    const char* name;
    // Null and "0" differ: null leaves the table unregistered, while "0" registers it with no flag
    // set.
    const char* flags;       // registration flags; null: not registered
    const char* history_id;  // history table's registration, "" none
    // Slots that a case leaves out are null and are skipped by the check below.
    const char* expect[4];   // calls made, in any order
    // An empty string means that the case has no forbidden call. For a layer it is the plain
    // grant, which shows that the registered call replaces the plain one.
    const char* absent;      // a call not made
  } cases[] = {
      {"unregistered: one plain grant, no shared-state touch", nullptr, "",
       {"DB_table_grant_access gis.parcels 2 0 editor2"}, "table_touch 1"},
      {"registered table", "0", "",
       {"DB_registered_table_grant_access 5 2 0 editor2", "table_touch 1"}, "table_touch 0"},
      {"layer: its record touched", "4", "",
       {"DB_registered_table_grant_access 5 2 0 editor2", "table_touch 0"}, "DB_table_grant_access"},
      {"raster column", "64", "", {"table_touch 3"}, "table_touch 0"},
      {"archived, multiversioned: the history table too", "262152", "6",
       {"DB_registered_table_grant_access 5 2 0 editor2", "DB_registered_table_grant_access 6 2 0 editor2"}, ""},
      {"only archived: no history grant", "262144", "6", {"DB_registered_table_grant_access 5"},
       "DB_registered_table_grant_access 6"},
  };
  // The flags are sums of bits: 262152 is 262144 (archived) plus 8 (multiversioned). With 262144
  // alone the history table, registration 6, must get no grant although its id is known.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    PrivConn c({{"history_table", "gis.parcels_h"}, {"history_registration_id", k.history_id}});
    // The registration id is set just for registered cases; without it the fake has no
    // registration to report for the table.
    if (k.flags) {
      fake_be_set("registration_id", "5");
      fake_be_set("registration_flags", k.flags);
    }
    // The numbers 2 and 0 come back in the log in front of the grantee, as in "gis.parcels 2 0
    // editor2".
    EXPECT_EQ(0, svr_table_grant_access(c.h, u"gis.parcels", 2, 0, u"editor2"));
    for (const char* e : k.expect)
      if (e) {
        EXPECT_TRUE(c.has(e)) << e << "\n" << c.log();
      }
    if (*k.absent) {
      EXPECT_FALSE(c.has(k.absent)) << c.log();
    }
  }
}

TEST(TablePrivileges, RefusalsComeBeforeTheBackEnd) {
  // One rc serves both the grant and the revoke, so a case belongs here only if the two workers
  // refuse it with the same code.
  struct Case {
    const char* name;
    const char16_t* grantee;
    const char* flags;
    int32_t read_only;
    int32_t rc;
  } cases[] = {
      {"empty grantee", u"", "0", 0, QO_INVALID_POINTER},
      {"two grantees", u"editor1,editor2", "0", 0, QO_INVALID_NAME},
      {"grantee with SQL", u"editor2; drop table x", "0", 0, QO_INVALID_NAME},
      {"quoted grantee", u"\"editor2\"", "0", 0, QO_INVALID_NAME},
      {"grantee too long", u"a123456789012345678901234567890123", "0", 0, QO_INVALID_NAME},
      {"read-only connection", u"editor2", "0", 1, kReadOnlyCode},
      {"id list needed", u"editor2", "512", 0, QO_EDIT_NEEDS_ID_LIST},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    PrivConn c({{"registration_id", "5"}, {"registration_flags", k.flags}});
    // Set after the fixture is built, so that the setup itself runs on a writable connection.
    c.h->read_only = k.read_only;
    EXPECT_EQ(k.rc, svr_table_grant_access(c.h, u"gis.parcels", 2, 0, k.grantee));
    EXPECT_EQ(k.rc, svr_table_revoke_access(c.h, u"gis.parcels", 2, k.grantee));
    // The leading underscore lets one search match both the plain and the registered form of the
    // call.
    EXPECT_FALSE(c.has("_grant_access")) << c.log();
    EXPECT_FALSE(c.has("_revoke_access")) << c.log();
  }
}

TEST(TablePrivileges, RevokeLockAndAdministrator) {
  struct Case {
    const char* name;
    const char* flags;
    // "0" lets the lock be taken. "-49" reports a conflict, after which the locks of other
    // connections decide; "-12" is passed on as QO_OUT_OF_MEMORY.
    const char* lock_add;     // the store's table_lock_add answer
    // "9/5/1" is a lock of kind 1 that connection 9 holds on registration 5. The revoke goes on in
    // that case but is refused for "8/5/1", where the holder is the grantee.
    const char* table_locks;  // other connections' locks: conn/registration/kind
    const char* case_sensitive;
    const char16_t* grantee;
    int32_t rc;
    // A release is due only where the lock was taken. When another connection's lock is tolerated
    // the count stays 0, since there is nothing of our own to give back.
    size_t deletes;  // table-lock releases
  } cases[] = {
      {"lock taken and released once", "0", "0", "", "0", u"user8", 0, 1},
      {"another's lock, grantee holds none: revoke without the lock", "0", "-49", "9/5/1", "0", u"user8", 0, 0},
      {"the grantee holds a lock", "0", "-49", "8/5/1", "0", u"user8", QO_TABLE_LOCKED_BY_OTHER, 0},
      {"other lock failures are returned", "0", "-12", "", "0", u"user8", QO_OUT_OF_MEMORY, 0},
      {"administrator on a multiversioned table", "8", "0", "", "0", u"VYR", QO_GRANT_REFUSED, 0},
      {"case-sensitive DBMS: another name", "8", "0", "", "1", u"VYR", 0, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    PrivConn c({{"registration_id", "5"},
                {"registration_flags", k.flags},
                {"table_lock_add", k.lock_add},
                {"table_locks", k.table_locks},
                {"other_connections", "8/100/0,9/101/0"},
                {"case_sensitive", k.case_sensitive}});
    EXPECT_EQ(k.rc, svr_table_revoke_access(c.h, u"gis.parcels", 4, k.grantee));
    EXPECT_EQ(k.deletes, c.count("table_lock_delete")) << c.log();
    // Checks both directions: the back-end revoke is logged on success and is missing after every
    // refusal.
    EXPECT_EQ(k.rc == 0, c.has("DB_registered_table_revoke_access 5 4")) << c.log();
    if (k.rc == QO_TABLE_LOCKED_BY_OTHER) {
      // The lock conflict must also be recorded in the handle's extended error, besides being
      // returned.
      EXPECT_EQ(k.rc, c.h->last_xerr.code);
    }
  }
}

TEST(TablePrivileges, RevokeGivesBackTheConnectionsOwnEarlierLock) {
  PrivConn c({{"registration_id", "5"}});
  ASSERT_EQ(0, SM_table_lock_add(c.h->sm_handle, 5, 1));  // the connection's own shared lock
  // Drops the add made just above from the log, so that the search below can't mistake it for the
  // worker's own.
  fake_be_clear_calls();
  EXPECT_EQ(0, svr_table_revoke_access(c.h, u"gis.parcels", 4, u"editor2"));
  std::string l = c.log();
  size_t del = l.find("table_lock_delete 5");
  ASSERT_NE(std::string::npos, del) << l;
  // Searching from the position of the delete proves the order: the revoke's lock goes first, then
  // the connection's earlier lock of kind 1 on registration 5 is put back.
  EXPECT_NE(std::string::npos, l.find("table_lock_add 1 5", del)) << l;
}

TEST(TablePrivileges, UnregisteredRevokeIsOnePlainCall) {
  // No registration id is set, so the table counts as unregistered and neither a table lock nor a
  // registered call is expected.
  PrivConn c;
  EXPECT_EQ(0, svr_table_revoke_access(c.h, u"gis.parcels", 6, u"editor2"));
  EXPECT_TRUE(c.has("DB_table_revoke_access gis.parcels 6 editor2")) << c.log();
  EXPECT_FALSE(c.has("table_lock_add")) << c.log();
}

TEST(TableGrantCopy, TargetsTakeTheSourcesGrantsOrStayAsTheyWere) {
  // An entry is a name and two sets of rights. Rights in the second set are granted with 0, so
  // editor2:0:2 gives "2 0 editor2"; rights in the first are granted with 1, so gis:2:4 gives "2 1
  // gis".
  const char* const kSource = "editor2:0:2,gis:2:4";
  struct Case {
    const char* name;
    const char16_t* owner;
    const char16_t* targets[3];
    const char* failing;  // a table whose grants fail
    int32_t rc;
    const char* expect[3];
    // For the foreign target this is "_access", which matches grants and revokes alike: the owner
    // of gis.b has to be checked before editor1.a, though listed first, is changed.
    const char* absent;
  } cases[] = {
      {"source of another owner", u"gis", {u"editor1.a"}, "", QO_NOT_OWNER, {}, "DB_table_get_grantinfo_list"},
      {"a target of another owner changes nothing", u"editor1", {u"editor1.a", u"gis.b"}, "", QO_NOT_OWNER, {},
       "_access"},
      {"grants replaced, the administrator's kept", u"EDITOR1", {u"editor1.a"}, "", 0,
       {"DB_table_revoke_access editor1.a 16 editor3", "DB_table_grant_access editor1.a 2 1 gis",
        "DB_table_grant_access editor1.a 2 0 editor2"},
       "DB_table_revoke_access editor1.a 8 vyr"},
      {"third target fails: the first two get their own grants back", u"editor1",
       {u"editor1.a", u"editor1.b", u"editor1.c"}, "editor1.c", QO_NO_PERMISSIONS,
       {"DB_table_revoke_access editor1.b 2 editor2", "DB_table_grant_access editor1.a 16 0 editor3",
        "DB_table_grant_access editor1.b 16 0 editor3"},
       ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The source's grants are stored under both spellings of the owner, because one case passes
    // EDITOR1 and must still be accepted as the owner.
    PrivConn c({{"grants_editor1.parcels", kSource},
                {"grants_EDITOR1.parcels", kSource},
                {"grants_editor1.a", "editor3:0:16,vyr:8:0"},
                {"grants_editor1.b", "editor3:0:16"},
                {"grants_editor1.c", "editor3:0:16"},
                {"admin_names", "vyr"}});
    // This has to follow the fixture, whose constructor resets the fake. The table name is part of
    // the setting, so grants on the other targets still succeed and leave something to undo.
    if (*k.failing) fake_be_set((std::string("DB_table_grant_access_fail_") + k.failing).c_str(), "1");
    // Unused target slots are null and end the count; the bound of 3 stops it when all slots are
    // filled.
    int32_t n = 0;
    while (n < 3 && k.targets[n]) ++n;
    int32_t rc = svr_table_copy_grants(c.h, k.owner, u"parcels", n, k.targets);
    EXPECT_EQ(k.rc, rc);
    // In the failing case the undo shows as a revoke of the copied right 2 from editor2 and a new
    // grant of right 16 to editor3, on the targets already done.
    for (const char* e : k.expect)
      if (e) {
        EXPECT_TRUE(c.has(e)) << e << "\n" << c.log();
      }
    if (*k.absent) {
      EXPECT_FALSE(c.has(k.absent)) << c.log();
    }
  }
}

TEST(TableGrantCopy, HookCopiesOntoTheMultiversionedView) {
  PrivConn c({{"grants_editor1.parcels", "editor2:0:2"}});
  DB_REGINFO r{};
  std::memcpy(r.owner, u"editor1", sizeof u"editor1");
  std::memcpy(r.table_name, u"parcels", sizeof u"parcels");
  // The view name is stored with its owner, unlike the table name above, and reaches the back-end
  // in that form.
  std::memcpy(r.imv_view_name, u"editor1.parcels_mv", sizeof u"editor1.parcels_mv");
  EXPECT_EQ(0, copy_grants_hook(c.h, &r));
  // The view's own grants must be read as well, since a copy replaces what the target had.
  EXPECT_TRUE(c.has("DB_table_get_grantinfo_list editor1.parcels_mv")) << c.log();
  EXPECT_TRUE(c.has("DB_table_grant_access editor1.parcels_mv 2 0 editor2")) << c.log();
}

}  // namespace
