// Version and state requests against the fake back-end: rights by owner and status, the
// automatic locks every way out releases, the DEFAULT mirror, the read-only rule and the
// state-id widths of old clients.
#include <cstring>
#include <functional>

#include <vyr/client/version.h>
#include <vyr/errors.h>

#include "harness.h"

namespace vc = vyr::client;

namespace {

constexpr int32_t kRefusal = -5000;  // the parent's READONLY code in these tests

class VersionRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_be_reset();
    fake_be_set("current_user", "editor1");
    fake_be_set("admin_user", "vyr");
  }
  static bool called(const std::string& what) { return fake_be_call_log().find(what) != std::string::npos; }
  // Locks of this connection (7) still held in the shared state.
  static int32_t held_locks(Client& c) {
    std::vector<SVR_INSTANCE_STATE_LOCK> states;
    std::vector<SVR_OBJECT_LOCK> objects;
    EXPECT_EQ(0, c.state_locks_get_all(&states));
    EXPECT_EQ(0, c.object_locks_get_all(&objects));
    int32_t n = 0;
    for (auto& l : states) n += l.connection_id == 7;
    for (auto& l : objects) n += l.connection_id == 7;
    return n;
  }
  static DB_VERSION_INFO version(const char16_t* owner, const char16_t* name) {
    DB_VERSION_INFO v{};
    std::memcpy(v.tag, "VeR", 4);
    std::u16string o(owner), n(name);
    o.copy(v.owner, o.size());
    n.copy(v.name, n.size());
    return v;
  }
};

// Another user's version: owner, change and read access by its status.
TEST_F(VersionRequests, AccessFollowsOwnerStatusAndAdmin) {
  struct Case {
    int32_t status, admin;
    int32_t get, change, alter;
  } cases[] = {
      {0, 0, QO_VERSION_NOEXIST, QO_NO_PERMISSIONS, QO_NO_PERMISSIONS},  // private
      {2, 0, 0, QO_NO_PERMISSIONS, QO_NO_PERMISSIONS},                   // protected: read only
      {1, 0, 0, 0, QO_NO_PERMISSIONS},                                   // public: anyone moves it
      {0, 1, 0, 0, 0},                                                   // the administrator
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("status " + std::to_string(k.status) + " admin " + std::to_string(k.admin));
    fake_be_reset();
    fake_be_set("current_user", "editor1");
    fake_be_set_int("version_status", k.status);
    fake_be_set_int("admin", k.admin);
    ReadyServer s(5);
    Client c = s.cl();
    DB_VERSION_INFO got{};
    EXPECT_EQ(k.get, vc::version_get_by_name(c, u"gis.edits", &got));
    if (k.get == 0) {
      EXPECT_EQ(std::u16string(u"edits"), got.name);
    }
    EXPECT_EQ(k.change, vc::version_change_state(c, version(u"gis", u"edits"), 9));
    EXPECT_EQ(k.change == 0, called("DB_sp_versions_def_change_state GIS 9"));
    EXPECT_EQ(k.alter, vc::version_alter(c, version(u"gis", u"edits")));
    if (k.alter == QO_NO_PERMISSIONS) {
      vyr::client::XErr e;
      c.ext_error_get(&e);
      EXPECT_NE(std::u16string::npos, e.message.find(u"Insufficient privileges to version gis.edits"));
    }
    EXPECT_EQ(0, held_locks(c)) << "automatic locks outlived the request";
    s.disconnect_and_join();
  }
}

// Every failure after an automatic lock releases it.
TEST_F(VersionRequests, FailuresReleaseTheirAutomaticLocks) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> settings;
    int32_t rc;
    std::function<int32_t(Client&)> run;
  } cases[] = {
      {"change state, version missing", {{"DB_version_get_by_name", "-126"}}, QO_VERSION_NOEXIST,
       [](Client& c) { return vc::version_change_state(c, version(u"editor1", u"v"), 4); }},
      {"create, state missing", {{"DB_state_get_by_id", "-172"}}, QO_STATE_NOEXIST,
       [](Client& c) { return vc::version_create(c, version(u"", u"v"), 1, nullptr); }},
      {"alter, writer fails", {{"DB_sp_versions_def_update", "-51"}}, -51,
       [](Client& c) { return vc::version_alter(c, version(u"editor1", u"v")); }},
      {"rename, writer fails", {{"DB_sp_versions_def_rename", "-51"}}, -51,
       [](Client& c) { return vc::version_rename(c, u"v", u"w"); }},
      {"close, other owner", {{"state_owner", "gis"}}, QO_NO_PERMISSIONS,
       [](Client& c) { return vc::state_close(c, 4); }},
      {"create under an open parent", {}, QO_PARENT_NOT_CLOSED,
       [](Client& c) {
         DB_STATE_INFO s{};
         return vc::state_create(c, 4, &s);
       }},
      {"new edit on another user's open parent", {{"state_owner", "gis"}}, QO_NO_PERMISSIONS,
       [](Client& c) {
         DB_STATE_INFO s{};
         return vc::state_new_edit(c, 4, &s);
       }},
      {"delete a state a version points to", {{"versions_4", "1"}}, QO_STATE_USED_BY_VERSION,
       [](Client& c) { return vc::state_delete(c, 4); }},
      {"delete range off the lineage", {{"state_9", "1/0/3/5"}, {"state_4", "1/0"}}, QO_STATE_NOT_IN_LINEAGE,
       [](Client& c) { return vc::state_delete_range(c, 4, 9); }},
      {"delete range over another user's state in between",
       {{"state_9", "1/0/3/4"}, {"state_3", "1/0"}, {"state_owner_4", "gis"}}, QO_NO_PERMISSIONS,
       [](Client& c) { return vc::state_delete_range(c, 3, 9); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fake_be_reset();
    fake_be_set("current_user", "editor1");
    fake_be_set("registration_id", "5");
    for (auto& [n, v] : k.settings) fake_be_set(n, v);
    ReadyServer s(5);
    Client c = s.cl();
    EXPECT_EQ(k.rc, k.run(c));
    EXPECT_EQ(0, held_locks(c));
    EXPECT_FALSE(called("DB_registered_table_remove_state")) << "nothing is removed after a refusal";
    s.disconnect_and_join();
  }
}

// The shared DEFAULT state moves with the administrator's DEFAULT version only; a rename
// compares the parsed names.
TEST_F(VersionRequests, DefaultStateFollowsTheAdministratorsDefault) {
  struct Case {
    const char* what;
    std::function<int32_t(Client&)> run;
    const char* sync;  // "" none
  } cases[] = {
      {"move vyr.DEFAULT", [](Client& c) { return vc::version_change_state(c, version(u"vyr", u"DEFAULT"), 9); },
       "SM_default_state_id_set 9"},
      {"move editor1.DEFAULT", [](Client& c) { return vc::version_change_state(c, version(u"editor1", u"DEFAULT"), 9); },
       ""},
      {"rename to a qualified DEFAULT", [](Client& c) { return vc::version_rename(c, u"vyr.base", u"vyr.DEFAULT"); },
       "SM_default_state_id_set 3"},
      {"rename DEFAULT away", [](Client& c) { return vc::version_rename(c, u"vyr.DEFAULT", u"old"); },
       "SM_default_state_id_set 0"},
      {"delete DEFAULT", [](Client& c) { return vc::version_delete(c, u"vyr.DEFAULT"); }, "SM_default_state_id_set 0"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fake_be_reset();
    fake_be_set("current_user", "vyr");
    fake_be_set("admin", "1");
    ReadyServer s(5);
    Client c = s.cl();
    EXPECT_EQ(0, k.run(c));
    if (*k.sync)
      EXPECT_TRUE(called(k.sync)) << fake_be_call_log();
    else
      EXPECT_FALSE(called("SM_default_state_id_set"));
    s.disconnect_and_join();
  }
}

TEST_F(VersionRequests, NamesAndTransactions) {
  ReadyServer s(5);
  Client c = s.cl();
  fake_be_set("version_status", "1");
  // A rename never changes the owner, and 64 characters are too many.
  EXPECT_EQ(QO_INVALID_VERSION_NAME, vc::version_rename(c, u"editor1.v", u"gis.v"));
  EXPECT_EQ(QO_INVALID_VERSION_NAME, vc::version_rename(c, u"v", std::u16string(64, u'n')));
  EXPECT_EQ(0, vc::version_rename(c, u"v", u"editor1.w"));
  // The in-transaction forms need the user transaction.
  EXPECT_EQ(QO_NO_USER_TRANSACTION, vc::version_change_state(c, version(u"editor1", u"v"), 3, true));
  DB_VERSION_INFO out{};
  EXPECT_EQ(QO_NO_USER_TRANSACTION, vc::version_create(c, version(u"", u"v"), 1, &out, true));
  EXPECT_EQ(0, vc::version_change_state(c, version(u"editor1", u"v"), 3, false));
  // Bit 4 with another owner is the administrator's alone.
  DB_VERSION_INFO other = version(u"gis", u"v");
  other.status = DB_VERSION_STATUS_OWNER_GIVEN | 1;
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::version_create(c, other, 1, &out));
  EXPECT_FALSE(called("DB_sp_versions_def_insert"));
  EXPECT_EQ(0, vc::version_create(c, version(u"", u"mine"), 1, &out));
  EXPECT_TRUE(called("DB_sp_versions_def_insert EDITOR1")) << "the owner is the current user, folded as the DBMS folds";
  EXPECT_EQ(std::u16string(u"editor1"), out.owner);
  s.disconnect_and_join();
}

TEST_F(VersionRequests, ReadOnlyServerRefusesWritesOnly) {
  fake_be_set("readonly", "1");
  fake_be_set("state_closed", "50");
  StartParams p;
  p.refusal_code = kRefusal;
  ReadyServer s(5, p);
  Client c = s.cl();
  struct Case {
    const char* what;
    std::function<int32_t(Client&)> run;
    int32_t rc;
  } cases[] = {
      {"version shared lock", [](Client& c) { return c.version_lock(u"v", 0); }, 0},
      {"version exclusive lock", [](Client& c) { return c.version_lock(u"v", 1); }, kRefusal},
      {"state shared lock", [](Client& c) { return vc::state_lock(c, 4, 2); }, 0},
      {"state exclusive lock", [](Client& c) { return vc::state_lock(c, 4, 3); }, kRefusal},
      {"state unlock", [](Client& c) { return vc::state_unlock(c, 4); }, 0},
      {"state close", [](Client& c) { return vc::state_close(c, 4); }, kRefusal},
      {"state create writes a state", [](Client& c) {
         DB_STATE_INFO st{};
         return vc::state_create(c, 4, &st);
       }, kRefusal},
      {"version alter", [](Client& c) { return vc::version_alter(c, version(u"editor1", u"v")); }, kRefusal},
      {"version rename", [](Client& c) { return vc::version_rename(c, u"v", u"w"); }, kRefusal},
      {"save to base", [](Client& c) { return vc::state_save_to_base(c, 4, 1); }, kRefusal},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(k.rc, k.run(c));
  }
  EXPECT_FALSE(called("SM_state_lock_add"));
  EXPECT_FALSE(called("DB_sp_"));
  s.disconnect_and_join();
}

// Exclusive state locks are for the owner and the administrator; the user's version
// locks need the rights their kind asks.
TEST_F(VersionRequests, LockRightsByKind) {
  struct Case {
    int32_t admin;
    int32_t shared_rc, exclusive_rc, version_shared_rc, version_exclusive_rc;
  } cases[] = {
      {0, 0, QO_NO_PERMISSIONS, QO_VERSION_NOEXIST, QO_NO_PERMISSIONS},
      {1, 0, 0, 0, 0},
  };
  for (const Case& k : cases) {
    fake_be_reset();
    fake_be_set("current_user", "editor1");
    fake_be_set("state_owner", "gis");
    fake_be_set_int("admin", k.admin);
    ReadyServer s(5);
    Client c = s.cl();
    EXPECT_EQ(k.shared_rc, vc::state_lock(c, 4, 2));
    EXPECT_EQ(k.exclusive_rc, vc::state_lock(c, 4, 3));
    EXPECT_EQ(k.exclusive_rc, vc::state_lock(c, 4, 1));
    EXPECT_EQ(k.version_shared_rc, c.version_lock(u"gis.v", 0));
    EXPECT_EQ(k.version_exclusive_rc, c.version_lock(u"gis.v", 1));
    s.disconnect_and_join();
  }
}

// States: creation under a closed parent, the new record's lineage, reading it back
// from the connection's slot, and the one's complement of request 116.
TEST_F(VersionRequests, StateTreeRoundTrips) {
  fake_be_set("state_closed_4", "50");
  fake_be_set("state_4", "1/0/2");
  fake_be_set("new_state_id", "12");
  fake_be_set("new_lineage", "1");
  fake_be_set("state_time", "200");
  fake_be_set("lineage_stamp_1", "200");
  ReadyServer s(5);
  Client c = s.cl();
  ASSERT_EQ(0, c.client_release_set(89100));
  DB_STATE_INFO st{};
  ASSERT_EQ(0, vc::state_create(c, 4, &st));
  EXPECT_EQ(12, st.state_id);
  EXPECT_EQ(4, st.parent_state_id);
  EXPECT_EQ(3, st.lineage_count) << "the parent's two ancestors and the parent";
  EXPECT_EQ(std::u16string(u"editor1"), st.owner);
  vc::state_free(&st);
  size_t before = fake_be_call_log().size();
  ASSERT_EQ(0, vc::state_get_by_id(c, 12, true, &st));
  EXPECT_EQ(3, st.lineage_count);
  vc::state_free(&st);
  EXPECT_EQ(std::string::npos, fake_be_call_log().substr(before).find("DB_state_get_by_id 12"))
      << "read from the slot while the lineage is unchanged";
  fake_be_set("lineage_stamp_1", "300");  // another connection changed the lineage
  ASSERT_EQ(0, vc::state_get_by_id(c, 12, false, &st));
  EXPECT_EQ(nullptr, st.lineage_list) << "the complement asks for no lineage";
  EXPECT_TRUE(called("DB_state_get_by_id 12"));
  // State 0 is read once per connection.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(0, vc::state_get_by_id(c, 0, true, &st));
    vc::state_free(&st);
  }
  std::string log = fake_be_call_log();
  EXPECT_EQ(log.find("DB_state_get_by_id 0"), log.rfind("DB_state_get_by_id 0"));
  s.disconnect_and_join();
}

TEST_F(VersionRequests, OldClientsTakeThirtyTwoBitStateIds) {
  struct Case {
    int32_t release;
    const char* state;
    int32_t rc;
  } cases[] = {
      {89000, "7", 0},
      {89000, "4294967296", QO_VALUE_TOO_LARGE_FOR_CLIENT},
      {89100, "4294967296", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.release) + " " + k.state);
    fake_be_reset();
    fake_be_set("version_state", k.state);
    fake_be_set("version_status", "1");
    ReadyServer s(5);
    Client c = s.cl();
    ASSERT_EQ(0, c.client_release_set(k.release));
    DB_VERSION_INFO v{};
    EXPECT_EQ(k.rc, vc::version_get_by_name(c, u"gis.v", &v));
    if (k.rc == 0) {
      EXPECT_EQ(std::stoll(k.state), v.state_id);
    }
    // The channel still carries the next request.
    EXPECT_EQ(0, vc::state_unlock(c, 7));
    s.disconnect_and_join();
  }
}

TEST_F(VersionRequests, ListsSkipWhatTheUserMayNotRead) {
  fake_be_set("version_rows", "gis.a/1/0/0,gis.b/2/2/0,editor1.c/3/0/0");
  fake_be_set("state_rows", "0/0/10,3/1/0");
  ReadyServer s(5);
  Client c = s.cl();
  std::vector<DB_VERSION_INFO> versions;
  ASSERT_EQ(0, vc::version_get_list(c, u"name LIKE 'a%'", &versions));
  ASSERT_EQ(2u, versions.size());
  EXPECT_EQ(std::u16string(u"b"), versions[0].name);
  EXPECT_EQ(std::u16string(u"c"), versions[1].name);
  EXPECT_TRUE(called("DB_version_scan name LIKE 'a%'"));
  std::vector<DB_STATE_INFO> states;
  ASSERT_EQ(0, vc::state_get_list(c, u"", &states));
  ASSERT_EQ(2u, states.size());
  EXPECT_EQ(3, states[1].state_id);
  vc::state_list_free(&states);
  fake_be_set("DB_version_scan", "-51");
  EXPECT_EQ(-51, vc::version_get_list(c, u"", &versions));
  s.disconnect_and_join();
}

}  // namespace

namespace {

// Row copy and restore on a stream whose state request 119 chose.
class StreamStateRows : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_be_reset();
    fake_be_set("current_user", "editor1");
    fake_be_set("registration_id", "5");
    fake_be_set("registration_flags", "8");  // multiversioned
    fake_be_set("stateautolocking", "1");
  }
  static bool called(const std::string& what) { return fake_be_call_log().find(what) != std::string::npos; }
};

TEST_F(StreamStateRows, WorkersAnswerAndLeaveNoStateLock) {
  using Run = std::function<int32_t(Client&)>;
  const Run copy = [](Client& c) { return vc::stream_copy_state_rows(c, 1, u"parcels", {4, 2}); };
  const Run restore = [](Client& c) { return vc::stream_restore_rows(c, 1, u"parcels", {4, 2}); };
  const Run from_lineage = [](Client& c) { return vc::stream_restore_rows_from_lineage(c, 1, u"parcels", {}); };
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> settings;
    int32_t kind;  // difference kind chosen with request 119
    Run run;
    int32_t rc;
    std::vector<std::string> made, not_made;
  } cases[] = {
      {"copy without a difference state", {}, 0, copy, QO_NO_DIFFERENCE_STATE, {}, {"copy_state_rows"}},
      {"copy from the difference state", {}, 1, copy, 0,
       {"DB_registered_table_copy_state_rows 5 3 lineage 5 2", "DB_registered_table_mark_modified 5 5"},
       {"DB_trans_updt_rollback"}},
      {"plain table", {{"registration_flags", "0"}}, 1, copy, QO_TABLE_NOT_VERSIONED, {}, {"DB_state_get_by_id 5"}},
      {"no delete right", {{"table_privileges", "14"}}, 0, restore, QO_NO_PERMISSIONS, {}, {"restore_rows"}},
      {"restore commits and marks", {}, 0, restore, 0,
       {"DB_registered_table_restore_rows 5 5 2", "DB_registered_table_mark_modified 5 5",
        "DB_trans_def_commit"},
       {}},
      {"a failed restore rolls back", {{"DB_registered_table_restore_rows", "-51"}}, 0, restore, -51,
       {"DB_trans_updt_rollback"}, {"mark_modified"}},
      {"restore from the lineage, no ids", {{"state_5", "4"}}, 0, from_lineage, 0,
       {"DB_registered_table_restore_rows_from_lineage_by_rowid 5 5 4 0"}, {}},
      {"a closed state takes no edits", {{"state_closed_5", "60"}}, 0, restore, QO_STATE_CLOSED, {}, {"restore_rows"}},
      {"another user's state", {{"state_owner_5", "gis"}}, 0, restore, QO_NO_PERMISSIONS, {}, {"restore_rows"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    for (auto& [n, v] : k.settings) fake_be_set(n, v);
    ReadyServer s(5);
    Client c = s.cl();
    ASSERT_EQ(0, c.client_release_set(103006));
    int32_t created[5];
    ASSERT_EQ(0, c.stream_create(created));
    ASSERT_EQ(0, vc::stream_query_state(c, 1, 5, 3, k.kind));
    size_t before = fake_be_call_log().size();
    EXPECT_EQ(k.rc, k.run(c));
    std::string log = fake_be_call_log().substr(before);
    for (auto& m : k.made) EXPECT_NE(std::string::npos, log.find(m)) << m << "\n" << log;
    for (auto& m : k.not_made) EXPECT_EQ(std::string::npos, log.find(m)) << m;
    std::vector<SVR_INSTANCE_STATE_LOCK> held;
    ASSERT_EQ(0, c.state_locks_get_all(&held));
    EXPECT_TRUE(held.empty()) << "the stream's automatic state locks went with the request";
    s.disconnect_and_join();
  }
}

TEST_F(StreamStateRows, SelectionRefusalsChangeNothing) {
  ReadyServer s(5);
  Client c = s.cl();
  int32_t created[5];
  ASSERT_EQ(0, c.stream_create(created));
  EXPECT_EQ(QO_INVALID_STREAM, vc::stream_query_state(c, 9, 5, 3, 0));
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, vc::stream_query_state(c, 1, 5, 3, 12));
  fake_be_set("DB_state_get_by_id", "-172");
  EXPECT_EQ(QO_STATE_NOEXIST, vc::stream_query_state(c, 1, 5, 3, 1));
  fake_be_set("DB_state_get_by_id", "0");
  // The stream still has no difference state.
  EXPECT_EQ(QO_NO_DIFFERENCE_STATE, vc::stream_copy_state_rows(c, 1, u"parcels", {1}));
  fake_be_set("default_state", "8");
  ASSERT_EQ(0, vc::stream_query_state(c, 1, -2, 3, 0));
  EXPECT_TRUE(called("DB_state_get_by_id 8")) << "-2 is the DEFAULT version's state";
  // The row-locking mode of a stream.
  EXPECT_EQ(QO_INVALID_STREAM, c.call(SVR_REQ_STREAM_SET_ROWLOCKING, {9, 0x101}));
  EXPECT_EQ(0, c.call(SVR_REQ_STREAM_SET_ROWLOCKING, {1, 0x101}));
  EXPECT_TRUE(called("DB_stream_set_rowlocking 257"));
  s.disconnect_and_join();
}

TEST_F(StreamStateRows, ReadOnlyServerReadsTheIdsAndRefuses) {
  fake_be_set("readonly", "1");
  StartParams p;
  p.refusal_code = kRefusal;
  ReadyServer s(5, p);
  Client c = s.cl();
  int32_t created[5];
  ASSERT_EQ(0, c.stream_create(created));
  EXPECT_EQ(kRefusal, vc::stream_restore_rows(c, 1, u"parcels", {1, 2, 3}));
  EXPECT_EQ(kRefusal, c.call(SVR_REQ_STREAM_SET_ROWLOCKING, {1, 0x101}));
  EXPECT_EQ(0, vc::stream_query_state(c, 1, 5, 3, 0)) << "the channel is in step";
  EXPECT_FALSE(called("restore_rows"));
  s.disconnect_and_join();
}

}  // namespace
