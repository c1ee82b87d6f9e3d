// Lock requests and the instance-wide lock and process lists against the fake back-end:
// the shared-state calls each request makes, its refusals and the shape of its reply.
#include <cstring>

#include <vyr/errors.h>

#include "harness.h"

namespace {

constexpr int32_t kLockRefusal = -5000;  // the parent's READONLY code in these tests

// The fake's layer: origin -1000, -1000 and 100 units, so plane 0..10 is system
// 100000..101000.
const double kArea[4] = {0, 0, 10, 10};
// Both minimums lie above the maximums. In a modify request this stands for the whole layer: the
// area lock becomes kind 0 or 1 and keeps its strength, and the logged coordinates are 0.
const double kInverted[4] = {10, 10, 0, 0};

// The tests read the fake's log by plain text, in which a lock call names the connection or layer
// first and the lock's kind after it. Table-driven tests call SetUp again per case to drop the
// earlier settings and calls.
class LockRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_be_reset();
    // Registration 5 is what the table names in these tests lead to; a test that sets it to 0
    // makes the table unregistered.
    fake_be_set("registration_id", "5");
    // Rows of two other connections (8 and 9); 7 is this one.
    fake_be_set("other_connections", "8/100/0,9/101/1");
  }
  // Calls from the first one named on.
  static std::string calls_from(const char* first) {
    std::string log = fake_be_call_log();
    size_t at = log.find(first);
    // Returns an empty string when the call was never made, so a search for a later call in the
    // result then fails too. One positive check thus covers both calls and their order.
    return at == std::string::npos ? "" : log.substr(at);
  }
  static bool called(const std::string& what) { return fake_be_call_log().find(what) != std::string::npos; }
  // Builds the lock record a client would send. The kind isn't part of it; object_lock_add takes
  // that as a separate argument.
  static SVR_OBJECT_LOCK object(int32_t id, int32_t type, int32_t app) {
    SVR_OBJECT_LOCK o{};
    // Four bytes, the three letters and the terminating zero.
    std::memcpy(o.tag, "ObL", 4);
    o.connection_id = 4711;  // the server puts its own connection id in
    o.object_id = id, o.object_type = type, o.application_id = app;
    return o;
  }
  // Reads the lock count of this connection, 7, from the process statistics. The request is open
  // to administrators alone, so a test that calls this must set "admin" to 1. A result of -1 means
  // that the connection had no row in the list.
  static int32_t numlocks(Client& c) {
    std::vector<SVR_PROCESS_STATS> stats;
    EXPECT_EQ(0, c.process_stats_get_all(&stats));
    for (const auto& s : stats)
      if (s.connection_id == 7) return s.numlocks;
    return -1;
  }
};

TEST_F(LockRequests, LayerLockTypesBecomeSharedStateKinds) {
  struct Case {
    SVR_REQUEST_CODE code;
    // The client's type 2 is a shared lock and 1 an update lock. In the shared state they become
    // kinds 0 and 1 for a whole layer and 2 and 3 for an area, so type 1 with kArea is logged as
    // kind 3.
    int32_t type;
    // Null picks the whole-layer request. For an area the server converts to system units before
    // the call: 10 becomes (10 + 1000) * 100 = 101000.
    const double* area;
    int32_t rc;
    const char* call;  // the shared-state call made, "" for none
  } cases[] = {
      {SVR_REQ_LAYER_LOCK_ADD, 2, nullptr, 0, "layer_lock_add 1 0 0 0 0 0"},
      {SVR_REQ_LAYER_LOCK_ADD, 1, nullptr, 0, "layer_lock_add 1 1 0 0 0 0"},
      {SVR_REQ_LAYER_LOCK_ADD_AREA, 2, kArea, 0, "layer_lock_add 1 2 100000 100000 101000 101000"},
      {SVR_REQ_LAYER_LOCK_ADD_AREA, 1, kArea, 0, "layer_lock_add 1 3 100000 100000 101000 101000"},
      {SVR_REQ_LAYER_LOCK_MODIFY_AREA, 2, kArea, 0, "layer_lock_modify 1 2 100000 100000 101000 101000"},
      {SVR_REQ_LAYER_LOCK_MODIFY_AREA, 1, kArea, 0, "layer_lock_modify 1 3 100000 100000 101000 101000"},
      {SVR_REQ_LAYER_LOCK_MODIFY_AREA, 2, kInverted, 0, "layer_lock_modify 1 0 0 0 0 0"},  // whole layer, same strength
      {SVR_REQ_LAYER_LOCK_MODIFY_AREA, 1, kInverted, 0, "layer_lock_modify 1 1 0 0 0 0"},
      // Automatic and unknown kinds are not the client's to place.
      {SVR_REQ_LAYER_LOCK_ADD, 4, nullptr, QO_INVALID_PARAM_VALUE, ""},
      {SVR_REQ_LAYER_LOCK_ADD_AREA, 0, kArea, QO_INVALID_PARAM_VALUE, ""},
      {SVR_REQ_LAYER_LOCK_MODIFY_AREA, 3, kArea, QO_INVALID_PARAM_VALUE, ""},
  };
  // One connection serves all cases, so the log grows from case to case and each case looks just
  // at the part added by its own request.
  ReadyServer s(5);
  Client c = s.cl();
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.code) + " type " + std::to_string(k.type));
    // Remembers the end of the log before the request; the text from there on belongs to this
    // case.
    size_t before = fake_be_call_log().size();
    int32_t rc = k.area ? c.layer_lock_area(k.code, u"gis.parcels", u"shape", k.type, k.area)
                        : c.layer_lock_add(u"gis.parcels", u"shape", k.type);
    EXPECT_EQ(k.rc, rc);
    std::string made = fake_be_call_log().substr(before);
    if (*k.call) {
      EXPECT_NE(std::string::npos, made.find(k.call)) << made;
      // A successful request also ends its transaction, so none stays open behind a placed lock.
      EXPECT_NE(std::string::npos, made.find("DB_trans_def_commit")) << made;
    } else {
      // The common prefix covers add and modify alike: a refused kind reaches neither.
      EXPECT_EQ(std::string::npos, made.find("layer_lock_")) << made;
    }
  }
  s.disconnect_and_join();
}

// Each refusal is checked for its code and for leaving the lock count at 0. The privilege cases
// differ by what the lock permits: a shared lock needs SELECT, an update or exclusive lock a right
// to change the data.
TEST_F(LockRequests, LayerAndTableLockRefusals) {
  struct Case {
    const char* name;
    // Either a value the fake reports, such as privileges or registration flags, or a call that is
    // to return the given code. The latter kind shows that failures of the back-end and of the
    // shared state pass through unchanged.
    const char* setting;
    const char* value;
    SVR_REQUEST_CODE code;
    int32_t type;
    int32_t rc;
  } cases[] = {
      {"unregistered", "registration_id", "0", SVR_REQ_LAYER_LOCK_ADD, 2, QO_TABLE_NOREGISTERED},
      {"registered view", "registration_flags", "128", SVR_REQ_LAYER_LOCK_ADD_AREA, 1, QO_EDITS_REFUSED},
      {"row-locking table", "registration_flags", "32", SVR_REQ_LAYER_LOCK_ADD, 1, QO_ROW_LOCKING_TABLE},
      {"update lock with SELECT only", "layer_privileges", "2", SVR_REQ_LAYER_LOCK_ADD, 1, QO_NO_PERMISSIONS},
      {"shared lock without SELECT", "layer_privileges", "4", SVR_REQ_LAYER_LOCK_ADD_AREA, 2, QO_NO_PERMISSIONS},
      {"inverted update area with SELECT only", "layer_privileges", "2", SVR_REQ_LAYER_LOCK_MODIFY_AREA, 1, QO_NO_PERMISSIONS},
      {"layer lookup fails", "DB_layer_get_info_by_table_name", "-20", SVR_REQ_LAYER_LOCK_ADD, 2, -20},
      {"conflict passes through", "layer_lock_add", "-49", SVR_REQ_LAYER_LOCK_ADD, 1, QO_LOCK_CONFLICT},
      {"exclusive table lock with SELECT only", "table_privileges", "2", SVR_REQ_TABLE_LOCK_ADD, 2, QO_NO_PERMISSIONS},
      {"shared table lock without SELECT", "table_privileges", "16", SVR_REQ_TABLE_LOCK_ADD, 1, QO_NO_PERMISSIONS},
      {"table lock of another mode", "table_privileges", "30", SVR_REQ_TABLE_LOCK_ADD, 3, QO_INVALID_PARAM_VALUE},
      {"table lock on an unregistered table", "registration_id", "0", SVR_REQ_TABLE_LOCK_ADD, 1, QO_TABLE_NOREGISTERED},
      {"table lock conflict", "table_lock_add", "-49", SVR_REQ_TABLE_LOCK_ADD, 2, QO_LOCK_CONFLICT},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    // Needed by numlocks below. It doesn't weaken the cases: missing privileges on the table or
    // layer are still refused to an administrator.
    fake_be_set("admin", "1");
    fake_be_set(k.setting, k.value);
    ReadyServer s(5);
    Client c = s.cl();
    // The request code picks the client call. The modify request gets the inverted area, so its
    // case also shows that turning an area lock into a whole-layer update lock still needs the
    // right to change.
    int32_t rc = k.code == SVR_REQ_TABLE_LOCK_ADD ? c.table_lock_add(u"parcels", k.type)
                 : k.code == SVR_REQ_LAYER_LOCK_ADD ? c.layer_lock_add(u"parcels", u"shape", k.type)
                               : c.layer_lock_area(k.code, u"parcels", u"shape", k.type,
                                                   k.code == SVR_REQ_LAYER_LOCK_MODIFY_AREA ? kInverted : kArea);
    EXPECT_EQ(k.rc, rc);
    EXPECT_EQ(0, numlocks(c)) << "a refused lock is not counted";
    s.disconnect_and_join();
  }
}

// On a read-only connection shared locks are answered with success but not placed, while locks
// meant for changes get the refusal code. A client that takes shared locks as a matter of course
// therefore keeps working.
TEST_F(LockRequests, ReadOnlyConnectionPlacesNothing) {
  fake_be_set("readonly", "1");
  fake_be_set("admin", "1");
  StartParams p;
  p.refusal_code = kLockRefusal;
  ReadyServer s(5, p);
  Client c = s.cl();
  EXPECT_EQ(0, c.layer_lock_add(u"parcels", u"shape", 2));
  EXPECT_EQ(kLockRefusal, c.layer_lock_add(u"parcels", u"shape", 1));
  EXPECT_EQ(0, c.layer_lock_area(SVR_REQ_LAYER_LOCK_ADD_AREA, u"parcels", u"shape", 2, kArea));
  EXPECT_EQ(kLockRefusal, c.layer_lock_area(SVR_REQ_LAYER_LOCK_MODIFY_AREA, u"parcels", u"shape", 1, kArea));
  // Layer lock removal and release of all are refused, while removal of a table or object lock is
  // answered with success and makes no call, in line with the shared locks that were never placed.
  EXPECT_EQ(kLockRefusal, c.layer_lock_delete(u"parcels", u"shape"));
  EXPECT_EQ(kLockRefusal, c.locks_release_all());
  EXPECT_EQ(0, c.table_lock_add(u"parcels", 1));
  EXPECT_EQ(kLockRefusal, c.table_lock_add(u"parcels", 2));
  EXPECT_EQ(0, c.table_lock_delete(u"parcels"));
  EXPECT_EQ(0, c.object_lock_add(object(3, 2, 1), 0));
  EXPECT_EQ(kLockRefusal, c.object_lock_add(object(3, 2, 1), 1));
  EXPECT_EQ(0, c.object_lock_delete(object(3, 2, 1)));
  EXPECT_EQ(kLockRefusal, c.call(SVR_REQ_INSTANCE_SET_STATUS, {2})) << "the instance status is a write too";
  std::string log = fake_be_call_log();  // what the requests made (the close clears the connection's rows)
  s.disconnect_and_join();
  // Prefixes, so that adding, modifying and deleting are ruled out together for every kind of
  // lock.
  for (const char* fn : {"layer_lock_", "table_lock_", "object_lock_", "_delete_user", "DB_instance_set_status"})
    EXPECT_EQ(std::string::npos, log.find(fn)) << fn;
}

// A back-end that offers no permission read of its own: a table lock goes by the
// permissions the connection's registration cache keeps for the table (the user's
// privileges on it); any other failure of the back-end's read is the answer.
TEST_F(LockRequests, WithoutTheBackEndsPermissionReadTheRegistrationsPermissionsDecide) {
  // This code alone sends the server to the permissions it keeps with the registration.
  fake_be_set("DB_registration_get_permissions", std::to_string(QO_OPERATION_NOT_AVAILABLE).c_str());
  fake_be_set("permissions", "2");  // SELECT alone
  ReadyServer s(5);
  Client c = s.cl();
  EXPECT_EQ(0, c.table_lock_add(u"parcels", 1)) << "a shared lock needs SELECT";
  EXPECT_EQ(0, c.table_lock_delete(u"parcels"));
  EXPECT_EQ(QO_NO_PERMISSIONS, c.table_lock_add(u"parcels", 2)) << "an exclusive one a right to change";
  // Changed while the connection stays open, which works because each lock request asks the
  // back-end again. The cached SELECT right would allow this shared lock, so the error shows that
  // a real failure isn't papered over by the cache.
  fake_be_set("DB_registration_get_permissions", std::to_string(QO_DB_IO_ERROR).c_str());
  EXPECT_EQ(QO_DB_IO_ERROR, c.table_lock_add(u"parcels", 1));
  s.disconnect_and_join();
}

TEST_F(LockRequests, LockCountFollowsPlacedAndReleasedLocks) {
  fake_be_set("admin", "1");
  fake_be_set("procstats", "0");  // the counters reach the process row at every change
  ReadyServer s(5);
  Client c = s.cl();
  // One layer lock and one table lock count alike, giving 2. Removing the layer lock leaves 1.
  ASSERT_EQ(0, c.layer_lock_add(u"parcels", u"shape", 1));
  ASSERT_EQ(0, c.table_lock_add(u"parcels", 2));
  EXPECT_EQ(2, numlocks(c));
  ASSERT_EQ(0, c.layer_lock_delete(u"parcels", u"shape"));
  EXPECT_EQ(1, numlocks(c));
  // The shared state now reports that it held no such lock. The count must then stay as it is, or
  // it would drift below the number of locks really held.
  fake_be_set("table_lock_delete", "-48");
  EXPECT_EQ(QO_NO_LOCKS, c.table_lock_delete(u"parcels"));
  EXPECT_EQ(1, numlocks(c)) << "a release that found no lock changes nothing";
  // Releasing all sets the count to 0 whatever it was before, without going through the single
  // table release that is still set to fail.
  ASSERT_EQ(0, c.locks_release_all());
  EXPECT_EQ(0, numlocks(c));
  // The shared state reports success again while the count is already 0, which is the situation
  // that could push it negative.
  fake_be_set("table_lock_delete", "0");
  ASSERT_EQ(0, c.table_lock_delete(u"parcels"));
  EXPECT_EQ(0, numlocks(c)) << "never below 0";
  s.disconnect_and_join();
  // Release of all names this connection only, every kind.
  EXPECT_TRUE(called("layer_locks_delete_user 7\ntable_locks_delete_user 7\nstate_locks_delete_user 7\n"
                     "object_locks_delete_user 7"));
}

TEST_F(LockRequests, LayerLockListOnOneLayer) {
  // Own shared area, connection 8's update layer, 9's automatic area, and a lock on layer 2.
  fake_be_set("layer_locks", "7/1/2/100000/100000/101000/101000,8/1/1,9/1/4/1/1/2/2,8/2/0");
  ReadyServer s(5);
  Client c = s.cl();
  std::vector<SVR_LAYER_LOCK_ENTRY> list;
  ASSERT_EQ(0, c.layer_locks_find(u"parcels", u"shape", &list));
  // A row is connection, layer and kind, with an area for the kinds that have one. 7/1/2 and 8/1/1
  // are listed; 9/1/4 is dropped for its automatic kind and 8/2/0 for its layer.
  ASSERT_EQ(2u, list.size()) << "automatic locks and other layers are not listed";
  EXPECT_EQ(std::u16string(u"vyr_user"), std::u16string(list[0].owner));
  // Kind 2, a shared area lock, is reported by its strength alone; that it covers an area shows in
  // the coordinates.
  EXPECT_EQ(SVR_LOCK_SHARED, list[0].kind);
  // The stored system units go back to plane coordinates: 100000 / 100 - 1000 is 0 and 101000 /
  // 100 - 1000 is 10.
  EXPECT_DOUBLE_EQ(0, list[0].minx);
  EXPECT_DOUBLE_EQ(10, list[0].maxy);
  EXPECT_EQ(std::u16string(u"user8"), std::u16string(list[1].owner));
  EXPECT_EQ(SVR_LOCK_UPDATE, list[1].kind);
  // A lock on the whole layer is reported with an inverted box of extreme values, minimum above
  // maximum, so a client can tell it from a real area.
  EXPECT_EQ(9.9e99, list[1].minx);
  EXPECT_EQ(9.9e99, list[1].miny);
  EXPECT_EQ(-9.9e99, list[1].maxx);
  EXPECT_EQ(-9.9e99, list[1].maxy);
  s.disconnect_and_join();
}

// Runs the same four situations through three requests whose replies differ in shape, and makes a
// further request after each, which would fail if a count had been sent too many or too few times.
TEST_F(LockRequests, PerObjectListsAnswerCodeThenCount) {
  struct Case {
    const char* name;
    const char* setting;
    const char* value;
    int32_t rc;
    int32_t count;  // -1: none sent
  };
  // 73 and 95 send a count only after success; 198 always.
  const char* seeds_layer = "8/1/0";
  // Connection 8 holds a lock of kind 1 on registration 5, the one the table name leads to.
  const char* seeds_table = "8/5/1";
  // Connection, object id, object type, application id and kind.
  const char* seeds_object = "8/3/2/1/1";
  for (SVR_REQUEST_CODE code : {SVR_REQ_LAYER_LOCKS_FIND, SVR_REQ_TABLE_LOCKS_FIND, SVR_REQ_OBJECT_LOCKS_FIND}) {
    // Built inside the loop because the name of the scan call and the count expected after a
    // failure depend on the request.
    Case cases[] = {
        {"nothing locked", "", "", 0, 0},
        {"one holder", "", "", 0, 1},
        {"holder without a process row", "other_connections", "", QO_FAILURE, code == SVR_REQ_OBJECT_LOCKS_FIND ? 0 : -1},
        {"scan fails",
         code == SVR_REQ_LAYER_LOCKS_FIND ? "layer_locks_scan" : code == SVR_REQ_TABLE_LOCKS_FIND ? "table_locks_scan" : "object_locks_scan",
         "-51", -51, code == SVR_REQ_OBJECT_LOCKS_FIND ? 0 : -1},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(std::to_string(code) + ": " + k.name);
      SetUp();
      // The seeding goes by the case's name, so that text is part of the test's logic: under
      // another name the first case would get a holder.
      if (std::strcmp(k.name, "nothing locked") != 0) {
        fake_be_set("layer_locks", seeds_layer);
        fake_be_set("table_locks", seeds_table);
        fake_be_set("object_locks", seeds_object);
      }
      // Runs after the seeds. An empty "other_connections" takes away the process row of
      // connection 8, whose user name the reply needs, while its lock stays.
      if (*k.setting) fake_be_set(k.setting, k.value);
      ReadyServer s(5);
      Client c = s.cl();
      // The count stays -1 when no list is taken over. Layer and table lists are counted after
      // success only; the object list is counted regardless, since its reply carries a count in
      // either case.
      int32_t count = -1, rc = 0;
      if (code == SVR_REQ_LAYER_LOCKS_FIND) {
        std::vector<SVR_LAYER_LOCK_ENTRY> l;
        rc = c.layer_locks_find(u"parcels", u"shape", &l);
        if (rc == 0) count = static_cast<int32_t>(l.size());
      } else if (code == SVR_REQ_TABLE_LOCKS_FIND) {
        std::vector<SVR_TABLE_LOCK_HOLDER> l;
        rc = c.table_locks_find(u"parcels", &l);
        if (rc == 0) count = static_cast<int32_t>(l.size());
        if (count == 1) {
          EXPECT_EQ(1, l[0].kind);
        }
      } else {
        std::vector<SVR_OBJECT_LOCK> l;
        // Object type and application id 0 don't narrow the search: the lock found has type 2 and
        // application 1.
        rc = c.object_locks_find(object(3, 0, 0), &l);
        count = static_cast<int32_t>(l.size());
        if (count == 1) {
          EXPECT_STREQ("ObL", l[0].tag);
          EXPECT_EQ(8, l[0].connection_id);
          EXPECT_EQ(std::u16string(u"user8"), std::u16string(l[0].owner));
          EXPECT_EQ(3, l[0].object_id);
          EXPECT_EQ(2, l[0].object_type);
          EXPECT_EQ(1, l[0].application_id);
          EXPECT_EQ(1, l[0].kind);
        }
      }
      EXPECT_EQ(k.rc, rc);
      EXPECT_EQ(k.count, count);
      // The channel is in step: the next request is answered.
      int32_t id = 0;
      // A simple request with a known answer. Had the reply before it left bytes unread, they
      // would be taken for this answer.
      EXPECT_EQ(0, c.connection_id_get(&id));
      EXPECT_EQ(7, id);
      s.disconnect_and_join();
    }
  }
}

// The client's record names connection 4711, but a lock must never be placed or removed in another
// connection's name, so the log has to show 7.
TEST_F(LockRequests, ObjectLocksCarryTheConnectionsOwnId) {
  ReadyServer s(5);
  Client c = s.cl();
  EXPECT_EQ(0, c.object_lock_add(object(3, 2, 1), 1));
  EXPECT_EQ(0, c.object_lock_add(object(4, 2, 1), 0));
  // Kinds 2 and 3 are refused before the shared state is called; a client may place 0, shared, and
  // 1, exclusive.
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, c.object_lock_add(object(5, 2, 1), 2)) << "automatic kinds are the server's";
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, c.object_lock_add(object(5, 2, 1), 3));
  EXPECT_EQ(0, c.object_lock_delete(object(3, 2, 1)));
  // Set after the earlier requests so that just the next one meets a conflict.
  fake_be_set("object_lock_add", "-49");
  EXPECT_EQ(QO_LOCK_CONFLICT, c.object_lock_add(object(6, 2, 1), 1));
  s.disconnect_and_join();
  // The fields are connection, object id, object type, application id and kind.
  EXPECT_TRUE(called("object_lock_add 7 3 2 1 1\n"));
  EXPECT_TRUE(called("object_lock_add 7 4 2 1 0\n"));
  EXPECT_TRUE(called("object_lock_delete 7 3 2 1 0 0"));
  // Covers the whole log, so the client's number reached no call at all, neither in the adds nor
  // in the delete.
  EXPECT_FALSE(called("4711"));
}

TEST_F(LockRequests, SharedSchemaLocksTakeEveryNameAndStayInStep) {
  // The rows give each qualified name its registration id: parcels 5, roads 6, streets 7.
  fake_be_set("registry_rows", "5/0/gis.parcels,6/0/editor1.roads,7/0/gis.streets");
  ReadyServer s(5);
  Client c = s.cl();
  EXPECT_EQ(0, c.table_shared_schema_lock_add({u"gis.parcels", u"editor1.roads"}));
  // An empty list is valid and leaves the connection usable, unlike the count of -1 sent further
  // down.
  EXPECT_EQ(0, c.table_shared_schema_lock_add({}));
  // From here on the shared state refuses. A success for parcels therefore shows that the server
  // remembered its lock and made no call, while streets, not yet held, does get the conflict.
  fake_be_set("table_shared_schema_lock_add", "-49");
  EXPECT_EQ(0, c.table_shared_schema_lock_add({u"gis.parcels"})) << "held already: not asked again";
  EXPECT_EQ(QO_LOCK_CONFLICT, c.table_shared_schema_lock_add({u"gis.streets"}));
  // Sends the raw request, since a negative count can't come from a list of names.
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, c.call(SVR_REQ_TABLE_SHARED_SCHEMA_LOCK_ADD, {-1}));
  int32_t id = 0;
  EXPECT_EQ(0, c.connection_id_get(&id));
  s.disconnect_and_join();
  EXPECT_TRUE(called("table_shared_schema_lock_add 2 5 6\n"));  // both registrations at once
}

// Goes through the five lists three times over: with nothing locked, with two rows, and with a
// failing scan. After that the fields of single entries are checked.
TEST_F(LockRequests, InstanceLockLists) {
  struct Case {
    SVR_REQUEST_CODE code;
    // Version locks have no table of their own in the shared state. They are object locks of type
    // 1 and application 999, so their list fails with the object scan.
    const char* scan;  // the shared-state call, for its failure
  } cases[] = {{SVR_REQ_LAYER_LOCKS_GET_ALL, "layer_locks_scan"},
               {SVR_REQ_OBJECT_LOCKS_GET_ALL, "object_locks_scan"},
               {SVR_REQ_STATE_LOCKS_GET_ALL, "state_locks_scan"},
               {SVR_REQ_TABLE_LOCKS_GET_ALL, "table_locks_scan"},
               {SVR_REQ_VERSION_LOCKS_GET_ALL, "object_locks_scan"}};
  // Makes the request for a code and keeps just the result and the count; the entries themselves
  // are checked at the end of the test.
  auto fetch = [](Client& c, SVR_REQUEST_CODE code, int32_t* count) -> int32_t {
    switch (code) {
      case SVR_REQ_LAYER_LOCKS_GET_ALL: { std::vector<SVR_INSTANCE_LAYER_LOCK> l; return c.layer_locks_get_all(&l, count); }
      case SVR_REQ_OBJECT_LOCKS_GET_ALL: { std::vector<SVR_OBJECT_LOCK> l; return c.object_locks_get_all(&l, count); }
      case SVR_REQ_STATE_LOCKS_GET_ALL: { std::vector<SVR_INSTANCE_STATE_LOCK> l; return c.state_locks_get_all(&l, count); }
      case SVR_REQ_TABLE_LOCKS_GET_ALL: { std::vector<SVR_INSTANCE_TABLE_LOCK> l; return c.table_locks_get_all(&l, count); }
      default: { std::vector<SVR_INSTANCE_VERSION_LOCK> l; return c.version_locks_get_all(&l, count); }
    }
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.code);
    int32_t count = -1;
    {
      SetUp();  // no locks at all
      ReadyServer s(5);
      Client c = s.cl();
      EXPECT_EQ(0, fetch(c, k.code, &count));
      EXPECT_EQ(0, count);
      s.disconnect_and_join();
      // The row count already says 0, so the server can answer without holding the table for a
      // scan.
      EXPECT_FALSE(called(k.scan)) << "an empty table is not scanned";
    }
    {
      SetUp();
      // Two rows are seeded for each kind of lock. Of the object locks just 8/3/1/999 has the type
      // and application of a version lock, so the version list has 1 entry where the others have
      // 2.
      fake_be_set("layer_locks", "8/1/0,9/2/3/1/1/2/2");
      fake_be_set("state_locks", "8/5000000000/1,9/6/2");
      fake_be_set("table_locks", "8/5/1,9/6/2");
      fake_be_set("object_locks", "8/3/1/999,9/4/2/1/1");
      // Counted before two of the rows came: they are still listed.
      for (const char* item : {"row_count_1", "row_count_4", "row_count_5", "row_count_6"}) fake_be_set(item, "1");
      ReadyServer s(5);
      Client c = s.cl();
      EXPECT_EQ(0, fetch(c, k.code, &count));
      EXPECT_EQ(k.code == SVR_REQ_VERSION_LOCKS_GET_ALL ? 1 : 2, count);
      // Changed on the same connection after a good reply, so the failing reply must also reset
      // the count from the earlier call to 0.
      fake_be_set(k.scan, "-51");
      EXPECT_EQ(-51, fetch(c, k.code, &count));
      EXPECT_EQ(0, count) << "a failure still sends a count of 0";
      s.disconnect_and_join();
    }
  }
  // Entry fields.
  SetUp();
  fake_be_set("layer_locks", "8/1/3/1/1/2/2");
  fake_be_set("state_locks", "8/5000000000/1");
  fake_be_set("table_locks", "9/6/2");
  // The first row is a version lock and also an ordinary entry in the object list; the second
  // appears in the object list alone.
  fake_be_set("object_locks", "8/3/1/999/1,9/4/2/1/0");
  ReadyServer s(5);
  Client c = s.cl();
  std::vector<SVR_INSTANCE_LAYER_LOCK> layers;
  ASSERT_EQ(0, c.layer_locks_get_all(&layers));
  ASSERT_EQ(1u, layers.size());
  EXPECT_EQ(8, layers[0].connection_id);
  EXPECT_EQ(1, layers[0].layer_id);
  EXPECT_EQ(3, layers[0].kind);
  std::vector<SVR_INSTANCE_STATE_LOCK> states;
  ASSERT_EQ(0, c.state_locks_get_all(&states));
  ASSERT_EQ(1u, states.size());
  // 5000000000 is above 2^32 and would arrive changed if any step on the way held it in 32 bits.
  EXPECT_EQ(5000000000LL, states[0].state_id) << "state ids travel whole";
  std::vector<SVR_INSTANCE_TABLE_LOCK> tables;
  ASSERT_EQ(0, c.table_locks_get_all(&tables));
  ASSERT_EQ(1u, tables.size());
  EXPECT_EQ(9, tables[0].connection_id);
  EXPECT_EQ(6, tables[0].registration_id);
  EXPECT_EQ(2, tables[0].kind);
  std::vector<SVR_OBJECT_LOCK> objects;
  ASSERT_EQ(0, c.object_locks_get_all(&objects));
  ASSERT_EQ(2u, objects.size());
  EXPECT_EQ(std::u16string(u"user9"), std::u16string(objects[1].owner));
  EXPECT_EQ(9, objects[1].connection_id);
  std::vector<SVR_INSTANCE_VERSION_LOCK> versions;
  ASSERT_EQ(0, c.version_locks_get_all(&versions));
  ASSERT_EQ(1u, versions.size());
  EXPECT_EQ(8, versions[0].connection_id);
  // The object id of the lock is the version's id.
  EXPECT_EQ(3, versions[0].version_id);
  EXPECT_EQ(1, versions[0].kind);
  s.disconnect_and_join();
}

TEST_F(LockRequests, ObjectLockOfAConnectionWithoutProcessRow) {
  // Connection 12 is neither this one nor among 8 and 9, so no process row can supply its user
  // name. The whole list then fails, whereas the holders of a single version leave such a
  // connection out.
  fake_be_set("object_locks", "12/3/2/1/1");
  ReadyServer s(5);
  Client c = s.cl();
  std::vector<SVR_OBJECT_LOCK> l;
  int32_t count = -1;
  EXPECT_EQ(QO_FAILURE, c.object_locks_get_all(&l, &count));
  EXPECT_EQ(0, count);
  s.disconnect_and_join();
}

TEST_F(LockRequests, ProcessListsAreTheAdministratorsOnly) {
  for (bool admin : {false, true}) {
    SCOPED_TRACE(admin ? "admin" : "user");
    SetUp();
    fake_be_set("admin", admin ? "1" : "0");
    ReadyServer s(5);
    Client c = s.cl();
    std::vector<SVR_PROCESS_STATS> stats;
    std::vector<SVR_USER_ENTRY> users;
    // The start value is neither a possible count nor the -1 the client reports when no count was
    // sent, so an untouched variable would show.
    int32_t stats_count = -2, users_count = -2;
    EXPECT_EQ(admin ? 0 : QO_NO_PERMISSIONS, c.process_stats_get_all(&stats, &stats_count));
    EXPECT_EQ(admin ? 0 : QO_NO_PERMISSIONS, c.users_get_all(&users, &users_count));
    // The three rows are this connection and connections 8 and 9.
    EXPECT_EQ(admin ? 3 : 0, stats_count) << "240 sends its count also after a refusal";
    EXPECT_EQ(admin ? 3 : -1, users_count) << "241 sends its count only after success";
    if (admin) {
      // Connection 8 was seeded as 8/100/0 and 9 as 9/101/1: id, process id and whether it is
      // connected directly. This connection's own row comes first.
      ASSERT_EQ(3u, users.size());
      EXPECT_EQ(8, users[1].connection_id);
      EXPECT_EQ(100, users[1].pid);
      EXPECT_EQ(1700000000, users[1].start_time);
      EXPECT_EQ(std::u16string(u"node8"), std::u16string(users[1].nodename));
      EXPECT_EQ(std::u16string(u"user8"), std::u16string(users[1].owner));
      EXPECT_EQ(1, users[2].direct_connect);
      EXPECT_EQ(11, stats[1].rcount);
    }
    s.disconnect_and_join();
    // The purge changes shared tables, so a refused user must not set it off.
    EXPECT_EQ(admin, called("lock_and_process_tables_purge")) << "dead connections go before the user list";
  }
}

// 2147483648 is one more than a signed 32-bit field can hold. The server answers with an error
// instead of sending a wrapped, negative number.
TEST_F(LockRequests, ProcessValuesBeyondTheirFieldsAreRefused) {
  struct Case {
    const char* setting;
    const char* value;
    SVR_REQUEST_CODE code;
  } cases[] = {{"other_rcount", "2147483648", SVR_REQ_PROCESS_STATS_GET_ALL},
               {"other_start_time", "2147483648", SVR_REQ_USERS_GET_ALL}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.setting);
    SetUp();
    fake_be_set("admin", "1");
    fake_be_set(k.setting, k.value);
    ReadyServer s(5);
    Client c = s.cl();
    int32_t count = -2;
    if (k.code == SVR_REQ_PROCESS_STATS_GET_ALL) {
      std::vector<SVR_PROCESS_STATS> l;
      EXPECT_EQ(QO_VALUE_TOO_LARGE_FOR_CLIENT, c.process_stats_get_all(&l, &count));
      // The two requests keep their reply shapes for this failure too: process statistics send a
      // count of 0, the user list sends none.
      EXPECT_EQ(0, count);
    } else {
      std::vector<SVR_USER_ENTRY> l;
      EXPECT_EQ(QO_VALUE_TOO_LARGE_FOR_CLIENT, c.users_get_all(&l, &count));
      EXPECT_EQ(-1, count);
    }
    s.disconnect_and_join();
  }
}

// No field of the lock requests changes width with the client's release: every
// release gets the same bytes.
TEST_F(LockRequests, RepliesAreTheSameForEveryClientRelease) {
  // The releases lie on both sides of the points at which other requests change their field
  // widths, 89100 and 89312.
  for (int32_t release : {89000, 89100, 89311, 89312, 103006}) {
    SCOPED_TRACE(release);
    SetUp();
    fake_be_set("admin", "1");
    fake_be_set("state_locks", "8/5000000000/1");
    fake_be_set("object_locks", "8/3/2/1/1");
    fake_be_set("table_locks", "8/5/2");
    ReadyServer s(5);
    // The state id needs 64 bits even for the oldest of these clients, and it is neither cut nor
    // refused.
    Client c = s.cl();
    ASSERT_EQ(0, c.client_release_set(release));
    std::vector<SVR_INSTANCE_STATE_LOCK> states;
    ASSERT_EQ(0, c.state_locks_get_all(&states));
    ASSERT_EQ(1u, states.size());
    EXPECT_EQ(5000000000LL, states[0].state_id);
    std::vector<SVR_OBJECT_LOCK> objects;
    ASSERT_EQ(0, c.object_locks_find(object(3, 0, 0), &objects));
    ASSERT_EQ(1u, objects.size());
    std::vector<SVR_TABLE_LOCK_HOLDER> holders;
    ASSERT_EQ(0, c.table_locks_find(u"parcels", &holders));
    ASSERT_EQ(1u, holders.size());
    EXPECT_EQ(0, c.table_lock_add(u"parcels", 1));
    std::vector<SVR_USER_ENTRY> users;
    ASSERT_EQ(0, c.users_get_all(&users));
    EXPECT_EQ(3u, users.size());
    s.disconnect_and_join();
  }
}

// ---- version locks ----

TEST_F(LockRequests, VersionLocksAreObjectLocksOnTheVersionId) {
  // The logged call names connection 7, the version's id, type 1, application 999 and the mode.
  // Names without an owner are looked up under the connected user: "work" is vyr_user.work with id
  // 12.
  struct Case {
    const char* name;
    const char* setting;
    const char* value;
    SVR_REQUEST_CODE code;
    const char16_t* version;
    // Modes 0 and 1 are shared and exclusive. Mode 2 is accepted here, although object_lock_add
    // refuses that kind to a client; 7 is refused before any call. Unlocking doesn't use it.
    int16_t mode;
    int32_t rc;
    const char* call;  // the shared-state call made, "" for none
  } cases[] = {
      {"exclusive on the user's own", "", "", SVR_REQ_VERSION_LOCK, u"work", 1, 0, "object_lock_add 7 12 1 999 1\n"},
      {"shared on a qualified name", "", "", SVR_REQ_VERSION_LOCK, u"vyr.DEFAULT", 0, 0, "object_lock_add 7 1 1 999 0\n"},
      {"release", "", "", SVR_REQ_VERSION_UNLOCK, u"work", 0, 0, "object_lock_delete 7 12 1 999 0 0\n"},
      {"no such version", "", "", SVR_REQ_VERSION_LOCK, u"gis.gone", 1, QO_VERSION_NOEXIST, ""},
      {"release of no such version", "", "", SVR_REQ_VERSION_UNLOCK, u"gone", 0, QO_VERSION_NOEXIST, ""},
      {"automatic exclusive kind with change access", "", "", SVR_REQ_VERSION_LOCK, u"work", 2, 0, "object_lock_add 7 12 1 999 2\n"},
      {"unknown kind", "", "", SVR_REQ_VERSION_LOCK, u"work", 7, QO_INVALID_PARAM_VALUE, ""},
      {"conflict passes through", "object_lock_add", "-49", SVR_REQ_VERSION_LOCK, u"work", 1, QO_LOCK_CONFLICT,
       "object_lock_add 7 12 1 999 1\n"},
      {"release of a lock not held", "object_lock_delete", "-48", SVR_REQ_VERSION_UNLOCK, u"work", 0, QO_NO_LOCKS,
       "object_lock_delete 7 12 1 999 0 0\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    // Each entry is a qualified name and a version id. "gone" and "gis.gone" are left out on
    // purpose.
    fake_be_set("versions", "vyr_user.work/12,vyr.DEFAULT/1");
    fake_be_set("version_status", "1");  // public: any user may lock them
    if (*k.setting) fake_be_set(k.setting, k.value);
    ReadyServer s(5);
    Client c = s.cl();
    // A conflict or a missing lock is found by the shared state, so those cases expect the call
    // and the error together; an unknown version or kind is stopped earlier.
    EXPECT_EQ(k.rc, k.code == SVR_REQ_VERSION_LOCK ? c.version_lock(k.version, k.mode) : c.version_unlock(k.version));
    int32_t id = 0;
    EXPECT_EQ(0, c.connection_id_get(&id)) << "the channel is in step";
    s.disconnect_and_join();
    if (*k.call)
      EXPECT_TRUE(called(k.call)) << fake_be_call_log();
    else
      EXPECT_FALSE(called("object_lock_")) << fake_be_call_log();
  }
}

TEST_F(LockRequests, VersionLockHoldersAndReadOnly) {
  fake_be_set("versions", "vyr_user.work/12");
  // 8 and 9 hold version 12, 12 holds it without a process row; 8 also holds version 13
  // and an object lock on object 12 of another type.
  fake_be_set("object_locks", "8/12/1/999/1,9/12/1/999/0,12/12/1/999/1,8/13/1/999/1,8/12/2/1/1");
  ReadyServer s(5);
  Client c = s.cl();
  std::vector<SVR_VERSION_LOCK_HOLDER> holders;
  int32_t count = -1;
  ASSERT_EQ(0, c.version_locks_find(u"work", &holders, &count));
  // Of the five rows two remain: the row of connection 12 has no process row, 8/13 belongs to
  // another version, and 8/12/2 is an object of another type with the same id.
  ASSERT_EQ(2, count) << "a holder that is gone is left out";
  EXPECT_EQ(std::u16string(u"user8"), std::u16string(holders[0].owner));
  EXPECT_EQ(1, holders[0].kind);
  EXPECT_EQ(std::u16string(u"user9"), std::u16string(holders[1].owner));
  EXPECT_EQ(0, holders[1].kind);
  // The count is still 2 from the request before, so the 0 below must come from this reply.
  EXPECT_EQ(QO_VERSION_NOEXIST, c.version_locks_find(u"gone", &holders, &count));
  EXPECT_EQ(0, count) << "a failure still sends a count of 0";
  fake_be_set("object_locks_scan", "-51");
  EXPECT_EQ(-51, c.version_locks_find(u"work", &holders, &count));
  EXPECT_EQ(0, count);
  s.disconnect_and_join();
  // The scan is already narrowed to version 12, type 1 and application 999, so the other rows are
  // left out by the shared state's search.
  EXPECT_TRUE(called("object_locks_scan 7 12 1 999 0"));

  // Starts a second part with an empty log, which the last check relies on: the locks of the first
  // part would otherwise be found.
  SetUp();
  fake_be_set("versions", "vyr_user.work/12");
  fake_be_set("readonly", "1");
  StartParams p;
  p.refusal_code = kLockRefusal;
  ReadyServer r(5, p);
  Client rc = r.cl();
  // As with the other shared locks, a read-only connection gets success and nothing is placed; the
  // unlock is answered in the same way.
  EXPECT_EQ(0, rc.version_lock(u"work", 0));
  EXPECT_EQ(kLockRefusal, rc.version_lock(u"work", 1));
  EXPECT_EQ(0, rc.version_unlock(u"work"));
  r.disconnect_and_join();
  EXPECT_FALSE(called("object_lock_"));
}

// ---- row locks ----

class RowLockRequests : public LockRequests {
 protected:
  void SetUp() override {
    // Has to come first, because it resets the fake and would wipe the two settings below.
    LockRequests::SetUp();
    fake_be_set("row_locking", "1");
    fake_be_set("registration_flags", "1");  // a row-id column
  }
};

// The cases follow the order of the checks: back-end, registration, privileges, row-id column,
// state, then the rows themselves. On a versioned table the server first takes a lock on the state
// and must give it back on every way out.
TEST_F(RowLockRequests, AddChecksInOrderAndReleasesWhatItTook) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> settings;
    // -1 means that no state is given. A plain table refuses a state, and a versioned one refuses
    // to go without.
    int64_t state;
    int32_t rc;
    // The row that stopped the request, 0 when no single row is to blame.
    int64_t failed;
    // True also for refusals found after the state was locked, such as another user's state or a
    // closed one. When the state lock itself meets a conflict there is nothing to give back.
    bool state_released;  // an automatic state lock was taken and given back
  } cases[] = {
      {"placed", {}, -1, 0, 0, false},
      {"back-end keeps no row locks", {{"row_locking", "0"}}, -1, QO_OPERATION_NOT_AVAILABLE, 0, false},
      {"unregistered", {{"registration_id", "0"}}, -1, QO_TABLE_NOREGISTERED, 0, false},
      {"a view", {{"registration_flags", "129"}}, -1, QO_EDITS_REFUSED, 0, false},
      {"SELECT only", {{"table_privileges", "2"}}, -1, QO_NO_PERMISSIONS, 0, false},
      {"INSERT only", {{"table_privileges", "10"}}, -1, QO_NO_PERMISSIONS, 0, false},
      {"DELETE is enough", {{"table_privileges", "18"}}, -1, 0, 0, false},
      {"no row-id column", {{"registration_flags", "0"}}, -1, QO_LOG_NO_ROWID_COLUMN, 0, false},
      {"state on a plain table", {}, 5, QO_TABLE_NOT_VERSIONED, 0, false},
      {"versioned without a state", {{"registration_flags", "9"}}, -1, QO_INVALID_STATE_ID, 0, false},
      {"versioned, state locked by another", {{"registration_flags", "9"}, {"state_lock_add", "-49"}}, 5,
       QO_AUTO_STATE_LOCK_CONFLICT, 0, false},
      {"versioned, another user's state", {{"registration_flags", "9"}, {"state_owner", "gis"}}, 5,
       QO_NO_PERMISSIONS, 0, true},
      {"versioned, closed state", {{"registration_flags", "9"}, {"state_closed", "1700000000"}}, 5,
       QO_STATE_HAS_CHILDREN, 0, true},
      {"versioned, placed", {{"registration_flags", "9"}}, 5, 0, 0, true},
      {"row held by another", {{"DB_row_lock_add", "-22"}, {"row_lock_failed_id", "3000000000"}}, -1,
       QO_ROW_NOEXIST, 3000000000LL, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    for (const auto& kv : k.settings) fake_be_set(kv.first, kv.second);
    ReadyServer s(5);
    Client c = s.cl();
    // A release with 64-bit row ids, needed for the failed id 3000000000.
    ASSERT_EQ(0, c.client_release_set(103006));
    // Starts at -1, so that a 0 shows that the reply carried the field even when the request was
    // refused early.
    int64_t failed = -1;
    // Sent unsorted and with 5 twice. The expected call has 3 and 5, each once; a fixed order
    // keeps two connections that lock the same rows from waiting on each other in opposite order.
    EXPECT_EQ(k.rc, c.row_lock_add(u"parcels", {5, 3, 5}, k.state, &failed));
    EXPECT_EQ(k.failed, failed);
    int32_t id = 0;
    EXPECT_EQ(0, c.connection_id_get(&id)) << "the channel is in step";
    s.disconnect_and_join();
    std::string log = fake_be_call_log();
    if (k.rc == 0) {
      // The stream is prepared for the 3 ids as sent, before the repeated one is dropped.
      EXPECT_TRUE(called("DB_row_lock_init 0x101 3\n")) << log;
      EXPECT_TRUE(called("DB_row_lock_add " + std::to_string(k.state) + " 3 5\n")) << "sorted, no repeats\n" << log;
      EXPECT_NE(std::string::npos, calls_from("DB_row_lock_add").find("DB_trans_def_commit")) << log;
    }
    // One row that can't be locked undoes the whole request, so the client never holds just a part
    // of the rows it asked for.
    if (k.rc == QO_ROW_NOEXIST) {
      EXPECT_NE(std::string::npos, calls_from("DB_row_lock_add").find("DB_trans_updt_rollback")) << log;
    }
    // The delete must appear exactly where the state lock had been taken, after success as well as
    // after a refusal.
    EXPECT_EQ(k.state_released, called("state_lock_delete 5 1")) << log;
    // The private stream never outlives the call.
    EXPECT_EQ(called("DB_stream_init"), called("DB_stream_free")) << log;
  }
}

// Removal differs from placing in two ways: the ids go to the back-end in the order sent, and a
// failure on one row still commits the others.
TEST_F(RowLockRequests, RemovalCommitsWhatSucceededAndAnswersTheFailure) {
  fake_be_set("DB_row_lock_remove_by_ids", "-22");
  ReadyServer s(5);
  Client c = s.cl();
  int64_t failed = -1;
  EXPECT_EQ(QO_ROW_NOEXIST, c.row_lock_remove_by_ids(u"parcels", {9, 4}, -1, &failed));
  // The failure is answered without naming a row.
  EXPECT_EQ(0, failed);
  fake_be_set("table_privileges", "10");
  EXPECT_EQ(QO_NO_PERMISSIONS, c.row_lock_remove_by_ids(u"parcels", {9}, -1, &failed));
  s.disconnect_and_join();
  EXPECT_TRUE(called("DB_row_lock_init 0x8 2\n"));
  EXPECT_TRUE(called("DB_row_lock_remove_by_ids -1 9 4\n")) << "removed as sent";
  // The commit has to come after the removal, even though that call returned an error. A rollback
  // would bring back locks the client meant to give up.
  EXPECT_NE(std::string::npos, calls_from("DB_row_lock_remove_by_ids").find("DB_trans_def_commit"));
  EXPECT_FALSE(called("DB_trans_updt_rollback"));
}

TEST_F(RowLockRequests, ListsOfAllHoldersAndOfOneUser) {
  fake_be_set("row_locks", "10/editor1,11/gis,12/editor1");
  ReadyServer s(5);
  Client c = s.cl();
  std::vector<int64_t> ids;
  std::vector<std::u16string> users;
  // An empty user name asks for the locks of all users and brings a second list, matched by
  // position: row 11 belongs to gis because both stand second.
  ASSERT_EQ(0, c.row_lock_get(u"parcels", u"", &ids, &users));
  EXPECT_EQ((std::vector<int64_t>{10, 11, 12}), ids);
  EXPECT_EQ((std::vector<std::u16string>{u"editor1", u"gis", u"editor1"}), users) << "one holder per id, in order";
  ASSERT_EQ(0, c.row_lock_get(u"parcels", u"gis", &ids, &users));
  EXPECT_EQ((std::vector<int64_t>{11}), ids);
  // The names from the previous call must be gone, since the caller already knows whose rows were
  // asked for.
  EXPECT_TRUE(users.empty()) << "163 sends no names";
  fake_be_set("row_locks", "");
  ASSERT_EQ(0, c.row_lock_get(u"parcels", u"", &ids, &users));
  EXPECT_TRUE(ids.empty());
  // Without SELECT the list is refused. The privileges are restored before the next step, so that
  // the failure of the back-end's read can be reached.
  fake_be_set("table_privileges", "16");
  EXPECT_EQ(QO_NO_PERMISSIONS, c.row_lock_get(u"parcels", u"", &ids, &users));
  fake_be_set("table_privileges", "30");
  fake_be_set("DB_row_lock_get_where", "-51");
  EXPECT_EQ(-51, c.row_lock_get(u"parcels", u"", &ids, &users));
  int32_t id = 0;
  EXPECT_EQ(0, c.connection_id_get(&id));
  s.disconnect_and_join();
  EXPECT_TRUE(called("DB_row_lock_init 0x60 250\n"));
  // The list of all holders goes through the general search with a condition that holds for every
  // row; the list of one user has a call of its own.
  EXPECT_TRUE(called("DB_row_lock_get_where 1 = 1\n"));
  EXPECT_TRUE(called("DB_row_lock_get_by_user gis\n"));
  EXPECT_EQ(std::string::npos, calls_from("DB_row_lock_is_enable").find("DB_trans_def_start"))
      << "listing starts no transaction";
}

// Counts and ids are 32-bit below release 89312, the state below 89100.
TEST_F(RowLockRequests, WireWidthsFollowTheClientRelease) {
  struct Case {
    int32_t release;
    // A list with 3000000000 is refused below 89312. The limit is per list: one id that is too
    // large leaves the client with no ids at all.
    bool fits;  // a list with an id above 2^31 - 1 fits the client's fields
  } cases[] = {{89000, false}, {89100, false}, {89311, false}, {89312, true}, {103006, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.release);
    SetUp();
    fake_be_set("registration_flags", "9");  // versioned: the state id is read and used
    ReadyServer s(5);
    Client c = s.cl();
    ASSERT_EQ(0, c.client_release_set(k.release));
    // The state 2000000000 is below 2^31, so the narrow field of release 89000 can carry it too.
    // If the server read a wrong width, the ids 7 and 6 after it would come out wrong.
    ASSERT_EQ(0, c.row_lock_add(u"parcels", {7, 6}, 2000000000));
    // The call is still made with the state and no ids, which shows in the log as the state alone.
    ASSERT_EQ(0, c.row_lock_add(u"parcels", {}, 3)) << "no ids, the state still read";
    fake_be_set("DB_row_lock_add", "-22");
    fake_be_set("row_lock_failed_id", "77");
    int64_t failed = 0;
    // The failed id 77 fits the fields of all these releases and has to arrive unchanged in either
    // width.
    EXPECT_EQ(QO_ROW_NOEXIST, c.row_lock_add(u"parcels", {77}, 4, &failed));
    EXPECT_EQ(77, failed);
    fake_be_set("row_locks", "1/gis,3000000000/gis");
    std::vector<int64_t> ids;
    std::vector<std::u16string> users;
    EXPECT_EQ(k.fits ? 0 : QO_VALUE_TOO_LARGE_FOR_CLIENT, c.row_lock_get(u"parcels", u"", &ids, &users));
    EXPECT_EQ(k.fits ? 2u : 0u, ids.size());
    // The same request with small ids succeeds for every release, on the connection whose last
    // reply may have been a refusal.
    fake_be_set("row_locks", "1/gis,2/gis");
    EXPECT_EQ(0, c.row_lock_get(u"parcels", u"gis", &ids, &users));
    EXPECT_EQ(2u, ids.size());
    s.disconnect_and_join();
    EXPECT_TRUE(called("DB_row_lock_add 2000000000 6 7\n"));
    EXPECT_TRUE(called("DB_row_lock_add 3\n"));
  }
}

// Placing and removing row locks both get the refusal code here, unlike shared table or object
// locks, while listing is just a read and stays allowed.
TEST_F(RowLockRequests, ReadOnlyPlacesAndRemovesNothing) {
  fake_be_set("readonly", "1");
  StartParams p;
  p.refusal_code = kLockRefusal;
  ReadyServer s(5, p);
  Client c = s.cl();
  int64_t failed = -1;
  EXPECT_EQ(kLockRefusal, c.row_lock_add(u"parcels", {1}, -1, &failed));
  // The refusal still carries the failed id field, which overwrites the -1 set above.
  EXPECT_EQ(0, failed);
  EXPECT_EQ(kLockRefusal, c.row_lock_remove_by_ids(u"parcels", {1}, -1));
  std::vector<int64_t> ids;
  EXPECT_EQ(0, c.row_lock_get(u"parcels", u"", &ids));
  s.disconnect_and_join();
  EXPECT_FALSE(called("DB_row_lock_add"));
  EXPECT_FALSE(called("DB_row_lock_remove"));
}

// The fake has three instances, but the scan fails: the code comes back unchanged, no partial list
// is handed over, and the next request on the connection is answered.
TEST_F(LockRequests, InstanceListScanFailureIsAnswered) {
  fake_be_set("instances", "3");
  fake_be_set("DB_instance_scan", "-51");
  ReadyServer s(5);
  Client c = s.cl();
  std::vector<DB_INSTANCE_INFO> list;
  EXPECT_EQ(-51, c.instance_list(&list));
  EXPECT_TRUE(list.empty());
  int32_t id = 0;
  EXPECT_EQ(0, c.connection_id_get(&id));
  s.disconnect_and_join();
}

}  // namespace
