// Version and state requests against the fake back-end: rights by owner and status, the
// automatic locks every way out releases, the DEFAULT mirror, the read-only rule and the
// state-id widths of old clients.
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <vyr/client/version.h>
#include <vyr/errors.h>

#include "harness.h"

namespace vc = vyr::client;

namespace {

// The read-only tests pass this number to the server as refusal_code and expect exactly it back,
// so a refusal for another reason, such as missing rights, cannot pass for the read-only one.
constexpr int32_t kVersionRefusal = -5000;  // the parent's READONLY code in these tests

// Googletest runs SetUp once per TEST_F, not once per table row. Tests whose rows need a fresh
// back-end therefore call fake_be_reset in their loop and set the current user again themselves.
class VersionRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_be_reset();
    fake_be_set("current_user", "editor1");
    fake_be_set("admin_user", "vyr");
  }
  // Plain substring search over the whole call log since the last reset. It cannot tell which
  // request made a call, so an absence check has to come before any later request that
  // legitimately makes the same call.
  static bool called(const std::string& what) { return fake_be_call_log().find(what) != std::string::npos; }
  // Locks of this connection (7) still held in the shared state.
  static int32_t held_locks(Client& c) {
    // Both lists cover the shared state, so locks of other connections may be in them. The checks
    // here are EXPECT because an ASSERT needs a function that returns void.
    std::vector<SVR_INSTANCE_STATE_LOCK> states;
    std::vector<SVR_OBJECT_LOCK> objects;
    EXPECT_EQ(0, c.state_locks_get_all(&states));
    EXPECT_EQ(0, c.object_locks_get_all(&objects));
    int32_t n = 0;
    // Each comparison adds 0 or 1, so n counts this connection's entries over both lists.
    for (auto& l : states) n += l.connection_id == 7;
    for (auto& l : objects) n += l.connection_id == 7;
    return n;
  }
  static DB_VERSION_INFO version(const char16_t* owner, const char16_t* name) {
    // The zero fill matters: the name copies below write no terminator, and the zeros left behind
    // them end the strings.
    DB_VERSION_INFO v{};
    // Four bytes are the three letters of the tag and its terminating zero.
    std::memcpy(v.tag, "VeR", 4);
    std::u16string o(owner), n(name);
    // basic_string::copy takes just the characters, without a bound check against the field, so
    // callers must pass names shorter than the owner and name arrays.
    o.copy(v.owner, o.size());
    n.copy(v.name, n.size());
    return v;
  }
};

// Another user's version: owner, change and read access by its status. Another user
// moves a public version only forward: to the caller's state 9, which descends from the
// version's state 3, not to one beside it.
TEST_F(VersionRequests, AccessFollowsOwnerStatusAndAdmin) {
  // The expected codes are for get by name, change state and alter, in that order. With status 2
  // and no admin the read gives 0 while both writes are refused. A private version is reported as
  // nonexistent to a reader, yet a write to it answers with missing permissions.
  struct Case {
    int32_t status, admin;
    int32_t get, change, alter;
    const char* state9;  // lineage and ancestors of the target
  } cases[] = {
      {0, 0, QO_VERSION_NOEXIST, QO_NO_PERMISSIONS, QO_NO_PERMISSIONS, "1/0/3"},  // private
      {2, 0, 0, QO_NO_PERMISSIONS, QO_NO_PERMISSIONS, "1/0/3"},                   // protected: read only
      {1, 0, 0, 0, QO_NO_PERMISSIONS, "1/0/3"},                                   // public: anyone moves it on
      {1, 0, 0, QO_NO_PERMISSIONS, QO_NO_PERMISSIONS, "9/0"},                     // ... but not aside
      {0, 1, 0, 0, 0, "9/0"},                                                     // the administrator
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("status " + std::to_string(k.status) + " admin " + std::to_string(k.admin));
    fake_be_reset();
    fake_be_set("current_user", "editor1");
    fake_be_set_int("version_status", k.status);
    fake_be_set_int("admin", k.admin);
    // The first number is the lineage, the rest are the ancestors. "1/0/3" puts state 3 above
    // state 9, so moving from 3 to 9 goes forward; "9/0" has only state 0 above it, so 9 lies
    // beside 3.
    fake_be_set("state_9", k.state9);
    ReadyServer s(5);
    Client c = s.cl();
    DB_VERSION_INFO got{};
    EXPECT_EQ(k.get, vc::version_get_by_name(c, u"gis.edits", &got));
    if (k.get == 0) {
      EXPECT_EQ(std::u16string(u"edits"), got.name);
    }
    // Asked even after a refused read, since the two requests check different rights.
    EXPECT_EQ(k.change, vc::version_change_state(c, version(u"gis", u"edits"), 9));
    // The comparison works both ways: the back-end call must be in the log when the move succeeds
    // and absent when it is refused. The owner shows up folded to upper case, GIS.
    EXPECT_EQ(k.change == 0, called("DB_sp_versions_def_change_state GIS 9"));
    EXPECT_EQ(k.alter, vc::version_alter(c, version(u"gis", u"edits")));
    // The extended error is fetched on the same connection directly after the failing alter, and
    // its text must name the version with its owner.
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
  // In the range rows the lineage decides. With state 9 at "1/0/3/5", state 4 is not among the
  // ancestors 0, 3 and 5, so 4 to 9 is off the lineage. With "1/0/3/4" the range 3 to 9 takes in
  // state 4, which belongs to gis, and the whole delete is refused although 3 and 9 are the user's
  // own.
  struct Case {
    const char* what;
    // Settings of the fake by name. A negative number under the name of a back-end call makes that
    // call fail with this code; -51 must come back to the client unchanged.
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
         // This row needs no settings: a state counts as open unless state_closed gives it a
         // closing time, so parent 4 is refused as it stands.
         DB_STATE_INFO s{};
         return vc::state_create(c, 4, &s);
       }},
      {"new edit on another user's open parent", {{"state_owner", "gis"}}, QO_NO_PERMISSIONS,
       [](Client& c) {
         // The parent is open here as well, but a new edit on another user's state is refused for
         // the missing rights, not because the parent is open.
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
    // Applied after the common settings, and before the server and the client exist.
    for (auto& [n, v] : k.settings) fake_be_set(n, v);
    ReadyServer s(5);
    Client c = s.cl();
    // The request runs on a fresh connection, so a lock found by the next check can only come from
    // this request.
    EXPECT_EQ(k.rc, k.run(c));
    EXPECT_EQ(0, held_locks(c));
    EXPECT_FALSE(called("DB_registered_table_remove_state")) << "nothing is removed after a refusal";
    s.disconnect_and_join();
  }
}

// The shared DEFAULT state moves with the administrator's DEFAULT version only; a rename
// compares the parsed names.
TEST_F(VersionRequests, DefaultStateFollowsTheAdministratorsDefault) {
  // Moving editor1.DEFAULT is the counterexample: the name matches but the owner does not, so the
  // move succeeds and the stamp must stay. The rename rows cover both directions, a version
  // becoming vyr.DEFAULT and vyr.DEFAULT becoming something else.
  struct Case {
    const char* what;
    std::function<int32_t(Client&)> run;
    // "" none; else the stamp of the DEFAULT lineage moves, so that every connection
    // reads the DEFAULT state id again.
    const char* sync;
  } cases[] = {
      {"move vyr.DEFAULT", [](Client& c) { return vc::version_change_state(c, version(u"vyr", u"DEFAULT"), 9); },
       "lineage_time_last_modified_set -1 "},
      {"move editor1.DEFAULT", [](Client& c) { return vc::version_change_state(c, version(u"editor1", u"DEFAULT"), 9); },
       ""},
      {"rename to a qualified DEFAULT", [](Client& c) { return vc::version_rename(c, u"vyr.base", u"vyr.DEFAULT"); },
       "lineage_time_last_modified_set -1 "},
      {"rename DEFAULT away", [](Client& c) { return vc::version_rename(c, u"vyr.DEFAULT", u"old"); },
       "lineage_time_last_modified_set -1 "},
      {"delete DEFAULT", [](Client& c) { return vc::version_delete(c, u"vyr.DEFAULT"); }, "lineage_time_last_modified_set -1 "},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fake_be_reset();
    // All rows run as the administrator, so each request succeeds and what differs is whether the
    // DEFAULT stamp moves.
    fake_be_set("current_user", "vyr");
    fake_be_set("admin", "1");
    ReadyServer s(5);
    Client c = s.cl();
    EXPECT_EQ(0, k.run(c));
    // An empty sync string means that the call must be absent. The space after -1 in the searched
    // text keeps it from matching a longer number such as -12.
    if (*k.sync)
      EXPECT_TRUE(called(k.sync)) << fake_be_call_log();
    else
      EXPECT_FALSE(called("lineage_time_last_modified_set -1 "));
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
  // The qualified form passes because editor1 is the current user and thus already the owner of
  // the unqualified v.
  EXPECT_EQ(0, vc::version_rename(c, u"v", u"editor1.w"));
  // The in-transaction forms need the user transaction.
  EXPECT_EQ(QO_NO_USER_TRANSACTION, vc::version_change_state(c, version(u"editor1", u"v"), 3, true));
  DB_VERSION_INFO out{};
  // The last argument selects the in-transaction form. This client has started no transaction, so
  // the request is refused before a version is created.
  EXPECT_EQ(QO_NO_USER_TRANSACTION, vc::version_create(c, version(u"", u"v"), 1, &out, true));
  // The same move with the flag off succeeds, which shows that the refusal above came from the
  // missing transaction and not from rights or names.
  EXPECT_EQ(0, vc::version_change_state(c, version(u"editor1", u"v"), 3, false));
  // Bit 4 with another owner is the administrator's alone.
  DB_VERSION_INFO other = version(u"gis", u"v");
  // The low value 1 asks for a public version; the flag combined with it says that the owner field
  // is meant to be used, here gis instead of the current user.
  other.status = DB_VERSION_STATUS_OWNER_GIVEN | 1;
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::version_create(c, other, 1, &out));
  // This has to stand before the successful creates below, because called() searches the log of
  // the whole test and they do insert versions.
  EXPECT_FALSE(called("DB_sp_versions_def_insert"));
  // An empty owner stands for the current user. The third argument is the name rule, 1 here and 0
  // in the second create.
  EXPECT_EQ(0, vc::version_create(c, version(u"", u"mine"), 1, &out));
  EXPECT_TRUE(called("DB_sp_versions_def_insert EDITOR1")) << "the owner is the current user, folded as the DBMS folds";
  EXPECT_TRUE(called(" unique=1")) << "a nonzero name rule asks the back-end for a unique name";
  EXPECT_EQ(0, vc::version_create(c, version(u"", u"kept"), 0, &out));
  EXPECT_TRUE(called(" unique=0")) << "rule 0 keeps the name as given, so a taken one is refused";
  // The record handed back keeps the owner as editor1, although the back-end call was logged with
  // EDITOR1.
  EXPECT_EQ(std::u16string(u"editor1"), out.owner);
  s.disconnect_and_join();
}

TEST_F(VersionRequests, ReadOnlyServerRefusesWritesOnly) {
  fake_be_set("readonly", "1");
  // With the states closed, creating a child of state 4 has no open parent to fail on, so the
  // refusal expected below has to be the read-only one.
  fake_be_set("state_closed", "50");
  StartParams p;
  p.refusal_code = kVersionRefusal;
  ReadyServer s(5, p);
  Client c = s.cl();
  // All rows share one connection, and their order matters. The unlock of state 4 answers 0
  // because the shared lock two rows earlier is still held; without it the answer would be
  // QO_NO_LOCKS, as other tests here show.
  struct Case {
    const char* what;
    std::function<int32_t(Client&)> run;
    int32_t rc;
  } cases[] = {
      {"version shared lock", [](Client& c) { return c.version_lock(u"v", 0); }, 0},
      {"version exclusive lock", [](Client& c) { return c.version_lock(u"v", 1); }, kVersionRefusal},
      {"version automatic exclusive lock", [](Client& c) { return c.version_lock(u"v", 2); }, kVersionRefusal},
      {"version lock of another kind", [](Client& c) { return c.version_lock(u"v", 5); }, 0},
      {"state shared lock", [](Client& c) { return vc::state_lock(c, 4, 2); }, 0},
      {"state exclusive lock", [](Client& c) { return vc::state_lock(c, 4, 3); }, kVersionRefusal},
      {"state unlock", [](Client& c) { return vc::state_unlock(c, 4); }, 0},
      {"state close", [](Client& c) { return vc::state_close(c, 4); }, kVersionRefusal},
      {"state create writes a state", [](Client& c) {
         DB_STATE_INFO st{};
         return vc::state_create(c, 4, &st);
       }, kVersionRefusal},
      {"version alter", [](Client& c) { return vc::version_alter(c, version(u"editor1", u"v")); }, kVersionRefusal},
      {"version rename", [](Client& c) { return vc::version_rename(c, u"v", u"w"); }, kVersionRefusal},
      {"save to base", [](Client& c) { return vc::state_save_to_base(c, 4, 1); }, kVersionRefusal},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The refused rows expect the parent's code and not a rights or state error, although several
    // of them would have other checks to pass on a writable server.
    EXPECT_EQ(k.rc, k.run(c));
  }
  // The log spans all the rows, so this also covers the shared state lock, which was granted
  // without this call. The next check does the same for the stored procedures that write versions
  // and states.
  EXPECT_FALSE(called("state_lock_add"));
  EXPECT_FALSE(called("DB_sp_"));
  s.disconnect_and_join();
}

// Exclusive state locks are for the owner and the administrator; the user's version
// locks need the rights their kind asks.
TEST_F(VersionRequests, LockRightsByKind) {
  // The first row is a plain user, the second the administrator. State 4 and the version both
  // belong to gis, so the user has no owner's rights to lean on.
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
    // Kind 2 is the shared state lock, and another user's state still grants it.
    EXPECT_EQ(k.shared_rc, vc::state_lock(c, 4, 2));
    EXPECT_EQ(k.exclusive_rc, vc::state_lock(c, 4, 3));
    // Kind 1 follows the same rule as kind 3. For the administrator all three kinds succeed one
    // after the other on state 4, so a connection's own lock does not stand in its way.
    EXPECT_EQ(k.exclusive_rc, vc::state_lock(c, 4, 1));
    // The version is not marked public, so the plain user is told that it does not exist, while
    // the exclusive kinds 1 and 2 answer with missing permissions.
    EXPECT_EQ(k.version_shared_rc, c.version_lock(u"gis.v", 0));
    EXPECT_EQ(k.version_exclusive_rc, c.version_lock(u"gis.v", 1));
    EXPECT_EQ(k.version_exclusive_rc, c.version_lock(u"gis.v", 2));
    s.disconnect_and_join();
  }
}

// States: creation under a closed parent, the new record's lineage, reading it back
// from the connection's slot, and the one's complement of request 116.
TEST_F(VersionRequests, StateTreeRoundTrips) {
  fake_be_set("state_closed_4", "50");
  // Lineage 1 with ancestors 0 and 2. A child of state 4 then has the ancestors 0, 2 and 4, which
  // is the count of 3 checked after the create.
  fake_be_set("state_4", "1/0/2");
  fake_be_set("new_state_id", "12");
  fake_be_set("new_lineage", "1");
  fake_be_set("state_time", "200");
  // Equal to state_time, so the record kept from the create still counts as current when it is
  // read back. The later create with time 300 is what makes it stale.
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
  // The record holds a lineage list that the caller gives back, and this has to happen before st
  // is filled again by the next request.
  vc::state_free(&st);
  // Remembers where the log ends after the create, so that the search below sees just the calls
  // made by the read.
  size_t before = fake_be_call_log().size();
  ASSERT_EQ(0, vc::state_get_by_id(c, 12, true, &st));
  EXPECT_EQ(3, st.lineage_count);
  vc::state_free(&st);
  EXPECT_EQ(std::string::npos, fake_be_call_log().substr(before).find("DB_state_get_by_id 12"))
      << "read from the slot while the lineage is unchanged";
  // A new state on the lineage moves its stamp (the connection reads a lineage's stamp
  // at most once a second, and again at once after it wrote the stamp itself).
  fake_be_set("state_time", "300");
  fake_be_set("new_state_id", "13");
  ASSERT_EQ(0, vc::state_create(c, 4, &st));
  vc::state_free(&st);
  ASSERT_EQ(0, vc::state_get_by_id(c, 12, false, &st));
  EXPECT_EQ(nullptr, st.lineage_list) << "the complement asks for no lineage";
  EXPECT_TRUE(called("DB_state_get_by_id 12"));
  // State 0 is read once per connection.
  for (int i = 0; i < 2; ++i) {
    // Both rounds ask for state 0 with its lineage; the second must be answered without going to
    // the back-end.
    ASSERT_EQ(0, vc::state_get_by_id(c, 0, true, &st));
    vc::state_free(&st);
  }
  std::string log = fake_be_call_log();
  // The first and the last position agree when the text occurs no more than once, so a second read
  // of state 0 would make them differ.
  EXPECT_EQ(log.find("DB_state_get_by_id 0"), log.rfind("DB_state_get_by_id 0"));
  s.disconnect_and_join();
}

TEST_F(VersionRequests, OldClientsTakeThirtyTwoBitStateIds) {
  // 4294967296 is 2 to the power of 32, one more than 32 bits can hold. Release 89000 gets an
  // error for it instead of a cut-off id, which would have read as 0; release 89100 receives the
  // full value. The small id 7 shows that the old release is refused for the size alone.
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
    // Announced before the lookup, because the release decides how the state id is sent.
    ASSERT_EQ(0, c.client_release_set(k.release));
    DB_VERSION_INFO v{};
    EXPECT_EQ(k.rc, vc::version_get_by_name(c, u"gis.v", &v));
    if (k.rc == 0) {
      // The expected id is parsed as a 64-bit number, since the large one would overflow an int.
      EXPECT_EQ(std::stoll(k.state), v.state_id);
    }
    // The channel still carries the next request (a lock this connection does not hold).
    EXPECT_EQ(QO_NO_LOCKS, vc::state_unlock(c, 7));
    s.disconnect_and_join();
  }
}

TEST_F(VersionRequests, ListsSkipWhatTheUserMayNotRead) {
  // Each row is owner.name, then id, status and state. For editor1 the private gis.a is left out,
  // gis.b is readable because status 2 is protected, and editor1.c is private but the user's own.
  // Two of the three remain, in scan order.
  fake_be_set("version_rows", "gis.a/1/0/0,gis.b/2/2/0,editor1.c/3/0/0");
  fake_be_set("state_rows", "0/0/10,3/1/0");
  ReadyServer s(5);
  Client c = s.cl();
  std::vector<DB_VERSION_INFO> versions;
  // The where clause is handed to the scan as given. The fake does not apply it, which is why b
  // and c come back for a pattern that asks for names starting with a.
  ASSERT_EQ(0, vc::version_get_list(c, u"name LIKE 'a%'", &versions));
  ASSERT_EQ(2u, versions.size());
  EXPECT_EQ(std::u16string(u"b"), versions[0].name);
  EXPECT_EQ(std::u16string(u"c"), versions[1].name);
  EXPECT_TRUE(called("DB_version_scan name LIKE 'a%'"));
  std::vector<DB_STATE_INFO> states;
  ASSERT_EQ(0, vc::state_get_list(c, u"", &states));
  ASSERT_EQ(2u, states.size());
  EXPECT_EQ(3, states[1].state_id);
  // The listed states are given back together by this one call, not one by one.
  vc::state_list_free(&states);
  // From here on the scan itself fails, and its code has to reach the client instead of an empty
  // list with success.
  fake_be_set("DB_version_scan", "-51");
  EXPECT_EQ(-51, vc::version_get_list(c, u"", &versions));
  s.disconnect_and_join();
}

}  // namespace

namespace {

// Row copy and restore on a stream whose state request 119 chose.
class StreamStateRows : public ::testing::Test {
 protected:
  // Also called by hand for each table row, so it must build the complete starting point from a
  // reset and may not depend on what an earlier row set.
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
  // The three runners differ in the ids they send: copy and restore pass two, the restore from the
  // lineage passes none. The logged calls end in 2 and in 0 accordingly.
  const Run copy = [](Client& c) { return vc::stream_copy_state_rows(c, 1, u"parcels", {4, 2}); };
  const Run restore = [](Client& c) { return vc::stream_restore_rows(c, 1, u"parcels", {4, 2}); };
  const Run from_lineage = [](Client& c) { return vc::stream_restore_rows_from_lineage(c, 1, u"parcels", {}); };
  // made and not_made are substrings of the log of this one request. In "restore_rows 5 5 2" the
  // first 5 is the registration and the second the stream's state; copy_state_rows has difference
  // state 3 in second place.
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
      // Readable through gis's public version, yet not editor's to change.
      {"another user's state", {{"state_owner_5", "gis"}, {"version_rows", "gis.shared/2/1/5"}}, 0, restore,
       QO_NO_PERMISSIONS, {}, {"restore_rows"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Clears the settings and the call log of the previous row, which would otherwise leak into
    // this one, such as a failing restore or a closed state.
    SetUp();
    for (auto& [n, v] : k.settings) fake_be_set(n, v);
    ReadyServer s(5);
    Client c = s.cl();
    ASSERT_EQ(0, c.client_release_set(103006));
    // The values written here are not looked at; the tests address the connection's first stream
    // as 1.
    int32_t created[5];
    ASSERT_EQ(0, c.stream_create(created));
    // Selects state 5 and difference state 3 for the stream. With kind 0 the difference state is
    // not taken, which is why the first row's copy is refused although 3 was sent.
    ASSERT_EQ(0, vc::stream_query_state(c, 1, 5, 3, k.kind));
    // Marked after the selection, since choosing a state looks it up itself. The plain-table row
    // demands that the copy request does not read state 5, and that earlier lookup would spoil the
    // check.
    size_t before = fake_be_call_log().size();
    EXPECT_EQ(k.rc, k.run(c));
    std::string log = fake_be_call_log().substr(before);
    for (auto& m : k.made) EXPECT_NE(std::string::npos, log.find(m)) << m << "\n" << log;
    for (auto& m : k.not_made) EXPECT_EQ(std::string::npos, log.find(m)) << m;
    std::vector<SVR_INSTANCE_STATE_LOCK> held;
    // No connection filter is needed: the client took no state lock of its own, so the list must
    // be empty on success, refusal and failure alike.
    ASSERT_EQ(0, c.state_locks_get_all(&held));
    EXPECT_TRUE(held.empty()) << "the stream's automatic state locks went with the request";
    s.disconnect_and_join();
  }
}

TEST_F(StreamStateRows, SelectionRefusalsChangeNothing) {
  fake_be_set("default_state", "8");  // the DEFAULT version's state
  ReadyServer s(5);
  Client c = s.cl();
  int32_t created[5];
  ASSERT_EQ(0, c.stream_create(created));
  // Only stream 1 exists, so 9 is refused. The next line sends a difference kind outside the
  // accepted ones on a valid stream.
  EXPECT_EQ(QO_INVALID_STREAM, vc::stream_query_state(c, 9, 5, 3, 0));
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, vc::stream_query_state(c, 1, 5, 3, 12));
  fake_be_set("DB_state_get_by_id", "-172");
  EXPECT_EQ(QO_STATE_NOEXIST, vc::stream_query_state(c, 1, 5, 3, 1));
  // Setting the call's result back to 0 lets it succeed again. The copy that follows then fails
  // for the missing difference state and not for the failed lookup.
  fake_be_set("DB_state_get_by_id", "0");
  // The stream still has no difference state.
  EXPECT_EQ(QO_NO_DIFFERENCE_STATE, vc::stream_copy_state_rows(c, 1, u"parcels", {1}));
  // ASSERT, because the log check that follows has meaning only if the selection was accepted.
  ASSERT_EQ(0, vc::stream_query_state(c, 1, -2, 3, 0));
  EXPECT_TRUE(called("DB_state_get_by_id 8")) << "-2 is the DEFAULT version's state";
  // The row-locking mode of a stream.
  EXPECT_EQ(QO_INVALID_STREAM, c.call(SVR_REQ_STREAM_SET_ROWLOCKING, {9, 0x101}));
  EXPECT_EQ(0, c.call(SVR_REQ_STREAM_SET_ROWLOCKING, {1, 0x101}));
  // 257 is 0x101 in decimal, so the mode reached the back-end unchanged.
  EXPECT_TRUE(called("DB_stream_set_rowlocking 257"));
  s.disconnect_and_join();
}

TEST_F(StreamStateRows, ReadOnlyServerReadsTheIdsAndRefuses) {
  fake_be_set("readonly", "1");
  StartParams p;
  p.refusal_code = kVersionRefusal;
  ReadyServer s(5, p);
  Client c = s.cl();
  int32_t created[5];
  ASSERT_EQ(0, c.stream_create(created));
  // The three row ids travel with the request. The server has to read them even though it refuses,
  // or the next request would start in the middle of them.
  EXPECT_EQ(kVersionRefusal, vc::stream_restore_rows(c, 1, u"parcels", {1, 2, 3}));
  EXPECT_EQ(kVersionRefusal, c.call(SVR_REQ_STREAM_SET_ROWLOCKING, {1, 0x101}));
  // Selecting a state writes nothing, so it is served; its success also proves that the refused
  // requests left no unread arguments behind.
  EXPECT_EQ(0, vc::stream_query_state(c, 1, 5, 3, 0)) << "the channel is in step";
  EXPECT_FALSE(called("restore_rows"));
  s.disconnect_and_join();
}

}  // namespace

namespace {

// Trim, merge and compress of the state tree: what reaches the back-end, the refusals
// that change nothing, and the automatic locks every way out releases.
class StateTreeRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_be_reset();
    fake_be_set("current_user", "editor1");
    fake_be_set("registration_id", "5");
    fake_be_set("registration_flags", "8");
    // Registration 5 with flags 8 and the table name, matching registration_id and
    // registration_flags above. The removal calls are logged with this name, as in "remove_state
    // parcels 8".
    fake_be_set("registry_rows", "5/8/parcels");  // a multiversioned table
    fake_be_set("largest_id_1", "16");                  // the highest registration id
  }
  static bool called(const std::string& what) { return fake_be_call_log().find(what) != std::string::npos; }
  // Counts the locks of all connections, unlike the helper of the same name in VersionRequests. A
  // test that takes its own lock first must compare with an earlier count instead of 0.
  static int32_t held_locks(Client& c) {
    std::vector<SVR_INSTANCE_STATE_LOCK> states;
    std::vector<SVR_OBJECT_LOCK> objects;
    EXPECT_EQ(0, c.state_locks_get_all(&states));
    EXPECT_EQ(0, c.object_locks_get_all(&objects));
    return static_cast<int32_t>(states.size() + objects.size());
  }
};

TEST_F(StateTreeRequests, RefusalsChangeNothingAndReleaseTheirLocks) {
  using Settings = std::vector<std::pair<const char*, const char*>>;
  // The common tree is 0 - 4 - 5 - 10 on lineage 1, owned by editor1, with state 4 closed. A trim
  // from 4 to 10 would succeed in shape, so each row adds the one thing that should stop it.
  const Settings chain = {{"state_10", "1/0/4/5"}, {"state_4", "1/0"}, {"state_rows", "5/1/0"},
                          {"state_closed_4", "50"}, {"state_owner", "editor1"}};
  struct Case {
    const char* what;
    Settings settings;
    std::function<int32_t(Client&)> run;
    int32_t rc;
    const char* message;  // "" when none is checked
  } cases[] = {
      {"trim to base by a user", {}, [](Client& c) { return vc::state_trim(c, 0, 10); }, QO_NO_PERMISSIONS,
       "trimming to base state requires VYR DBA privileges"},
      {"trim of another user's state", {{"state_owner_10", "gis"}}, [](Client& c) { return vc::state_trim(c, 4, 10); },
       QO_NO_PERMISSIONS, "Insufficient privileges to State 10, owned by gis"},
      {"trim of a state a version points to", {{"versions_4", "1"}},
       [](Client& c) { return vc::state_trim(c, 4, 10); }, QO_STATE_USED_BY_VERSION, ""},
      {"trim over a state missing from the tree", {{"state_rows", ""}},
       [](Client& c) { return vc::state_trim(c, 4, 10); }, QO_STATE_NOEXIST, ""},
      {"trim over a state of another user", {{"state_rows", "5/1/0"}, {"state_owner", "gis"}, {"state_owner_4", "editor1"},
                                              {"state_owner_10", "editor1"}},
       [](Client& c) { return vc::state_trim(c, 4, 10); }, QO_NO_PERMISSIONS, "State 5, owned by gis"},
      {"trim leaving a branch off the stretch without its parent", {{"child_rows_5", "11/1/0"}},
       [](Client& c) { return vc::state_trim(c, 4, 10); }, QO_STATE_HAS_CHILDREN, ""},
      {"trim whose low state is not on the lineage", {{"state_10", "1/0/3/5"}},
       [](Client& c) { return vc::state_trim(c, 4, 10); }, QO_STATE_NOT_IN_LINEAGE, ""},
      {"trim without full table rights", {{"modified_5", "5"}, {"permissions", "2"}},
       [](Client& c) { return vc::state_trim(c, 4, 10); }, QO_NO_PERMISSIONS, "lacks full access to table"},
      {"merge into an open state", {{"state_closed_4", "0"}},
       [](Client& c) {
         // State 4 is the target and 10 the source. The target would become the parent of the
         // merged state, so it has to be closed just as for a create.
         DB_STATE_INFO s{};
         return vc::state_merge(c, 4, 10, &s);
       },
       QO_PARENT_NOT_CLOSED, ""},
      {"merge on a locked state", {{"state_lock_add_10", "-49"}},
       [](Client& c) {
         // The failure -49 on locking state 10 plays another session holding it. The lock already
         // taken on the other end must then be released too, which the check at the end of the
         // loop covers.
         DB_STATE_INFO s{};
         return vc::state_merge(c, 4, 10, &s);
       },
       QO_AUTO_STATE_LOCK_CONFLICT, ""},
      {"compress by a user", {}, [](Client& c) { return vc::state_compress_tree(c); }, QO_NO_PERMISSIONS,
       "You must be connected as the VYR DBA user to run compress."},
      {"compress while another runs", {{"admin", "1"}, {"object_lock_add", "-49"}},
       [](Client& c) { return vc::state_compress_tree(c); }, QO_COMPRESS_RUNNING, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    // The chain goes in first and the row's settings second, because a later value replaces an
    // earlier one of the same name. An empty state_rows, for instance, takes state 5 out of the
    // tree.
    for (auto& [n, v] : chain) fake_be_set(n, v);
    for (auto& [n, v] : k.settings) fake_be_set(n, v);
    ReadyServer s(5);
    Client c = s.cl();
    EXPECT_EQ(k.rc, k.run(c));
    if (*k.message) {
      vyr::client::XErr e;
      c.ext_error_get(&e);
      // The expected text is widened character by character, which is correct for plain ASCII
      // messages like the ones in the table.
      EXPECT_NE(std::u16string::npos, e.message.find(std::u16string(k.message, k.message + std::strlen(k.message))))
          << std::string(e.message.begin(), e.message.end());
    }
    // Parts of the names of the calls that would change the tree, the tables or the compress log.
    // None may appear, so a refusal has to be found before the first write.
    for (const char* none : {"trim_states", "make_state_base", "copy_changes", "DB_sp_states_def_trim_lineage",
                             "DB_sp_states_def_insert", "compress_log_start"})
      EXPECT_FALSE(called(none)) << none;
    EXPECT_EQ(0, held_locks(c)) << "automatic locks outlived the request";
    s.disconnect_and_join();
  }
}

// The stretch and the lists each trim hands the back-end.
TEST_F(StateTreeRequests, TrimHandsTheStretchToTheBackend) {
  // For 4 to 10 the list is (4,5): the low state and what lies between, without the high one. The
  // number after trim_lineage is the length of the list, 2 here and 3 for (0,4,5). Leaf is 0 in
  // the row that gives state 10 a child and 1 in the row above it. A trim down to 0 calls
  // make_state_base instead of trim_states and moves the version on 10 to 0.
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> settings;
    int64_t low, high;
    bool own_exclusive;  // the client holds kind-3 locks on both ends
    std::vector<std::string> made, not_made;
  } cases[] = {
      {"a stretch on another lineage takes the plain list", {{"state_10", "2/0/4/5"}}, 4, 10, false,
       {"DB_state_scan state_id > 4", "DB_state_partial_lineage_string = 4,5,10",
        "DB_registered_table_trim_states 5 4->10 (4,5) bound 0 leaf 1", "DB_sp_states_def_trim_lineage 2"},
       {"DB_state_range_scan"}},
      {"the same lineage under the user's own locks scans the range",
       {{"range_rows", "5"}, {"children_10", "1"}, {"modified_range", "5"}}, 4,
       10, true,
       {"DB_state_range_scan 4 10 1", "DB_registered_table_trim_states 5 4->10 (4,5) bound 1 leaf 0"},
       {"DB_state_scan state_id > 4"}},
      {"a branch off the scan is not taken", {{"state_10", "2/0/4/5"}, {"state_rows", "5/1/0,8/1/0"}}, 4, 10, false,
       {"DB_registered_table_trim_states 5 4->10 (4,5)"}, {}},
      {"to the base the rows move and the versions follow",
       {{"admin", "1"}, {"state_rows", "4/1/0,5/1/0"}, {"version_rows", "gis.v/3/1/10"}}, 0, 10, false,
       {"DB_registered_table_make_state_base 5 10 (0,4,5,10) (0,4,5)", "DB_sp_states_def_trim_lineage 3",
        "DB_sp_versions_def_change_state GIS 0"},
       {"trim_states"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    fake_be_set("state_10", "1/0/4/5");
    fake_be_set("state_4", "1/0");
    fake_be_set("state_rows", "5/1/0");
    fake_be_set("modified_5", "5");
    fake_be_set("state_owner", "editor1");
    // Applied last, so a row can replace the common lineage of state 10 or the scanned rows, as
    // with "2/0/4/5", which puts 10 on another lineage than 4.
    for (auto& [n, v] : k.settings) fake_be_set(n, v);
    ReadyServer s(5);
    Client c = s.cl();
    // The locks have to be taken before the trim, which then works under the client's own
    // exclusive locks on both ends.
    if (k.own_exclusive) {
      ASSERT_EQ(0, vc::state_lock(c, 4, 3));
      ASSERT_EQ(0, vc::state_lock(c, 10, 3));
    }
    EXPECT_EQ(0, vc::state_trim(c, k.low, k.high));
    std::string log = fake_be_call_log();
    for (auto& m : k.made) EXPECT_NE(std::string::npos, log.find(m)) << m << "\n" << log;
    for (auto& m : k.not_made) EXPECT_EQ(std::string::npos, log.find(m)) << m;
    if (k.own_exclusive) {
      // State 4 went with the trimmed stretch, and its lock with it.
      EXPECT_EQ(QO_NO_LOCKS, vc::state_unlock(c, 4));
      // State 10 survives the trim, and the user's lock on it is left alone: the request releases
      // what it locked itself, not what the client held.
      EXPECT_EQ(0, vc::state_unlock(c, 10));
    }
    // Counted after the unlocks above, so what remains here could only be a lock the trim took and
    // kept.
    EXPECT_EQ(0, held_locks(c));
    s.disconnect_and_join();
  }
}

TEST_F(StateTreeRequests, MergeCopiesTheSourcesOwnPartIntoANewChild) {
  // Target 4 has the ancestors 0 and 2, source 9 the ancestors 0, 3 and 5 on another lineage. They
  // share state 0, so the source's own part is 3, 5 and 9.
  fake_be_set("state_4", "1/0/2");
  fake_be_set("state_closed_4", "50");
  fake_be_set("state_9", "2/0/3/5");
  fake_be_set("modified_5", "5");
  fake_be_set("new_state_id", "12");
  ReadyServer s(5);
  Client c = s.cl();
  ASSERT_EQ(0, c.client_release_set(89100));
  DB_STATE_INFO merged{};
  ASSERT_EQ(0, vc::state_merge(c, 4, 9, &merged));
  EXPECT_EQ(12, merged.state_id);
  EXPECT_EQ(4, merged.parent_state_id);
  EXPECT_EQ(3, merged.lineage_count) << "the target's ancestors and the target";
  vc::state_free(&merged);
  // The three lists are the target's lineage with itself (0,2,4), the source's states that the
  // target lacks (3,5,9), and the ancestors of the new state 12, again (0,2,4). State 0 is missing
  // from the middle list because its rows are already visible to the target.
  EXPECT_TRUE(called("DB_registered_table_copy_changes 5 12 (0,2,4) (3,5,9) (0,2,4)")) << fake_be_call_log();
  EXPECT_TRUE(called("DB_registered_table_mark_modified 5 12"));
  EXPECT_EQ(0, held_locks(c));
  // A table whose changes cannot be copied or marked takes the new state away again, with
  // what was copied into it, and its code is the answer.
  struct Failure {
    const char* call;
    bool rows_copied;  // the table's copy went through before the failure
  } failures[] = {{"DB_registered_table_copy_changes", false}, {"DB_registered_table_mark_modified", true}};
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.call);
    const char* failing = f.call;
    // Makes this one call fail with -51. The rest of the setup stays, so the merge gets as far as
    // it did above.
    fake_be_set(failing, "-51");
    size_t before = fake_be_call_log().size();
    // Cleared so that the check for state id 0 below shows that a failed merge fills in nothing.
    merged = DB_STATE_INFO{};
    EXPECT_EQ(-51, vc::state_merge(c, 4, 9, &merged));
    std::string log = fake_be_call_log().substr(before);
    // If the copy itself fails, the one table has nothing to take back. If marking fails, the rows
    // are already copied and must be removed from state 12 before the state goes.
    EXPECT_EQ(f.rows_copied, log.find("DB_registered_table_remove_state parcels 12") != std::string::npos) << log;
    EXPECT_NE(std::string::npos, log.find("DB_sp_states_def_delete 1")) << log;
    EXPECT_EQ(0, merged.state_id);
    EXPECT_EQ(0, held_locks(c));
    // Restores success for this call, so that the next round and the rights check below fail for
    // their own reason.
    fake_be_set(failing, "0");
  }
  // Without the rights the new state goes again.
  fake_be_set("permissions", "2");
  fake_be_set("stamp", "2");  // the registration changed: its rights are read again
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::state_merge(c, 4, 9, &merged));
  EXPECT_TRUE(called("DB_sp_states_def_delete 1"));
  EXPECT_EQ(0, held_locks(c));
  s.disconnect_and_join();
}

// 0 - 4 - 5 - 6 - 7 with a version on 7: one trim from 0 to 7, the version moves to 0.
// A leaf nothing needs goes first; a marked one stays.
TEST_F(StateTreeRequests, CompressDeletesLeavesAndTrimsTheChainToTheBase) {
  // Folding stops at a state that must survive. With a marked leaf 8 beside 7 under 6, the base
  // takes in 4, 5 and 6, and 7 stays. With 6 locked by this connection the fold ends at 5. With 5
  // locked elsewhere, 4 goes to the base, 6 folds into 7, and no stretch may cross 5.
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> settings;
    std::vector<std::string> made, not_made;
    // Rows that leave it out get 0, which means no lock; the base state can therefore not be named
    // here.
    int64_t own_lock = 0;  // a state this connection locks exclusively first
  } cases[] = {
      {"the chain to the base",
       {},
       {"DB_instance_compress_log_finish *DELETE LEAF STATES", "DB_instance_compress_log_finish *TRIMMING",
        "DB_instance_compress_log_finish *MOVE TO BASE",
        "DB_registered_table_make_state_base 5 7 (0,4,5,6,7) (0,4,5,6)", "DB_sp_versions_def_change_state VYR 0",
        "DB_trans_set_compress_mode 0", "DB_instance_compress_log_finish SUCCESS"},
       {"DB_registered_table_remove_state "}},
      {"the chain 0, 5, 6, 7 folds in one trim from 0 to 7",
       {{"parentage", "0/0,5/0,6/5,7/6"}, {"range_rows", "5,6"}},
       {"DB_registered_table_make_state_base 5 7 (0,5,6,7) (0,5,6)", "DB_sp_versions_def_change_state VYR 0",
        "DB_instance_compress_log_finish SUCCESS"},
       {"trim_states", "DB_state_partial_lineage_string 6 ", "DB_state_partial_lineage_string 5 "}},
      {"a leaf nothing needs is deleted",
       {{"parentage", "0/0,4/0,5/4,6/5,7/6,8/6"}, {"children_6", "1"}, {"modified_8", "5"}},
       {"DB_registered_table_remove_state parcels 8", "DB_instance_compress_log_finish SUCCESS"}, {}},
      {"a marked leaf stays; the chain folds up to the branch point",
       {{"parentage", "0/0,4/0,5/4,6/5,7/6,8/6"}, {"marked_8", "1"}, {"children_6", "1"}},
       {"DB_registered_table_make_state_base 5 6 (0,4,5,6) (0,4,5)", "DB_instance_compress_log_finish SUCCESS"},
       {"remove_state parcels 8", "(0,4,5,6,7)"}},
      {"a state this connection locks is passed over; the chain below it folds", {},
       {"DB_registered_table_make_state_base 5 5 (0,4,5) (0,4)", "DB_instance_compress_log_finish SUCCESS"},
       {"(0,4,5,6", "trim_states"}, 6},
      {"a state another connection locks survives with the chain under it",
       {{"state_lock_add_5", "-49"}},
       {"DB_state_partial_lineage_string = 6,7", "*MOVE TO BASE", "DB_state_partial_lineage_string = 0,4",
        "DB_instance_compress_log_finish SUCCESS"},
       {"DB_state_partial_lineage_string 7 5", "DB_state_partial_lineage_string 7 4",
        "DB_state_partial_lineage_string 7 0", "DB_state_partial_lineage_string 5 "}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    fake_be_set("current_user", "vyr");
    fake_be_set("admin", "1");
    // Pairs of state and parent: the base names itself as its parent, then 4 hangs on 0, 5 on 4, 6
    // on 5 and 7 on 6.
    fake_be_set("parentage", "0/0,4/0,5/4,6/5,7/6");
    // The version keeps leaf 7 from being deleted as unused, so the chain above it is folded
    // instead. version_rows names the same version with state 7 so that it can be moved to 0.
    fake_be_set("versions_7", "1");
    fake_be_set("version_rows", "vyr.edits/3/1/7");
    fake_be_set("range_rows", "4,5,6");
    // State 5 changed registration 5, which gives the compress a table whose rows have to be
    // moved.
    fake_be_set("modified_5", "5");
    for (auto& [n, v] : k.settings) fake_be_set(n, v);
    ReadyServer s(5);
    Client c = s.cl();
    if (k.own_lock) {
      ASSERT_EQ(0, vc::state_lock(c, k.own_lock, 3));
    }
    // Taken after the optional lock of this connection, so that this lock counts on both sides and
    // the later comparison finds just what the compress left behind.
    int32_t before = held_locks(c);
    EXPECT_EQ(0, vc::state_compress_tree(c));
    std::string log = fake_be_call_log();
    for (auto& m : k.made) EXPECT_NE(std::string::npos, log.find(m)) << m << "\n" << log;
    for (auto& m : k.not_made) EXPECT_EQ(std::string::npos, log.find(m)) << m;
    EXPECT_EQ(before, held_locks(c)) << "the compress lock and the state locks are gone";
    s.disconnect_and_join();
  }
}

// A compress that stops early logs its failure, leaves compress mode and gives every lock
// back.
TEST_F(StateTreeRequests, CompressFailuresEndTheLogAndTheMode) {
  // mode_was_on says whether compress mode was entered before the failure. A refused mode change
  // and a failed parentage scan end before that, so no call to switch it off is expected; the
  // failing table move happens inside it.
  struct Case {
    const char* what;
    const char* setting;
    int32_t rc;
    bool mode_was_on;
  } cases[] = {
      {"compress mode refused", "DB_trans_set_compress_mode", -51, false},
      {"a table's move to the base fails", "DB_registered_table_make_state_base", -51, true},
      {"the parentage scan fails", "DB_state_parentage_scan", -51, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    fake_be_set("current_user", "vyr");
    fake_be_set("admin", "1");
    fake_be_set("parentage", "0/0,4/0,5/4");
    fake_be_set("versions_5", "1");  // a version keeps 5: the chain folds into it
    fake_be_set("range_rows", "4");
    fake_be_set("modified_4", "5");
    // The fake takes the failure as text. The setting's name is the back-end call that fails, and
    // its code must reach the client as well as the log entry.
    fake_be_set(k.setting, std::to_string(k.rc).c_str());
    ReadyServer s(5);
    Client c = s.cl();
    int32_t before = held_locks(c);
    EXPECT_EQ(k.rc, vc::state_compress_tree(c));
    EXPECT_TRUE(called("DB_instance_compress_log_finish FAILURE " + std::to_string(k.rc))) << fake_be_call_log();
    // Equality again checks both ways: leaving a mode that was not entered is as wrong as staying
    // in one that was.
    EXPECT_EQ(k.mode_was_on, called("DB_trans_set_compress_mode 0"));
    EXPECT_TRUE(called("object_lock_delete 7 -1 2 999 2 1")) << "the compress lock is released";
    EXPECT_EQ(before, held_locks(c));
    s.disconnect_and_join();
  }
}

// The pause between building the tree and reshaping it, shortened for the test: both
// lines reach the error log and the compress goes on.
TEST_F(StateTreeRequests, CompressPausesWhenAskedTo) {
  fake_be_set("current_user", "vyr");
  fake_be_set("admin", "1");
  // Base 0, then 4, then 5, which a version keeps. This leaves one chain to fold, so there is work
  // to do after the pause.
  fake_be_set("parentage", "0/0,4/0,5/4");
  fake_be_set("versions_5", "1");
  fake_be_set("range_rows", "4");
  fake_be_set("modified_4", "5");
  // Set before the server starts and removed once the compress has answered, so that later tests
  // in the same process do not pause.
  setenv("VYRSLEEPINCOMPRESS", "3", 1);
  // Shortens the waiting unit to one millisecond. The logged text still speaks of 3 seconds,
  // because it reports the count that was asked for.
  setenv("VYR_WAIT_UNIT_MS", "1", 1);
  ReadyServer s(5);
  Client c = s.cl();
  EXPECT_EQ(0, vc::state_compress_tree(c));
  unsetenv("VYRSLEEPINCOMPRESS");
  unsetenv("VYR_WAIT_UNIT_MS");
  EXPECT_TRUE(called("DB_instance_compress_log_finish SUCCESS")) << fake_be_call_log();
  s.disconnect_and_join();
  // Read after the join, when the server has finished and both lines have been written.
  std::string log = s.log();
  EXPECT_NE(std::string::npos,
            log.find("Pausing 3 seconds in state_compress_tree between tree creation and processing."))
      << log;
  EXPECT_NE(std::string::npos, log.find("Compress continuing."));
}

TEST_F(StateTreeRequests, CompressLogEntryAndReadOnlyServer) {
  {
    // The inner block ends this server and its client before the settings are reset and the
    // read-only server is started.
    ReadyServer s(5);
    Client c = s.cl();
    ASSERT_EQ(0, c.client_release_set(89100));
    DB_COMPRESS_LOG_INFO info{};
    ASSERT_EQ(0, vc::compress_log_get_info(c, 1, &info));
    EXPECT_EQ(7, info.connection_id);
    EXPECT_EQ(9, info.start_state_count);
    EXPECT_EQ(4, info.end_state_count);
    EXPECT_EQ(std::u16string(u"SUCCESS"), info.status);
    // The back-end's failure for a missing entry, which the client must see as QO_NO_COMPRESS_LOG.
    fake_be_set("DB_instance_compress_log_get_info", "-1018");
    EXPECT_EQ(QO_NO_COMPRESS_LOG, vc::compress_log_get_info(c, 2, &info));
    EXPECT_EQ(QO_NO_LOCKS, vc::state_unlock(c, 7)) << "the channel is in step (no such lock held)";
    s.disconnect_and_join();
  }
  // Also wipes the failure set for the compress log, which would otherwise make the read on the
  // read-only server fail.
  SetUp();
  fake_be_set("readonly", "1");
  // As administrator the compress would pass its rights check, so the refusal below is due to the
  // read-only rule.
  fake_be_set("admin", "1");
  StartParams p;
  p.refusal_code = kVersionRefusal;
  ReadyServer s(5, p);
  Client c = s.cl();
  DB_STATE_INFO merged{};
  EXPECT_EQ(kVersionRefusal, vc::state_trim(c, 4, 10));
  EXPECT_EQ(kVersionRefusal, vc::state_merge(c, 4, 10, &merged));
  EXPECT_EQ(kVersionRefusal, vc::state_compress_tree(c));
  DB_COMPRESS_LOG_INFO info{};
  EXPECT_EQ(0, vc::compress_log_get_info(c, 1, &info)) << "reading the log is served";
  // The refusals come before any automatic lock: neither a state lock nor the compress lock was
  // even tried.
  EXPECT_FALSE(called("state_lock_add"));
  EXPECT_FALSE(called("object_lock_add"));
  s.disconnect_and_join();
}

}  // namespace

namespace {

// A server paired with a back-end that has no versioning: every request of this family
// reads its arguments and answers -210, read-only or not, with the channel kept in step;
// a version lookup knows DEFAULT alone and the compress log is still asked.
TEST_F(VersionRequests, ReducedBuildAnswersWithoutVersioning) {
  fake_be_set("reduced_build", "1");
  // Set together with the reduced build to show which answer wins: the requests below must return
  // QO_REDUCED_BUILD and not the read-only refusal code.
  fake_be_set("readonly", "1");
  StartParams p;
  p.refusal_code = kVersionRefusal;
  ReadyServer s(5, p);
  Client c = s.cl();
  // The lambdas marked [&] refer to this object, so it has to be declared before the table and
  // outlive the loop.
  const DB_VERSION_INFO v = version(u"editor1", u"v");
  // what is the request number, with a word added where one request is tried in two ways. Numbers
  // 269 and 288 are the in-transaction forms of 100 and 101.
  struct Case {
    const char* what;
    std::function<int32_t(Client&)> run;
  } cases[] = {
      {"99", [&](Client& c) { return vc::version_alter(c, v); }},
      {"100", [&](Client& c) { return vc::version_change_state(c, v, 9); }},
      {"269", [&](Client& c) { return vc::version_change_state(c, v, 9, true); }},
      {"101", [&](Client& c) {
         DB_VERSION_INFO out{};
         return vc::version_create(c, v, 1, &out);
       }},
      {"288", [&](Client& c) {
         DB_VERSION_INFO out{};
         return vc::version_create(c, v, 1, &out, true);
       }},
      {"102", [](Client& c) { return vc::version_delete(c, u"v"); }},
      {"103", [](Client& c) { return vc::version_rename(c, u"v", u"w"); }},
      {"202", [](Client& c) {
         // Result records are plain locals, since nothing is expected to be filled in when the
         // request is answered with an error.
         DB_VERSION_INFO out{};
         return vc::version_get_by_id(c, 1, &out);
       }},
      {"105", [](Client& c) {
         std::vector<DB_VERSION_INFO> out;
         return vc::version_get_list(c, u"", &out);
       }},
      {"106", [](Client& c) { return vc::state_close(c, 4); }},
      {"107", [](Client& c) { return vc::state_compress_tree(c); }},
      {"108", [](Client& c) {
         DB_STATE_INFO st{};
         return vc::state_create(c, 4, &st);
       }},
      {"254", [](Client& c) {
         DB_STATE_INFO st{};
         return vc::state_new_edit(c, 4, &st);
       }},
      {"109", [](Client& c) { return vc::state_delete(c, 4); }},
      {"110", [](Client& c) { return vc::state_delete_range(c, 4, 6); }},
      {"111 shared", [](Client& c) { return vc::state_lock(c, 4, 2); }},
      {"111 exclusive", [](Client& c) { return vc::state_lock(c, 4, 3); }},
      {"112", [](Client& c) {
         DB_STATE_INFO st{};
         return vc::state_merge(c, 4, 5, &st);
       }},
      {"113", [](Client& c) { return vc::state_open(c, 4); }},
      {"114", [](Client& c) { return vc::state_trim(c, 4, 6); }},
      {"115", [](Client& c) { return vc::state_unlock(c, 4); }},
      {"116", [](Client& c) {
         DB_STATE_INFO st{};
         return vc::state_get_by_id(c, 4, true, &st);
       }},
      {"117", [](Client& c) {
         std::vector<DB_STATE_INFO> out;
         return vc::state_get_list(c, u"", &out);
       }},
      {"260", [](Client& c) { return vc::state_save_to_base(c, 4, 1); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(QO_REDUCED_BUILD, k.run(c));
    // The next request is read from where this one ended.
    DB_VERSION_INFO d{};
    // A lookup after each row turns an unread argument into a failure at the row that caused it.
    // The lower-case spelling also shows that DEFAULT is matched without regard to case.
    EXPECT_EQ(0, vc::version_get_by_name(c, u"default", &d));
  }

  DB_VERSION_INFO d{};
  // Taken before the request, so that a creation time made up at the moment of the lookup cannot
  // be smaller.
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  ASSERT_EQ(0, vc::version_get_by_name(c, u"DEFAULT", &d));
  EXPECT_EQ(std::string(d.tag, 3), "VeR");
  EXPECT_EQ(std::u16string(u"DEFAULT"), d.name);
  EXPECT_EQ(std::u16string(u"VYR"), d.owner);
  EXPECT_EQ(1, d.version_id);
  EXPECT_EQ(1u, d.status);
  EXPECT_EQ(0, d.state_id);
  EXPECT_EQ(std::u16string(), d.description);
  EXPECT_EQ(std::u16string(), d.parent_name);
  EXPECT_GE(d.creation_time, before);
  // Even the qualified name of the same version is unknown here, as are another name and an empty
  // one; the bare word alone is matched.
  for (const char16_t* other : {u"vyr.DEFAULT", u"edits", u""}) {
    EXPECT_EQ(QO_VERSION_NOEXIST, vc::version_get_by_name(c, other, &d));
  }
  DB_COMPRESS_LOG_INFO info{};
  EXPECT_EQ(0, vc::compress_log_get_info(c, 1, &info));
  EXPECT_TRUE(called("DB_instance_compress_log_get_info"));
  // The DEFAULT lookups succeeded without a version call in the log, so the server answered them
  // itself. Neither the refused requests nor their locks reached the back-end either.
  EXPECT_FALSE(called("DB_version_")) << fake_be_call_log();
  EXPECT_FALSE(called("DB_sp_")) << fake_be_call_log();
  EXPECT_FALSE(called("state_lock_add"));
  s.disconnect_and_join();
}

}  // namespace
