// Locks on DB2's store over the scripted driver: each lock call's procedure, markers and
// bound values, and what each answer code of the procedure becomes, with the autonomous
// connection committed or rolled back; the manager's lists over those calls; the shared
// table locks in calls of 180 registrations; the lock rows read back.
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "shared_state/db2_store.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/sm_locks.h"

namespace {

using db2test::scripted_db2;
using vyr::db2::db_shared_state_store;

// Fixture for lock calls on an instance opened as EDITOR1. Its helpers queue a procedure call and
// its answer, and cut the transaction log so that a test sees only what its own call committed or
// rolled back.
class Db2StoreLocks : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("EDITOR1", u"editor1"); }
  // A call on the autonomous connection with its inputs and the two outputs; the answer
  // code and message.
  void expect_call(const char* sql, std::vector<std::string> inputs, const char* code = "0",
                   const char* message = "") {
    scripted_db2().expect(sql);
    scripted_db2().on_connection(autonomous_);
    // Every lock procedure here ends in an answer code and a message, so callers of this helper
    // list only the inputs.
    inputs.push_back("<out>");
    inputs.push_back("<out>");
    // Output positions count from 1. One input, {"7"}, makes n = 3, with the code at 2 and the
    // message at 3.
    const int n = int(inputs.size());
    scripted_db2().binds(inputs);
    scripted_db2().output(n - 1, code);
    scripted_db2().output(n, message);
  }
  // A handle of a direct-connect connection with id 7.
  SM_HANDLE* open_handle() {
    scripted_db2().expect("SELECT NEXTVAL FOR VYR.CONNECTION_ID_GENERATOR FROM SYSIBM.SYSDUMMY1");
    scripted_db2().column("1", SQL_BIGINT, 19, 0, false);
    scripted_db2().row({"7"});
    SM_HANDLE* sm = nullptr;
    // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and cannot stand in a
    // function that returns a handle.
    EXPECT_EQ(SM_server_open(inst_, "db2svc", nullptr, 1, 0, 60, nullptr, &sm, nullptr), 0);
    return sm;
  }
  // The close clears the connection's layer, state, table and object locks and removes its process
  // row last. All five calls must be queued, in this order, before SM_server_close.
  void close_handle(SM_HANDLE* sm) {
    for (const char* sql : {" call VYR.vyr_del_lyrLkbyId (?,?,?) ", "call VYR.vyr_del_stLk_byId (?,?,?)",
                            "call VYR.vyr_del_tabLkbyId (?,?,?)", "call VYR.vyr_del_objLkbyId (?,?,?)",
                            "call VYR.vyr_delete_pinfo (?,?,?) "})
      expect_call(sql, {"7"});
    EXPECT_EQ(SM_server_close(sm, 1), 0);
  }
  std::string transactions_since(size_t mark) { return scripted_db2().transactions().substr(mark); }
  // One entry of the transaction log, written as "commit" or "rollback", the connection number and
  // a semicolon. The number lets a test tell the autonomous connection from the primary.
  std::string commit() { return "commit " + std::to_string(autonomous_) + ";"; }
  std::string rollback() { return "rollback " + std::to_string(autonomous_) + ";"; }
};

// What a call leaves of the autonomous connection's unit of work.
enum class Ends { kCommitted, kRolledBack, kCommittedThenRolledBack };

// One row of the table below: the call expected, the code the procedure answers, the result the
// store must return, and how the transaction must end.
struct CallCase {
  const char* what;
  const char* sql;
  std::vector<std::string> inputs;
  const char* code;
  int expected;
  Ends ends;
};

// The same code can end the transaction in different ways depending on the call, so the ending is
// part of each case and not derived from the code.
TEST_F(Db2StoreLocks, EachCallMapsTheProcedureCodeAndEndsTheUnitOfWorkInItsOrder) {
  auto& store = db_shared_state_store();
  // Connection 7 comes first, then the three values bound as "5", "3" and "2". The final 0 is
  // bound as "N" when the lock is added.
  const SM_OBJECT_LOCK object{7, 5, 3, 2, 0};
  // The letters come from the lock kind. Layer kind 3 gives N, E with its area, kind 4 gives Y, E
  // with its area, and kind 0 gives N, S with four NULLs although coordinates are passed. State
  // kind 6 gives Y, M.
  const std::vector<CallCase> cases = {
      {"update area", "call VYR.vyr_add_layerLock (?,?,?,?,?,?,?,?,?,?)", {"7", "44", "N", "E", "1", "2", "3", "4"},
       "-20049", QO_LOCK_CONFLICT, Ends::kRolledBack},
      {"whole layer", "call VYR.vyr_add_layerLock (?,?,?,?,?,?,?,?,?,?)",
       {"7", "44", "N", "S", "<null>", "<null>", "<null>", "<null>"}, "0", 0, Ends::kCommitted},
      {"modify", " call VYR.vyr_upd_layerLock (?,?,?,?,?,?,?,?,?,?)", {"7", "44", "Y", "E", "1", "2", "3", "4"},
       "-20048", QO_NO_LOCKS, Ends::kRolledBack},
      {"layer delete", "call VYR.vyr_delete_lyrLk (?,?,?,?,?)", {"7", "44", "Y"}, "-20048", QO_NO_LOCKS,
       Ends::kRolledBack},
      {"state mark", "call VYR.vyr_add_stateLock (?,?,?,?,?,?)", {"7", "900", "Y", "M"}, "-20049", QO_LOCK_CONFLICT,
       Ends::kRolledBack},
      {"state delete", "call VYR.vyr_del_stateLock (?,?,?,?,?)", {"7", "900", "N"}, "0", 0, Ends::kCommitted},
      {"exclusive table", "call VYR.vyr_add_tableLock (?,?,?,?,?)", {"7", "12", "E"}, "-1", QO_DB_IO_ERROR,
       Ends::kRolledBack},
      {"table delete", "call VYR.vyr_del_tableLock (?,?,?,?)", {"7", "12"}, "0", 0, Ends::kCommitted},
      {"object", "call VYR.vyr_add_objLock (?,?,?,?,?,?,?,?)", {"7", "5", "3", "2", "N", "E"}, "-20049",
       QO_LOCK_CONFLICT, Ends::kRolledBack},
      {"object not held", "call VYR.vyr_del_objLock (?,?,?,?,?,?,?)", {"7", "5", "3", "2", "Y"}, "-20048",
       QO_NO_LOCKS, Ends::kCommitted},
      {"object delete refused", "call VYR.vyr_del_objLock (?,?,?,?,?,?,?)", {"7", "5", "3", "2", "N"}, "-20049",
       QO_LOCK_CONFLICT, Ends::kRolledBack},
      {"object locks of a user", "call VYR.vyr_del_objLkbyId (?,?,?)", {"9"}, "-20049", QO_LOCK_CONFLICT,
       Ends::kCommittedThenRolledBack},
      {"process row", " call VYR.vyr_insert_pinfo (?,?,?,?,?,?,?,?)", {"9", "4242", "Y", "HOSTA", "node-a", "N"},
       "-20049", QO_DB_IO_ERROR, Ends::kCommittedThenRolledBack},
      // Another user's row under the id: the server draws another.
      {"process row of another user", " call VYR.vyr_insert_pinfo (?,?,?,?,?,?,?,?)",
       {"9", "4242", "Y", "HOSTA", "node-a", "N"}, "-20025", QO_NO_PERMISSIONS, Ends::kCommittedThenRolledBack},
  };
  // Entry i here belongs to entry i of cases, so a new case has to be added at the same place in
  // both lists.
  const std::vector<std::function<int()>> calls = {
      [&] { return store.layer_lock_add(inst_, 7, 44, 3, 1, 2, 3, 4); },
      [&] { return store.layer_lock_add(inst_, 7, 44, 0, 1, 2, 3, 4); },
      [&] { return store.layer_lock_modify(inst_, 7, 44, 4, 1, 2, 3, 4); },
      [&] { return store.layer_lock_delete(inst_, 7, 44, 1); },
      [&] { return store.state_lock_add(inst_, 7, 900, 6); },
      [&] { return store.state_lock_delete(inst_, 7, 900, 0); },
      [&] { return store.table_lock_add(inst_, 7, 12, 2); },
      [&] { return store.table_lock_delete(inst_, 7, 12); },
      [&] { return store.object_lock_add(inst_, &object, 1); },
      [&] { return store.object_lock_delete(inst_, &object, 1); },
      [&] { return store.object_lock_delete(inst_, &object, 0); },
      [&] { return store.object_locks_delete_user(inst_, 9); },
      [&] { return store.pinfo_insert(inst_, 9, 4242, 1, "HOSTA", "node-a", 0); },
      [&] { return store.pinfo_insert(inst_, 9, 4242, 1, "HOSTA", "node-a", 0); },
  };
  // The loop indexes both vectors by the same i, so unequal lengths have to stop the test here.
  ASSERT_EQ(cases.size(), calls.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const CallCase& c = cases[i];
    SCOPED_TRACE(c.what);
    // The message is scripted for every case, including the successful ones, so the code alone
    // decides what becomes of it.
    expect_call(c.sql, c.inputs, c.code, "lock held by connection 8");
    const size_t mark = scripted_db2().transactions().size();
    EXPECT_EQ(calls[i](), c.expected);
    const std::string ends = transactions_since(mark);
    switch (c.ends) {
      case Ends::kCommitted:
        // The log must begin with the commit, and no rollback may follow anywhere after it.
        EXPECT_EQ(ends.rfind(commit(), 0), 0u) << ends;
        EXPECT_EQ(ends.find("rollback"), std::string::npos) << ends;
        break;
      case Ends::kRolledBack:
        // Check first: nothing is committed before the rollback.
        EXPECT_EQ(ends.rfind(rollback(), 0), 0u) << ends;
        break;
      case Ends::kCommittedThenRolledBack:
        // These calls commit whatever the procedure did before looking at its code, so the
        // rollback that follows has nothing of that call left to undo.
        EXPECT_EQ(ends.rfind(commit() + rollback(), 0), 0u) << ends;
        break;
    }
    // For a conflict the procedure's message must reach the instance's error record, since it is
    // what tells the user who holds the lock.
    if (c.expected == QO_LOCK_CONFLICT) {
      DB_XERR x{};
      DB_instance_get_xerr(&x, inst_);
      EXPECT_EQ(x.code, QO_LOCK_CONFLICT);
      EXPECT_EQ(vyr::core::wstr(x.message), u"lock held by connection 8");
    }
  }
}

TEST_F(Db2StoreLocks, AnAreaPastThirtyTwoBitsOrAnUnknownKindIsRefusedBeforeAnyCall) {
  auto& store = db_shared_state_store();
  const std::string before = scripted_db2().statements();
  // 2 to the power of 32 does not fit a 32-bit coordinate. It is refused, not cut down to 0.
  EXPECT_EQ(store.layer_lock_add(inst_, 7, 44, 2, 0, 0, int64_t(1) << 32, 5), QO_INVALID_PARAM_VALUE);
  // Layer kind 5 and state kind 7 each lie one past the highest kind used in these tests, 4 and 6.
  EXPECT_EQ(store.layer_lock_add(inst_, 7, 44, 5, 0, 0, 1, 1), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(store.state_lock_add(inst_, 7, 900, 7), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(scripted_db2().statements(), before);
}

// The procedure takes registration ids as one comma-separated text, and a longer list is split
// into several calls of up to 180 ids.
TEST_F(Db2StoreLocks, SharedTableLocksGoOneHundredEightyAtATimeAndCommitOnce) {
  auto& store = db_shared_state_store();
  // 181 ids is the smallest list that needs a second call: ids 1 to 180 form the first text and
  // 181 goes alone.
  std::vector<int32_t> ids;
  std::string first;
  for (int32_t i = 1; i <= 181; ++i) {
    ids.push_back(i);
    if (i <= 180) first += (i == 1 ? "" : ",") + std::to_string(i);
  }
  expect_call("call VYR.vyr_add_tableLocks (?,?,?,?,?)", {"7", first, "S"});
  // The binds of the second execution of the same call, whose list is just "181".
  scripted_db2().binds({"7", "181", "S", "<out>", "<out>"});
  const size_t mark = scripted_db2().transactions().size();
  EXPECT_EQ(store.table_shared_schema_lock_add(inst_, 7, 181, ids.data()), 0);
  EXPECT_EQ(transactions_since(mark).rfind(commit(), 0), 0u) << "one commit after the last call";
  EXPECT_EQ(transactions_since(mark).find(commit(), 1), transactions_since(mark).size() - commit().size())
      << transactions_since(mark);

  // A conflict in the second call undoes the first: nothing was committed in between.
  expect_call("call VYR.vyr_add_tableLocks (?,?,?,?,?)", {"7", first, "S"});
  // Moves the script on to the second execution, so that the conflict below answers that one and
  // the first still succeeds.
  scripted_db2().next_execution();
  scripted_db2().binds({"7", "181", "S", "<out>", "<out>"});
  // With three inputs the code is at marker 4 and the message at marker 5.
  scripted_db2().output(4, "-20049");
  scripted_db2().output(5, "Unable to lock table with registration id 181");
  const size_t again = scripted_db2().transactions().size();
  EXPECT_EQ(store.table_shared_schema_lock_add(inst_, 7, 181, ids.data()), QO_LOCK_CONFLICT);
  // The log begins with the rollback, so the 180 locks of the first call were still uncommitted
  // and are undone with it: the caller gets all of the locks or none.
  EXPECT_EQ(transactions_since(again).rfind(rollback(), 0), 0u) << transactions_since(again);
  EXPECT_EQ(store.table_shared_schema_lock_add(inst_, 7, 0, ids.data()), 0) << "an empty list does nothing";
}

// The manager keeps its own list of held locks beside the database, and the list must change only
// when the procedure has succeeded.
TEST_F(Db2StoreLocks, TheManagersListsRideOnTheCalls) {
  SM_HANDLE* sm = open_handle();
  ASSERT_NE(sm, nullptr);
  // A Shared State lock held, then a State Mark of the same state is still placed.
  expect_call("call VYR.vyr_add_stateLock (?,?,?,?,?,?)", {"7", "7", "N", "S"});
  // State kind 2 is bound as N, S. Of the two 7s in the binds, the first is the connection and the
  // second the state.
  EXPECT_EQ(SM_state_lock_add(sm, 7, 2), 0);
  // Holding a lock on state 7 must not make the manager skip this call, because a mark (kind 6,
  // bound Y, M) is another lock than the shared one.
  expect_call("call VYR.vyr_add_stateLock (?,?,?,?,?,?)", {"7", "7", "Y", "M"});
  EXPECT_EQ(SM_state_lock_add(sm, 7, 6), 0);
  // A layer lock whose delete fails stays in the list: the next delete asks again.
  expect_call("call VYR.vyr_add_layerLock (?,?,?,?,?,?,?,?,?,?)",
              {"7", "44", "N", "E", "<null>", "<null>", "<null>", "<null>"});
  // Without an area the four coordinates are bound as NULL: the lock covers the whole layer.
  EXPECT_EQ(SM_lock_add(sm, 44, 1, nullptr), 0);
  expect_call("call VYR.vyr_delete_lyrLk (?,?,?,?,?)", {"7", "44", "N"}, "-1", "deadlock");
  // Code -1 becomes QO_DB_IO_ERROR. Had the entry been dropped now, the row would remain in the
  // database with nothing in the list to delete it by.
  EXPECT_EQ(SM_lock_delete(sm, 44), QO_DB_IO_ERROR);
  expect_call("call VYR.vyr_delete_lyrLk (?,?,?,?,?)", {"7", "44", "N"});
  EXPECT_EQ(SM_lock_delete(sm, 44), 0);
  close_handle(sm);
}

TEST_F(Db2StoreLocks, LockRowsReadBackIntoTheirKinds) {
  auto& store = db_shared_state_store();
  auto& odbc = scripted_db2();
  odbc.expect("SELECT vyr_id, layer_id, autolock, lock_type, minx, miny, maxx, maxy FROM GISDB.VYR.LAYER_LOCKS "
              "WHERE layer_id = 44");
  odbc.on_connection(autonomous_);  // read apart from the user's transaction
  odbc.column("VYR_ID", SQL_INTEGER, 10, 0, false);
  odbc.column("LAYER_ID", SQL_INTEGER, 10, 0, false);
  odbc.column("AUTOLOCK", SQL_CHAR, 1, 0, false);
  odbc.column("LOCK_TYPE", SQL_CHAR, 1, 0, false);
  for (const char* c : {"MINX", "MINY", "MAXX", "MAXY"}) odbc.column(c, SQL_INTEGER, 10, 0, true);
  // Three rows for three kinds: E without an area is kind 1, E with autolock Y and an area is kind
  // 4, and S with an area is kind 2.
  odbc.row({"7", "44", "N", "E", nullptr, nullptr, nullptr, nullptr});
  odbc.row({"8", "44", "Y", "E", "1", "2", "3", "4"});
  odbc.row({"9", "44", "N", "S", "5", "6", "7", "8"});
  SmScanState* scan = nullptr;
  SM_LAYER_LOCK row{};
  (void)odbc.take_stmt_attrs();
  // Operation 1 opens the scan with its filter and already returns the first row. Operation 2
  // takes the next one and ignores the filter arguments.
  ASSERT_EQ(store.layer_locks_scan(inst_, 1, vyr::sm::SM_FILTER_LAYER, 44, &row, &scan), 0);
  // The rows come 100 to a fetch.
  EXPECT_NE(odbc.take_stmt_attrs().find(std::to_string(SQL_ATTR_ROW_ARRAY_SIZE) + "=100;"), std::string::npos);
  EXPECT_EQ(row.kind, 1);
  // NULL coordinates are read as an inverted envelope, with the largest 32-bit value as the
  // minimum and 0 as the maximum, so a whole-layer lock cannot be mistaken for one on a real area.
  EXPECT_EQ(row.minx, 2147483647);
  EXPECT_EQ(row.maxy, 0);
  ASSERT_EQ(store.layer_locks_scan(inst_, 2, 0, 0, &row, &scan), 0);
  EXPECT_EQ(row.connection_id, 8);
  EXPECT_EQ(row.kind, 4);
  ASSERT_EQ(store.layer_locks_scan(inst_, 2, 0, 0, &row, &scan), 0);
  EXPECT_EQ(row.kind, 2);
  EXPECT_EQ(row.maxy, 8);
  // The end of the rows also frees the scan and sets the pointer to null, so a caller who reads to
  // the end has nothing to close. A further call then gets QO_SCAN_NOT_OPEN.
  EXPECT_EQ(store.layer_locks_scan(inst_, 2, 0, 0, &row, &scan), QO_NO_MORE_ROWS);
  EXPECT_EQ(scan, nullptr);
  EXPECT_EQ(store.layer_locks_scan(inst_, 2, 0, 0, &row, &scan), QO_SCAN_NOT_OPEN);

  // A State Mark makes the state marked.
  odbc.expect("SELECT state_id from GISDB.VYR.STATE_LOCKS WHERE  lock_type = 'M' AND state_id = ?");
  // The query keeps only rows of type M, so any row at all means marked. Its value is not looked
  // at further here.
  odbc.binds({"900"});
  odbc.column("STATE_ID", SQL_BIGINT, 19, 0, false);
  odbc.row({"900"});
  int32_t marked = 0;
  EXPECT_EQ(store.state_is_marked(inst_, 900, &marked), 0);
  EXPECT_EQ(marked, 1);
}

}  // namespace

namespace {

// Two connections of one instance, each with its handle: what one holds, the other's
// request meets in the procedure, and the refused request leaves its lists as they were.
TEST_F(Db2StoreLocks, AConflictBetweenTwoConnectionsKeepsTheLosersListsAsTheyWere) {
  auto& odbc = scripted_db2();
  SM_HANDLE* first = open_handle();
  ASSERT_NE(first, nullptr);
  // The second connection: its own instance, its own autonomous connection and id.
  DB_INSTANCE* other = nullptr;
  // The replies for the second open are queued on the same driver, which serves both instances.
  db2test::script_open(odbc, "EDITOR2");
  ASSERT_EQ(DB_instance_open(nullptr, nullptr, u"GISDB", u"editor2", u"pw", nullptr, 1, &other, nullptr), 0);
  // Read right after the open, while the last connection is still the second instance's autonomous
  // one.
  const int other_autonomous = odbc.last_connection();
  odbc.expect("SELECT NEXTVAL FOR VYR.CONNECTION_ID_GENERATOR FROM SYSIBM.SYSDUMMY1");
  odbc.column("1", SQL_BIGINT, 19, 0, false);
  odbc.row({"8"});
  SM_HANDLE* second = nullptr;
  ASSERT_EQ(SM_server_open(other, "db2svc", nullptr, 1, 0, 60, nullptr, &second, nullptr), 0);

  // One lock request: who asks, on which connection, the id and letters it must bind, and the
  // procedure's answer.
  struct Request {
    SM_HANDLE* sm;
    int connection;
    const char* id;
    int32_t kind;
    const char* letters[2];
    const char* code;
    int expected;
  };
  // Layer kinds 1 update layer, 0 shared layer, 3 update area: the procedure decides.
  const Request requests[] = {
      {first, autonomous_, "7", 1, {"N", "E"}, "0", 0},
      {second, other_autonomous, "8", 0, {"N", "S"}, "-20049", QO_LOCK_CONFLICT},
      {second, other_autonomous, "8", 1, {"N", "E"}, "-20049", QO_LOCK_CONFLICT},
  };
  // The first handle gets the layer, then the second is refused both a shared and an update lock.
  // Each request reaches the procedure, because the manager's list knows only its own handle's
  // locks.
  for (const Request& r : requests) {
    SCOPED_TRACE(std::string(r.id) + " kind " + std::to_string(r.kind));
    odbc.expect("call VYR.vyr_add_layerLock (?,?,?,?,?,?,?,?,?,?)");
    odbc.on_connection(r.connection);
    odbc.binds({r.id, "44", r.letters[0], r.letters[1], "<null>", "<null>", "<null>", "<null>", "<out>", "<out>"});
    odbc.output(9, r.code);
    EXPECT_EQ(SM_lock_add(r.sm, 44, r.kind, nullptr), r.expected);
  }
  // The refused connection holds nothing: its delete of the layer's lock asks nobody.
  const std::string before = odbc.statements();
  // Answered from the handle's own list. If a refused request had been entered there, this delete
  // would send a procedure call.
  EXPECT_EQ(SM_lock_delete(second, 44), QO_NO_LOCKS);
  EXPECT_EQ(odbc.statements(), before);
  // Once the holder lets go, the other's request is placed.
  odbc.expect("call VYR.vyr_delete_lyrLk (?,?,?,?,?)");
  odbc.on_connection(autonomous_);
  odbc.binds({"7", "44", "N", "<out>", "<out>"});
  odbc.output(4, "0");
  EXPECT_EQ(SM_lock_delete(first, 44), 0);
  odbc.expect("call VYR.vyr_add_layerLock (?,?,?,?,?,?,?,?,?,?)");
  odbc.on_connection(other_autonomous);
  odbc.binds({"8", "44", "N", "S", "<null>", "<null>", "<null>", "<null>", "<out>", "<out>"});
  odbc.output(9, "0");
  // The same request that was refused above now succeeds, so the earlier conflict left nothing in
  // the list that blocks a new try.
  EXPECT_EQ(SM_lock_add(second, 44, 0, nullptr), 0);

  for (const char* sql : {" call VYR.vyr_del_lyrLkbyId (?,?,?) ", "call VYR.vyr_del_stLk_byId (?,?,?)",
                          "call VYR.vyr_del_tabLkbyId (?,?,?)", "call VYR.vyr_del_objLkbyId (?,?,?)",
                          "call VYR.vyr_delete_pinfo (?,?,?) "}) {
    odbc.expect(sql);
    // The clean-up of id 8 must run on its own instance's autonomous connection, not on the one of
    // the first handle.
    odbc.on_connection(other_autonomous);
    odbc.binds({"8", "<out>", "<out>"});
    odbc.output(2, "0");
  }
  // The handle is closed before the instance it works on, since its clean-up calls still need that
  // connection.
  EXPECT_EQ(SM_server_close(second, 1), 0);
  DB_instance_close(other);
  close_handle(first);
}

TEST_F(Db2StoreLocks, ProcessRowsAreFoundByIdAndTheirCountersMustFit) {
  auto& store = db_shared_state_store();
  auto& odbc = scripted_db2();
  // The select list fixes the column order, and the names and the row below must follow it.
  const char* find =
      "SELECT vyr_id, server_id, start_time, rcount, wcount, opcount, numlocks, fb_partial, fb_count, fb_fcount, "
      "fb_kbytes, owner, direct_connect, sysname, nodename, xdr_needed FROM GISDB.VYR.PROCESS_INFORMATION WHERE "
      "vyr_id = ?";
  odbc.expect(find);
  odbc.on_connection(autonomous_);
  odbc.binds({"9"});
  const char* names[] = {"VYR_ID",   "SERVER_ID", "START_TIME", "RCOUNT",   "WCOUNT",   "OPCOUNT",
                         "NUMLOCKS", "FB_PARTIAL", "FB_COUNT",  "FB_FCOUNT", "FB_KBYTES", "OWNER",
                         "DIRECT_CONNECT", "SYSNAME", "NODENAME", "XDR_NEEDED"};
  // Column 2 is the timestamp, columns 11 to 15 are text, and the others are integers.
  for (int i = 0; i < 16; ++i)
    odbc.column(names[i], i == 2 ? SQL_TYPE_TIMESTAMP : i >= 11 ? SQL_VARCHAR : SQL_INTEGER, i >= 11 ? 256 : 10, 0,
                false);
  // The lower-case y is deliberate: it has to be read as 1, just like Y. The 77 differs from the
  // other counters, so a mix-up of columns would show.
  odbc.row({"9", "4242", "2027-01-02 05:00:00.000000", "1", "2", "3", "4", "5", "6", "77", "8", "EDITOR2", "y",
            "HOSTB", "node-b", "N"});
  SM_PINFO info{};
  ASSERT_EQ(store.pinfo_get_by_id(inst_, 9, &info), 0);
  EXPECT_EQ(info.pid, 4242);
  EXPECT_EQ(info.fb_fcount, 77);
  EXPECT_EQ(info.direct_connect, 1) << "any case of Y";
  EXPECT_EQ(info.xdr, 0);
  EXPECT_STREQ(info.nodename, "node-b");
  odbc.expect(find);
  odbc.binds({"10"});
  // The columns are described but no row follows, and the empty result becomes
  // QO_PROCESS_NOT_FOUND.
  for (int i = 0; i < 16; ++i) odbc.column(names[i], SQL_VARCHAR, 32, 0, true);
  EXPECT_EQ(store.pinfo_get_by_id(inst_, 10, &info), QO_PROCESS_NOT_FOUND);

  // A counter past 32 bits is refused before any call.
  const std::string before = odbc.statements();
  SM_PINFO big{};
  big.connection_id = 9;
  // 2 to the power of 33 is 8589934592, more than a 32-bit parameter holds. The field is 64 bits
  // wide, so the store has to check it before binding.
  big.rcount = int64_t(1) << 33;
  EXPECT_EQ(store.pinfo_update(inst_, &big), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(odbc.statements(), before);
  odbc.expect("call VYR.vyr_update_pinfo (?,?,?,?,?,?,?,?,?,?,?)");
  odbc.on_connection(autonomous_);
  // The connection id, then eight counters of which only the first, rcount, is set, then the two
  // outputs at 10 and 11.
  odbc.binds({"9", "1", "0", "0", "0", "0", "0", "0", "0", "<out>", "<out>"});
  odbc.output(10, "0");
  // The same struct with only this counter lowered now goes through, so the refusal above was due
  // to rcount alone.
  big.rcount = 1;
  EXPECT_EQ(store.pinfo_update(inst_, &big), 0);
}

}  // namespace
