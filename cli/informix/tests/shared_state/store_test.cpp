// Informix's shared-state store over the scripted driver: each lock, process and stamp
// call's routine text, bound values and answer, committed or rolled back on the secondary
// connection; the shared table locks in batches of 180; the refusals made before any call;
// stamps as local DATETIMEs; the id ranges of a registration and the connection ids.
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store_fixture.h"
#include "shared_state/ifx_sm_store.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/sm_locks.h"

namespace {

using vyr::informix::db_shared_state_store;

using InformixStore = ifxtest::StoreTest;

// One lock call and what surrounds it: the routine text and bound values expected, the code the
// routine answers, and the code the store must turn that into. The calls capture the test's locals
// by reference, so a case must not outlive the test body.
struct LockCase {
  const char* what;
  const char* sql;
  std::vector<std::string> binds;
  const char* answer;
  int expected;
  std::function<int(DB_INSTANCE*)> call;
};

TEST_F(InformixStore, EachLockCallBindsItsKindsLettersAndAnswersWhatTheRoutineSays) {
  auto& store = db_shared_state_store();
  // The first four fields are the values bound, in this order: 7, 5, 3, 2. The kind bound as
  // letters comes from the separate argument of the add and delete calls.
  const SM_OBJECT_LOCK object{7, 5, 3, 2, 0};
  // A kind is split into two letters, whose meaning depends on the lock's family. For layers 0
  // gives N and S, 3 gives N and E, 4 gives Y and E; for states 0 gives N and "-", 1 gives N and
  // X, 6 gives Y and M. Table locks bind one letter, S for 1 and E for 2. A delete takes a flag
  // instead: 1 binds Y, 0 binds N. Of the answers, -49 becomes a conflict, -48 no such lock and
  // -20025 missing permission.
  const std::vector<LockCase> cases = {
      {"shared layer: no area", "{call vyr.insert_layer_lock (?,?,?,?,?,?,?,?)}",
       {"7", "44", "N", "S", "<null>", "<null>", "<null>", "<null>"}, "0", 0,
       [&](DB_INSTANCE* i) { return store.layer_lock_add(i, 7, 44, 0, 1, 2, 3, 4); }},
      {"auto area conflicting", "{call vyr.insert_layer_lock (?,?,?,?,?,?,?,?)}",
       {"7", "44", "Y", "E", "-10", "-20", "30", "40"}, "-49", QO_LOCK_CONFLICT,
       [&](DB_INSTANCE* i) { return store.layer_lock_add(i, 7, 44, 4, -10, -20, 30, 40); }},
      {"update area replaced", "{call vyr.update_layer_lock (?,?,?,?,?,?,?,?)}",
       {"7", "44", "N", "E", "1", "2", "3", "4"}, "-48", QO_NO_LOCKS,
       [&](DB_INSTANCE* i) { return store.layer_lock_modify(i, 7, 44, 3, 1, 2, 3, 4); }},
      {"automatic layer lock not held", "{call vyr.delete_layer_lock (?,?,?)}", {"7", "44", "Y"}, "-48", QO_NO_LOCKS,
       [&](DB_INSTANCE* i) { return store.layer_lock_delete(i, 7, 44, 1); }},
      {"shared tree", "{call vyr.insert_state_lock (?,?,?,?)}", {"7", "900", "N", "-"}, "0", 0,
       [&](DB_INSTANCE* i) { return store.state_lock_add(i, 7, 900, 0); }},
      {"exclusive tree", "{call vyr.insert_state_lock (?,?,?,?)}", {"7", "900", "N", "X"}, "-49", QO_LOCK_CONFLICT,
       [&](DB_INSTANCE* i) { return store.state_lock_add(i, 7, 900, 1); }},
      {"state mark past 32 bits", "{call vyr.insert_state_lock (?,?,?,?)}", {"7", "5000000000", "Y", "M"}, "0", 0,
       [&](DB_INSTANCE* i) { return store.state_lock_add(i, 7, 5000000000LL, 6); }},
      {"user's state lock", "{call vyr.delete_state_lock (?,?,?)}", {"7", "900", "N"}, "0", 0,
       [&](DB_INSTANCE* i) { return store.state_lock_delete(i, 7, 900, 0); }},
      {"shared table, another session's id", "{call vyr.insert_table_lock (?,?,?)}", {"7", "12", "S"}, "-20025",
       QO_NO_PERMISSIONS, [&](DB_INSTANCE* i) { return store.table_lock_add(i, 7, 12, 1); }},
      {"exclusive table", "{call vyr.insert_table_lock (?,?,?)}", {"7", "12", "E"}, "0", 0,
       [&](DB_INSTANCE* i) { return store.table_lock_add(i, 7, 12, 2); }},
      {"table lock", "{call vyr.delete_table_lock (?,?)}", {"7", "12"}, "-48", QO_NO_LOCKS,
       [&](DB_INSTANCE* i) { return store.table_lock_delete(i, 7, 12); }},
      {"automatic exclusive object", "{call vyr.insert_object_lock (?,?,?,?,?,?)}", {"7", "5", "3", "2", "Y", "E"},
       "-49", QO_LOCK_CONFLICT, [&](DB_INSTANCE* i) { return store.object_lock_add(i, &object, 2); }},
      {"user's object lock", "{call vyr.delete_object_lock (?,?,?,?,?)}", {"7", "5", "3", "2", "N"}, "0", 0,
       [&](DB_INSTANCE* i) { return store.object_lock_delete(i, &object, 0); }},
  };
  for (const LockCase& c : cases) {
    SCOPED_TRACE(c.what);
    expect_call(c.sql, c.binds, c.answer);
    // transactions() is one string that grows through the whole test, so each case compares only
    // what was added after this mark.
    const size_t mark = odbc_.transactions().size();
    EXPECT_EQ(c.call(inst_), c.expected);
    // The routine changed nothing on a refusal: the call commits in every case.
    EXPECT_EQ(odbc_.transactions().substr(mark), commit());
  }
}

TEST_F(InformixStore, AKindOrAreaTheTablesCannotHoldIsRefusedBeforeAnyCall) {
  auto& store = db_shared_state_store();
  // 2147483648, one more than a 32-bit INTEGER column can hold; -wide - 1 is -2147483649, one less
  // than it can hold. One bad corner among the four is enough for a refusal.
  const int64_t wide = int64_t(1) << 31;
  EXPECT_EQ(store.layer_lock_add(inst_, 7, 44, 3, wide, 0, 1, 1), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(store.layer_lock_modify(inst_, 7, 44, 2, 0, 0, 1, -wide - 1), QO_INVALID_PARAM_VALUE);
  // Here the area fits and the kind is what is refused: 5 for a layer, 7 for a state, 0 for a
  // table. The families do not share one range, as 6 is a valid state kind.
  EXPECT_EQ(store.layer_lock_add(inst_, 7, 44, 5, 0, 0, 1, 1), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(store.state_lock_add(inst_, 7, 900, 7), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(store.table_lock_add(inst_, 7, 12, 0), QO_INVALID_PARAM_VALUE);
  // The fixture resets the script after opening the instance, so an empty list means that none of
  // the five refusals reached the driver.
  EXPECT_EQ(odbc_.statements(), "");
  // A whole-layer lock keeps no area, so a wide one is no fault of it.
  expect_call("{call vyr.insert_layer_lock (?,?,?,?,?,?,?,?)}",
              {"7", "44", "N", "E", "<null>", "<null>", "<null>", "<null>"}, "0");
  // The kind decides whether the corners are looked at: kind 1 binds four nulls, and the same
  // `wide` that was refused for kind 3 passes.
  EXPECT_EQ(store.layer_lock_add(inst_, 7, 44, 1, wide, wide, wide, wide), 0);
}

TEST_F(InformixStore, SharedTableLocksGoIn180sAndARefusalUndoesEveryBatch) {
  auto& store = db_shared_state_store();
  // 361 is two full batches and one id over. Each case passes a count, and only that many ids are
  // taken from the front of the array.
  std::vector<int32_t> ids;
  for (int32_t i = 1; i <= 361; ++i) ids.push_back(i);
  // The ids of a batch as one comma-separated value: list(1, 3) would give "1,2,3". A whole batch
  // is bound to a single parameter this way.
  auto list = [&](int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) text += (i == from ? "" : ",") + std::to_string(i);
    return text;
  };
  // Each batch one more execution of the one prepared statement.
  auto expect_batch = [&](bool first, const std::string& ids_text, const char* code) {
    // The text, the connection and the two answer columns are scripted once, with the first batch;
    // later batches add only their bound values and their row.
    if (first) {
      odbc_.expect("{call vyr.insert_table_locks (?,?,?)}");
      odbc_.on_connection(secondary());
      odbc_.column("(expression)", SQL_INTEGER, 10, 0, true);
      odbc_.column("(expression)", SQL_WVARCHAR, 255, 0, true);
    } else {
      odbc_.next_execution();
    }
    odbc_.binds({"9", ids_text, "S"});
    // The routine answers a code and a text. A null code means success just as "0" does, and the
    // cases below use both.
    if (code) odbc_.row({code, "Error executing TABLE_LOCK_DEF_INSERT routine."});
    else odbc_.row_bytes({"", ""}, {true, true});
  };
  // `batches` lists the executions expected, each with its ids and the routine's code, a null
  // pointer standing for a null code. `committed` tells whether the batches stay or are undone
  // together.
  struct Case {
    const char* what;
    int32_t count;
    std::vector<std::pair<std::string, const char*>> batches;
    int expected;
    bool committed;
  };
  // Codes are translated in three ways: -20005 loses its 20000 and returns as -5, -49 is passed on
  // as the conflict it is, and -239 becomes the general database error. With 361 ids the refusal
  // comes in the second batch, so the third, holding only id 361, is never scripted.
  const std::vector<Case> cases = {
      {"exactly 180: one call", 180, {{list(1, 180), nullptr}}, 0, true},
      {"181: 180 and one", 181, {{list(1, 180), "0"}, {"181", nullptr}}, 0, true},
      {"an engine code in the second batch", 361, {{list(1, 180), nullptr}, {list(181, 360), "-20005"}}, -5, false},
      {"a conflict passes as it is", 181, {{list(1, 180), "-49"}}, QO_LOCK_CONFLICT, false},
      {"any other code is the DBMS's failure", 10, {{list(1, 10), "-239"}}, QO_DB_IO_ERROR, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The whole script is laid down before the call, because the store runs its batches within
    // that one call.
    for (size_t b = 0; b < c.batches.size(); ++b) expect_batch(b == 0, c.batches[b].first, c.batches[b].second);
    const size_t mark = odbc_.transactions().size();
    EXPECT_EQ(store.table_shared_schema_lock_add(inst_, 9, c.count, ids.data()), c.expected);
    // A refusal rolls back before the statement's release commits nothing.
    EXPECT_EQ(odbc_.transactions().substr(mark), c.committed ? commit() : rollback() + commit());
  }
}

TEST_F(InformixStore, WithoutTheEnginesTablesTheDeletesAndThePurgeSendNothing) {
  auto& store = db_shared_state_store();
  // With this flag at 0 there can be no rows to remove, so the calls answer success instead of an
  // error about a missing table.
  inst_->system_tables = 0;
  EXPECT_EQ(store.layer_locks_delete_user(inst_, 7), 0);
  EXPECT_EQ(store.state_locks_delete_user(inst_, 7), 0);
  EXPECT_EQ(store.table_locks_delete_user(inst_, 7), 0);
  EXPECT_EQ(store.object_locks_delete_user(inst_, 7), 0);
  EXPECT_EQ(store.pinfo_delete(inst_, 7), 0);
  EXPECT_EQ(DBS_lock_and_process_tables_purge(inst_), 0);
  EXPECT_EQ(odbc_.statements(), "");
  EXPECT_EQ(odbc_.transactions(), "");

  // With them, each delete is one call committed at once.
  inst_->system_tables = 1;
  // The script is consumed in order, so the routines are listed in the order in which the deletes
  // are called below.
  for (const char* routine : {"delete_user_layer_lock", "delete_user_state_lock", "delete_user_table_lock",
                              "delete_user_object_lock"})
    expect_call(std::string("{call vyr.") + routine + " (?)}", {"7"});
  // Statement texts are compared as written: this one ends in a space after the brace, and the
  // purge has a space between its brackets.
  expect_call("{call vyr.delete_pinfo (?)} ", {"7"});
  odbc_.expect("{call vyr.purge_processes ( )}");
  odbc_.on_connection(secondary());
  EXPECT_EQ(store.layer_locks_delete_user(inst_, 7), 0);
  EXPECT_EQ(store.state_locks_delete_user(inst_, 7), 0);
  EXPECT_EQ(store.table_locks_delete_user(inst_, 7), 0);
  EXPECT_EQ(store.object_locks_delete_user(inst_, 7), 0);
  EXPECT_EQ(store.pinfo_delete(inst_, 7), 0);
  EXPECT_EQ(DB_pinfo_purge_unused(inst_), 0);
  std::string commits;
  // Six calls, six commits: four kinds of lock, the process row and the purge. They do not share a
  // transaction, so a later failure leaves the earlier deletes standing.
  for (int i = 0; i < 6; ++i) commits += commit();
  EXPECT_EQ(odbc_.transactions(), commits);
}

TEST_F(InformixStore, AFailingPurgeKeepsTheRowsAndSaysWhy) {
  // The session list could not be read: the routine removes nothing and the failure is
  // the caller's, with the DBMS's text.
  odbc_.expect("{call vyr.purge_processes ( )}");
  odbc_.on_connection(secondary());
  odbc_.fail("HY000", -206, "The specified table (sysmaster:informix.syssessions) is not in the database.");
  EXPECT_EQ(DB_pinfo_purge_unused(inst_), QO_DB_IO_ERROR);
  // The rollback undoes the routine's work; the commit after it comes with the release of the
  // statement and has nothing left to keep.
  EXPECT_EQ(odbc_.transactions(), rollback() + commit());
  EXPECT_EQ(inst_->common.xerr.dbms_code, -206);
  EXPECT_NE(log_text().find("ERROR in clearing lock and process tables."), std::string::npos) << log_text();
}

TEST_F(InformixStore, ProcessRowsGoThroughTheirRoutinesAndACounterPast32BitsIsRefused) {
  auto& store = db_shared_state_store();
  // The flags are bound as letters: the 1 for a direct connection becomes Y, the 0 at the end
  // becomes N.
  expect_call("{call vyr.insert_pinfo (?,?,?,?,?,?)}", {"9", "4242", "Y", "HOSTA", "node-a.example", "N"});
  EXPECT_EQ(store.pinfo_insert(inst_, 9, 4242, 1, "HOSTA", "node-a.example", 0), 0);
  // The eight counters get the values 1 to 8, so two of them bound in the wrong order would show
  // in the expected list.
  SM_PINFO info{};
  info.connection_id = 9;
  info.rcount = 1;
  info.wcount = 2;
  info.opcount = 3;
  info.numlocks = 4;
  info.fb_partial = 5;
  info.fb_count = 6;
  info.fb_fcount = 7;
  info.fb_kbytes = 8;
  expect_call("{call vyr.update_pinfo (?,?,?,?,?,?,?,?,?)}", {"9", "1", "2", "3", "4", "5", "6", "7", "8"});
  EXPECT_EQ(store.pinfo_update(inst_, &info), 0);
  EXPECT_EQ(odbc_.transactions(), commit() + commit());
  // 4294967296 does not fit the 32-bit counter. It is refused rather than cut to its low 32 bits,
  // which would be 0.
  info.fb_kbytes = int64_t(1) << 32;
  EXPECT_EQ(store.pinfo_update(inst_, &info), QO_INVALID_PARAM_VALUE);

  // A row the routine could not write: the secondary connection rolls back. Another
  // session's row under the id stays, and the server is told to draw another id.
  expect_call("{call vyr.insert_pinfo (?,?,?,?,?,?)}", {"10", "4243", "N", "HOSTB", "node-b", "Y"});
  // Both failures below carry the state 23000, so the DBMS's own code has to decide: -268, a
  // duplicate key, gives QO_NO_PERMISSIONS, while -391, a null in a required column, gives the
  // general database error.
  odbc_.fail("23000", -268, "Unique constraint (vyr.process_pk) violated.");
  EXPECT_EQ(store.pinfo_insert(inst_, 10, 4243, 0, "HOSTB", "node-b", 1), QO_NO_PERMISSIONS);
  // The two calls that worked left a commit each, and the failed insert a rollback and a commit.
  // The refused update adds nothing between them, as it never reached the driver.
  EXPECT_EQ(odbc_.transactions(), commit() + commit() + rollback() + commit());
  EXPECT_EQ(inst_->common.xerr.dbms_code, -268);
  expect_call("{call vyr.insert_pinfo (?,?,?,?,?,?)}", {"11", "4243", "N", "HOSTB", "node-b", "Y"});
  odbc_.fail("23000", -391, "Cannot insert a null into column (process_information.sysname).");
  EXPECT_EQ(store.pinfo_insert(inst_, 11, 4243, 0, "HOSTB", "node-b", 1), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -391);
}

// Informix keeps no pool of connections: a process row is read on the secondary
// connection, by connection id or by server process, and a missing one is told apart.
TEST_F(InformixStore, AProcessRowIsReadOnTheSecondaryConnection) {
  auto& store = db_shared_state_store();
  // Ends at WHERE so that one text serves both look-ups; the key column is appended below. The
  // order of these sixteen columns is the order of the scripted row.
  const std::string select =
      "SELECT vyr_id, server_id, start_time, rcount, wcount, opcount, numlocks, fb_partial, fb_count, fb_fcount, "
      "fb_kbytes, owner, direct_connect, sysname, nodename, xdr_needed FROM VYRSCRIPT:vyr.process_information WHERE ";
  auto expect_row = [&](const char* column, const char* key, bool there) {
    expect_call(select + column + " = ?", {key});
    // Column 2 is the start time, the others up to 10 are integers, and 11 to 15 are text. Fifteen
    // of the sixteen share the name "c", so the values can be told apart only by position.
    for (int i = 0; i < 16; ++i)
      odbc_.column(i == 2 ? "start_time" : "c", i == 2 ? SQL_TYPE_TIMESTAMP : i >= 11 ? SQL_WVARCHAR : SQL_INTEGER,
                   i >= 11 ? 256 : 10, 0, false);
    if (there)
      odbc_.row({"9", "4242", "2027-01-02 05:00:00", "1", "2", "3", "4", "5", "6", "7", "8", "editor1", "Y", "HOSTA",
                 "node-a", "N"});
  };
  SM_PINFO info{};
  expect_row("vyr_id", "9", true);
  ASSERT_EQ(store.pinfo_get_by_id(inst_, 9, &info), 0);
  EXPECT_EQ(info.pid, 4242);
  EXPECT_EQ(info.fb_kbytes, 8);
  EXPECT_STREQ(info.nodename, "node-a");
  expect_row("server_id", "4242", true);
  ASSERT_EQ(store.pinfo_get_by_server(inst_, 4242, &info), 0);
  EXPECT_EQ(info.connection_id, 9);
  // The columns are described but no row comes, which has its own code and is not a database
  // error.
  expect_row("vyr_id", "10", false);
  EXPECT_EQ(store.pinfo_get_by_id(inst_, 10, &info), QO_PROCESS_NOT_FOUND);
}

TEST_F(InformixStore, ConnectionIdsComeFromTheirSequence) {
  auto& store = db_shared_state_store();
  // The value is drawn on the first connection, not on the secondary one that the lock and process
  // calls use.
  const char* next = "SELECT vyr.connection_id_generator.NEXTVAL FROM sysmaster:informix.sysdual";
  odbc_.expect(next);
  odbc_.on_connection(first_);
  odbc_.column("(expression)", SQL_BIGINT, 19, 0, false);
  odbc_.row({"41"});
  EXPECT_EQ(store.vyr_id_get(inst_), 41);
  odbc_.expect(next);
  odbc_.on_connection(first_);
  odbc_.column("(expression)", SQL_BIGINT, 19, 0, false);
  // 2147483648 is one past the largest 32-bit id; cut to 32 bits it would turn negative.
  odbc_.row({"2147483648"});
  EXPECT_EQ(store.vyr_id_get(inst_), QO_INVALID_PARAM_VALUE) << "a 32-bit id is never cut";
  odbc_.expect(next);
  odbc_.on_connection(first_);
  odbc_.fail_prepare("42000", -8300, "Sequence (vyr.connection_id_generator) not found.");
  // The id and the error code share one return value, so a failure has to be negative for the
  // caller to tell it from an id.
  EXPECT_LT(store.vyr_id_get(inst_), 0);
}

// Each object-id type takes the next value of its own sequence; a type without one asks
// nothing, and a missing sequence is named as such.
TEST_F(InformixStore, ObjectIdsComeFromTheSequenceOfTheirType) {
  auto& store = db_shared_state_store();
  // The answers are 100 plus the type, for example 105 for type 5 and 111 for type 11, so a value
  // taken from another type's sequence would show.
  const struct {
    int32_t type;
    const char* sequence;
  } cases[] = {{5, "layer_id_generator"},   {6, "table_id_generator"},    {7, "rastercolumn_id_generator"},
               {8, "state_id_generator"},   {9, "version_id_generator"},  {10, "metadata_id_generator"},
               {11, "locator_id_generator"}};
  int64_t id = -1;
  for (const auto& c : cases) {
    odbc_.expect(("SELECT vyr." + std::string(c.sequence) + ".NEXTVAL FROM sysmaster:informix.sysdual").c_str());
    odbc_.on_connection(first_);
    odbc_.column("(expression)", SQL_BIGINT, 19, 0, false);
    odbc_.row({std::to_string(100 + c.type).c_str()});
    EXPECT_EQ(store.object_id_get(inst_, c.type, &id), 0) << c.sequence;
    EXPECT_EQ(id, 100 + c.type) << c.sequence;
  }
  // After the last good draw `id` is 111, so the 0 checked below shows that a refusal overwrites
  // the caller's variable and leaves no earlier id in it.
  for (int32_t type : {2, 4, 12, 1001}) {
    EXPECT_EQ(store.object_id_get(inst_, type, &id), QO_FAILURE) << type;
    EXPECT_EQ(id, 0);
  }
  EXPECT_EQ(odbc_.faults(), "");
  odbc_.expect("SELECT vyr.table_id_generator.NEXTVAL FROM sysmaster:informix.sysdual");
  odbc_.on_connection(first_);
  odbc_.fail_prepare("42000", -8300, "Sequence (vyr.table_id_generator) not found.");
  EXPECT_LT(store.object_id_get(inst_, 6, &id), 0);
  EXPECT_EQ(id, 0);
}

// Stamps are the server's local DATETIMEs: written and read in a zone with daylight
// saving, past 2038.
class InformixStoreStamps : public InformixStore {
 protected:
  // The zone has to be set before the base opens its instance, and tzset() makes the C library
  // take it up. The old value is copied into a string, because setenv may invalidate the pointer
  // that getenv returned. had_ keeps an unset TZ apart from an empty one, which TearDown must
  // restore differently.
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    saved_ = tz ? tz : "";
    had_ = tz != nullptr;
    setenv("TZ", "America/New_York", 1);
    tzset();
    InformixStore::SetUp();
  }
  void TearDown() override {
    // The base is taken down while the test's zone still holds; only then is the process's own
    // zone put back for the tests that follow.
    InformixStore::TearDown();
    if (had_) setenv("TZ", saved_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  // Seconds since 1970 for a local date and time. The struct counts years from 1900 and months
  // from 0, so July 2039 becomes 139 and 6. With tm_isdst at -1, mktime works out for itself
  // whether daylight saving applies.
  static int64_t local(int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return int64_t(std::mktime(&tm));
  }
  std::string saved_;
  bool had_ = false;
};

TEST_F(InformixStoreStamps, ATouchBindsLocalTimeAndTakesTheStampTheRoutineRecorded) {
  auto& store = db_shared_state_store();
  // The night the clocks go back in 2040: two touches in one second, the routine's rule
  // making the second one a second later.
  int64_t when = local(2040, 11, 4, 1, 30, 0);
  // Each pair is the time bound and the time the routine answers. Both rounds send the same
  // second, and the second one is answered a second later.
  const std::vector<std::pair<const char*, const char*>> rounds = {{"2040-11-04 01:30:00", "2040-11-04 01:30:00"},
                                                                    {"2040-11-04 01:30:00", "2040-11-04 01:30:01"}};
  int64_t previous = 0;
  for (const auto& [bound, recorded] : rounds) {
    odbc_.expect("{call vyr.update_last_modified (?,?)}");
    odbc_.on_connection(secondary());
    odbc_.binds({"layers", std::string(bound) + ".0"});
    odbc_.column("(expression)", SQL_TYPE_TIMESTAMP, 19, 0, true);
    odbc_.row({recorded});
    // `stamp` goes in as the caller's time and comes back as the recorded one, so a fresh copy of
    // `when` is made for each round.
    int64_t stamp = when;
    ASSERT_EQ(store.table_touch(inst_, SM_STAMP_LAYERS, &stamp), 0);
    // Exactly one second apart: had the recorded 01:30:01 been read with the other offset of that
    // night, the difference would be an hour more or less.
    if (previous) EXPECT_EQ(stamp, previous + 1);
    previous = stamp;
  }
  EXPECT_EQ(previous, when + 1);
  EXPECT_EQ(odbc_.transactions(), commit() + commit());
  // SM_STAMP_COUNT is the size of the stamp array, hence one past the last valid index; it is
  // refused and no call is scripted for it.
  EXPECT_EQ(store.table_touch(inst_, SM_STAMP_COUNT, &when), QO_INVALID_PARAM_VALUE);

  // A lineage's stamp in summer 2039, local time, on the secondary connection.
  expect_call("{call vyr.ins_last_lineage_mod(?,?)}", {"5000000000", "2039-07-01 12:00:00.0"});
  EXPECT_EQ(store.lineage_time_last_modified_set(inst_, 5000000000LL, local(2039, 7, 1, 12, 0, 0)), 0);
}

TEST_F(InformixStoreStamps, TheTablesStampsAreReadByTheirLowerCaseNames) {
  auto& store = db_shared_state_store();
  odbc_.expect("SELECT table_name, time_last_modified FROM VYRSCRIPT:vyr.tables_modified");
  odbc_.on_connection(secondary());
  odbc_.column("table_name", SQL_WVARCHAR, 32, 0, false);
  odbc_.column("time_last_modified", SQL_TYPE_TIMESTAMP, 19, 0, false);
  // 03:30 on the day the clocks go forward, in the first hour after the one that is skipped.
  odbc_.row({"layers", "2040-03-11 03:30:00"});
  // A name that must not be mistaken for the archives' stamp: the value expected there is the one
  // from the VYR_ARCHIVES row, which is matched although it is stored in capitals.
  odbc_.row({"historical_archives", "2001-01-01 00:00:00"});
  // Read in New York time, this is past the last second that a signed 32-bit count can hold, so
  // the stamp must stay 64 bits wide on its way.
  odbc_.row({"VYR_ARCHIVES", "2038-01-19 03:14:08"});
  int64_t stamps[SM_STAMP_COUNT] = {};
  ASSERT_EQ(store.tables_get_last_modified(inst_, stamps), 0);
  EXPECT_EQ(stamps[SM_STAMP_LAYERS], local(2040, 3, 11, 3, 30, 0));
  EXPECT_EQ(stamps[SM_STAMP_ARCHIVES], local(2038, 1, 19, 3, 14, 8));
  EXPECT_EQ(stamps[SM_STAMP_REGISTRY], 0) << "no row, no stamp";
}

TEST_F(InformixStore, IdRangesComeFromTheRegistrationsOwnRoutines) {
  auto& store = db_shared_state_store();
  int64_t first = -1, obtained = -1;
  // Only row, raster, band and document ids.
  for (int32_t type : {0, 5, 1000})
    EXPECT_EQ(store.registration_ids_get(inst_, u"gisdb", u"ann", 12, type, 400, &first, &obtained), QO_FAILURE);
  EXPECT_EQ(odbc_.statements(), "");
  // The routine takes a type and a count and answers one row: the first id and the number of ids
  // granted.
  auto expect_get = [&](const char* type, const char* count, const char* base, const char* taken) {
    expect_call("{call gisdb:ann.i12_get_ids (?,?)}", {type, count});
    odbc_.column("(expression)", SQL_BIGINT, 19, 0, false);
    odbc_.column("(expression)", SQL_BIGINT, 19, 0, false);
    odbc_.row({base, taken});
  };
  // Type 1 asks for row ids (2); 1001 is an XML column's documents.
  expect_get("2", "400", "1", "400");
  ASSERT_EQ(store.registration_ids_get(inst_, u"gisdb", u"ann", 12, 1, 400, &first, &obtained), 0);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(obtained, 400);
  expect_get("1001", "1", "50", "1");
  ASSERT_EQ(store.registration_ids_get(inst_, u"gisdb", u"ann", 12, 1001, 1, &first, &obtained), 0);
  EXPECT_EQ(first, 50);
  // No open-ended row for the type: nothing handed out.
  expect_get("3", "1", "0", "0");
  EXPECT_EQ(store.registration_ids_get(inst_, u"gisdb", u"ann", 12, 3, 1, &first, &obtained), QO_TABLE_NOEXIST);
  EXPECT_EQ(first, 0);
  // No routine: the table has no ids.
  expect_call("{call gisdb:ann.i12_get_ids (?,?)}", {"2", "400"});
  // An unresolved routine gives the same code as the missing row, so a caller handles both in one
  // way.
  odbc_.fail("HY000", -674, "Routine (i12_get_ids) can not be resolved.");
  EXPECT_EQ(store.registration_ids_get(inst_, u"gisdb", u"ann", 12, 2, 400, &first, &obtained), QO_TABLE_NOEXIST);
  // Three commits for the calls that were answered, the empty answer included, then a rollback and
  // a commit for the routine that was not found.
  EXPECT_EQ(odbc_.transactions(), commit() + commit() + commit() + rollback() + commit());

  // The unused tail given back through the other routine.
  expect_call("{call gisdb:ann.i12_return_ids (?,?,?)}", {"2", "201", "200"});
  // Of the 400 ids from 1 to 400 drawn above, the first 200 count as used; the range returned
  // starts at 201 and is 200 long, which ends at 400.
  EXPECT_EQ(store.registration_ids_return(inst_, u"gisdb", u"ann", 12, 2, 201, 200), 0);
  // The return checks the type as the draw does: 999 has no ids, so it is refused without a call.
  EXPECT_EQ(store.registration_ids_return(inst_, u"gisdb", u"ann", 12, 999, 201, 200), QO_FAILURE);
}

}  // namespace
