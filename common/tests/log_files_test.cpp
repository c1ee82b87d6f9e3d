// The log-file rules every back-end shares, over a scripted store: the open list, the id
// buffers, when the pool is asked and where a new temporary log file keeps its ids.
#include "vyr/common/log_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vyr/errors.h"

namespace {

using namespace vyr::common;

// Records what reaches the DBMS; answers the scripted codes.
struct ScriptedStore : LogFileStore {
  // One element for each call, so the tests can check how ids were split into writes as well as
  // which ids arrived.
  std::vector<std::vector<int64_t>> inserted;
  std::vector<std::vector<int32_t>> deleted;
  std::vector<std::string> tables;  // "pool", "standalone", "session" in call order
  // Codes to answer instead of success. A failing insert or delete records nothing, while a
  // failing creation is still listed in tables.
  int insert_rc = 0, delete_rc = 0, create_rc = 0;
  std::vector<int32_t> pool_answers;  // taken in order; 0 once empty
  // Handed back by create_table as its temporary mark; with 1, a log file refers to the table by
  // its bare name.
  int32_t temporary = 0;

  int insert_ids(const DB_LOGFILE_INFO&, const std::vector<int64_t>& ids) override {
    if (insert_rc) return insert_rc;
    inserted.push_back(ids);
    return 0;
  }
  int delete_ids(const DB_LOGFILE_INFO&, const std::vector<int32_t>& ids) override {
    if (delete_rc) return delete_rc;
    deleted.push_back(ids);
    return 0;
  }
  int pool_take(int32_t* table) override {
    tables.push_back("pool");
    *table = 0;
    // A table number of 0 means that the pool had nothing to give.
    if (!pool_answers.empty()) {
      *table = pool_answers.front();
      pool_answers.erase(pool_answers.begin());
    }
    return 0;
  }
  int create_table(bool session, int32_t* temp, std::u16string* qualified, std::u16string* bare) override {
    // Noted before the scripted failure is answered, so the list shows attempts and not only
    // successes.
    tables.push_back(session ? "session" : "standalone");
    if (create_rc) return create_rc;
    *temp = temporary;
    *bare = session ? u"vyr_session7" : u"vyr_logdata7_1";
    *qualified = u"editor1." + *bare;
    return 0;
  }
};

// With flags 0 the ids belong in the shared table. The name is copied without a terminator and
// relies on the zeroed record for it.
DB_LOGFILE_INFO record(int32_t logfile_id, int32_t flags, const char16_t* name = u"sel") {
  DB_LOGFILE_INFO r = {};
  r.logfile_id = r.data_id = logfile_id;
  r.flags = flags;
  std::u16string n = name;
  n.copy(r.name, n.size());
  return r;
}

std::u16string name_of(const LogFileEntry& e) { return e.info.name; }

// ---- the open list ----

TEST(LogFileOpenList, DescriptorsCountUpNewestFirstAndOnlyHeldOnesAreFound) {
  LogFileState s;
  // The last two arguments are the mode and whether the caller holds the entry. Mode 0 reads, 1
  // and 2 write; an entry not held is merely cached.
  LogFileEntry* a = db_log_entry_add(&s, record(1, 0), 1, 1);
  LogFileEntry* b = db_log_entry_add(&s, record(2, 0), 0, 0);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->descriptor, 1);
  EXPECT_EQ(b->descriptor, 2);
  EXPECT_EQ(s.list.front(), b);
  EXPECT_EQ(db_log_entry_find(&s, 1), a);
  EXPECT_EQ(db_log_entry_find(&s, 2), nullptr) << "cached, not held by the caller";
  EXPECT_EQ(db_log_entry_find(&s, 0), nullptr);
  EXPECT_EQ(db_log_entry_find(nullptr, 1), nullptr);
  // The entry still counts as opened, yet the closed mark alone is enough to hide it from the
  // lookup.
  a->closed = 1;
  EXPECT_EQ(db_log_entry_find(&s, 1), nullptr) << "deleted";
}

TEST(LogFileOpenList, CloseKeepsOnlyEntriesOfAnOwnTableWithoutATwin) {
  struct Case {
    int32_t flags;
    bool twin;
    bool kept;
  } cases[] = {
      {0, false, false},                  // shared table: nothing to reuse
      {DB_LOG_DELETE_BY_ID, false, false},
      {DB_LOG_STANDALONE, false, true},
      {DB_LOG_SESSION, false, true},
      {DB_LOG_STANDALONE, true, false},   // the same log file is open under another descriptor
  };
  for (const Case& c : cases) {
    LogFileState s;
    // Added first and held, so closing e leaves another open entry for log file 5.
    if (c.twin) db_log_entry_add(&s, record(5, c.flags), 0, 1);
    LogFileEntry* e = db_log_entry_add(&s, record(5, c.flags), 1, 1);
    // Planted to show that db_log_entry_close throws away buffered ids. It is given no store and
    // cannot write them, so they must be flushed before it is called.
    e->inserts = {1, 2};
    e->reader = std::make_unique<LogIdReader>();
    db_log_entry_close(&s, e);
    // Compares addresses only. An entry that was not kept may no longer exist, so its fields are
    // read only after it has been found in the list.
    bool kept = false;
    for (LogFileEntry* o : s.list) kept = kept || o == e;
    EXPECT_EQ(kept, c.kept) << c.flags << " twin " << c.twin;
    if (kept) {
      EXPECT_EQ(e->opened, 0);
      EXPECT_TRUE(e->inserts.empty());
      EXPECT_EQ(e->reader, nullptr);
      // A kept entry stays in the list, but its old descriptor no longer works for the caller.
      EXPECT_EQ(db_log_entry_find(&s, e->descriptor), nullptr);
    }
  }
}

TEST(LogFileOpenList, ReopenTakesACachedEntryRefusesASecondWriterAndFlushesBeforeReading) {
  ScriptedStore store;
  LogFileState s;
  auto named = [](const LogFileEntry& e) { return name_of(e) == u"sel"; };
  // A cached entry of a standalone table is taken again with the caller's mode and kind.
  LogFileEntry* cached = db_log_entry_add(&s, record(3, DB_LOG_STANDALONE | DB_LOG_ROWID), 1, 0);
  // Asks for another kind than the cached entry has. The entry ends up with DB_LOG_LAYER in place
  // of DB_LOG_ROWID and keeps DB_LOG_STANDALONE, since its ids stay where they are.
  DB_LOGFILE_INFO want = record(0, DB_LOG_LAYER | DB_LOG_PERSISTENT);
  want.data_id = 77;
  LogFileEntry* taken = nullptr;
  ASSERT_EQ(db_log_entry_reopen(&s, &want, 1, named, store, &taken), 0);
  EXPECT_EQ(taken, cached);
  EXPECT_EQ(cached->opened, 1);
  EXPECT_EQ(cached->info.flags, DB_LOG_STANDALONE | DB_LOG_LAYER) << "kind from the caller, place kept";
  EXPECT_EQ(cached->info.data_id, 77);
  EXPECT_EQ(want.logfile_id, 3) << "the caller gets the entry's record";

  // Held for writing: a second writer is refused, a reader flushes the buffer first.
  DB_LOGFILE_INFO again = record(0, 0);
  // Mode 2 writes as well, so it clashes with the entry taken above in mode 1.
  EXPECT_EQ(db_log_entry_reopen(&s, &again, 2, named, store, &taken), QO_LOG_ALREADY_OPEN);
  // Ids still in the writer's buffer are invisible to a reader of the table, so the reopen must
  // write them before a reader starts.
  cached->inserts = {4, 5};
  ASSERT_EQ(db_log_entry_reopen(&s, &again, 0, named, store, &taken), 0);
  EXPECT_EQ(taken, nullptr) << "the reader gets an entry of its own";
  EXPECT_EQ(store.inserted, (std::vector<std::vector<int64_t>>{{4, 5}}));

  // Another name: nothing taken, nothing written.
  DB_LOGFILE_INFO other = record(0, 0, u"other");
  // The name rule is the caller's function, so an answer of false leaves every entry alone
  // whatever its record says.
  ASSERT_EQ(db_log_entry_reopen(&s, &other, 1, [](const LogFileEntry&) { return false; }, store, &taken), 0);
  EXPECT_EQ(taken, nullptr);
}

// Closed entries are searched newest first. The same name wins even inside the session table;
// otherwise the last standalone entry wins, so of a, b and c with b in the session table, c at
// index 2 is taken.
TEST(LogFileOpenList, ReuseTakesTheSameNameElseTheLastOutsideTheSessionTableElseTheFirst) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char16_t*, int32_t>> closed;  // newest first
    const char16_t* want;
    int picked;  // index into closed; -1 none
    bool same;
  } cases[] = {
      {"same name", {{u"a", DB_LOG_SESSION}, {u"sel", DB_LOG_SESSION}, {u"b", DB_LOG_STANDALONE}}, u"sel", 1, true},
      {"last standalone", {{u"a", DB_LOG_STANDALONE}, {u"b", DB_LOG_SESSION}, {u"c", DB_LOG_STANDALONE}}, u"sel", 2,
       false},
      {"first when all in the session table", {{u"a", DB_LOG_SESSION}, {u"b", DB_LOG_SESSION}}, u"sel", 0, false},
      {"none closed", {}, u"sel", -1, false},
  };
  for (const Case& c : cases) {
    LogFileState s;
    std::vector<LogFileEntry*> made;
    // New entries go to the front of the list, so adding them in reverse gives the list the order
    // of the case. Inserting at the front of made keeps its indexes in step.
    for (auto it = c.closed.rbegin(); it != c.closed.rend(); ++it) {
      DB_LOGFILE_INFO r = record(int32_t(made.size()) + 10, it->second, it->first);
      // Each entry gets its own table number, so the checks below can tell whose place was handed
      // over.
      r.pool_table = int32_t(made.size()) + 1;
      r.data_table[0] = u't';
      LogFileEntry* e = db_log_entry_add(&s, r, 1, 0);
      e->closed = 1;
      made.insert(made.begin(), e);
    }
    // Has the wanted name but is not marked closed, so the "none closed" case must still find
    // nothing.
    db_log_entry_add(&s, record(99, DB_LOG_STANDALONE, c.want), 1, 1);  // open: never reused
    DB_LOGFILE_INFO info = record(0, DB_LOG_ROWID, c.want);
    info.registration_id = 8;
    bool same = true;
    LogFileEntry* got = db_log_reuse_closed_entry(
        &s, &info, [&](const LogFileEntry& e) { return name_of(e) == c.want; }, &same);
    if (c.picked < 0) {
      EXPECT_EQ(got, nullptr) << c.what;
      continue;
    }
    ASSERT_EQ(got, made[size_t(c.picked)]) << c.what;
    EXPECT_EQ(same, c.same) << c.what;
    EXPECT_EQ(got->closed, 0);
    // The entry is no longer closed but not yet held, so making it usable through its descriptor
    // is left to the caller.
    EXPECT_EQ(got->opened, 0);
    EXPECT_EQ(info.logfile_id, got->info.logfile_id) << c.what;
    EXPECT_EQ(info.pool_table, got->info.pool_table) << "the place of the ids goes to the new log file";
    // Data moves both ways: the new log file takes over the entry's id and the place of its ids,
    // while the entry takes the new log file's kind and registration.
    EXPECT_EQ(info.flags & kLogPlaceFlags, got->info.flags & kLogPlaceFlags);
    EXPECT_EQ(got->info.flags & kLogKindFlags, DB_LOG_ROWID);
    EXPECT_EQ(got->info.registration_id, 8);
  }
}

// Entries the caller's rule refuses (another owner's table) are never taken, not even
// by their name, and stay kept; with none left the new log file gets no entry.
TEST(LogFileOpenList, AKeptEntryTheCallerRefusesStaysClosed) {
  LogFileState s;
  // Carries the wanted name, so only the caller's rule can keep it from being taken.
  LogFileEntry* foreign = db_log_entry_add(&s, record(1, DB_LOG_STANDALONE, u"sel"), 1, 0);
  foreign->closed = 1;
  LogFileEntry* own = db_log_entry_add(&s, record(2, DB_LOG_STANDALONE, u"other"), 1, 0);
  own->closed = 1;
  auto named = [](const LogFileEntry& e) { return name_of(e) == u"sel"; };
  auto not_foreign = [&](const LogFileEntry& e) { return &e != foreign; };
  DB_LOGFILE_INFO info = record(0, 0, u"sel");
  bool same = true;
  EXPECT_EQ(db_log_reuse_closed_entry(&s, &info, named, &same, not_foreign), own);
  EXPECT_FALSE(same) << "the refused entry's name does not count";
  EXPECT_EQ(info.logfile_id, 2);
  EXPECT_EQ(foreign->closed, 1);
  DB_LOGFILE_INFO next = record(0, 0, u"sel");
  // The first call has already taken own out of the closed entries, and the only one left is
  // refused. The record passed in then stays as it was, with id 0.
  EXPECT_EQ(db_log_reuse_closed_entry(&s, &next, named, &same, not_foreign), nullptr);
  EXPECT_EQ(next.logfile_id, 0);
}

TEST(LogFileOpenList, ListsSeeOpenEntriesOnceAndKeptOnesAreGone) {
  LogFileState s;
  db_log_entry_add(&s, record(1, 0), 1, 1);
  db_log_entry_add(&s, record(2, DB_LOG_STANDALONE), 1, 0)->closed = 1;
  db_log_entry_add(&s, record(3, DB_LOG_SESSION), 1, 1);
  // Log file 1 is already among the rows, so its open entry must not be added again. Log file 2 is
  // kept for reuse and no longer exists for a listing, which leaves only 3 to add.
  std::vector<DB_LOGFILE_INFO> rows = {record(1, 0)};
  db_log_add_open_entries(s, [](const DB_LOGFILE_INFO&) { return true; }, &rows);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].logfile_id, 3);
  EXPECT_TRUE(db_log_kept_for_reuse(s, 2));
  EXPECT_FALSE(db_log_kept_for_reuse(s, 1));
  // Being in the list is not enough: an entry kept for reuse is not found by its data id.
  EXPECT_EQ(db_log_entry_by_data_id(s, 2), nullptr);
  ASSERT_NE(db_log_entry_by_data_id(s, 3), nullptr);
  EXPECT_EQ(db_log_session_entries(s), 1);
  // The session id becomes eight digits of the name, and the counter is kept in the state, so two
  // calls on one state give different names.
  s.session = 42;
  EXPECT_EQ(db_log_make_temp_name(&s, u"editor1"), u"editor1.XX00000042_0");
  EXPECT_EQ(db_log_make_temp_name(&s, u"editor1"), u"editor1.XX00000042_1");
}

// A log file made persistent under a new id: every open entry of the old id takes the
// new record, a kept (closed) one and another log file's do not.
TEST(LogFileOpenList, AnAlterationReachesTheOpenEntriesOfTheOldIdOnly) {
  LogFileState s;
  LogFileEntry* a = db_log_entry_add(&s, record(4, DB_LOG_STANDALONE), 1, 1);
  LogFileEntry* b = db_log_entry_add(&s, record(4, DB_LOG_STANDALONE), 2, 1);
  // Shares the old id but is marked closed, so it describes a table waiting for reuse and not the
  // altered log file.
  LogFileEntry* kept = db_log_entry_add(&s, record(4, DB_LOG_STANDALONE), 1, 0);
  kept->closed = 1;
  LogFileEntry* other = db_log_entry_add(&s, record(5, DB_LOG_STANDALONE), 1, 1);
  DB_LOGFILE_INFO next = record(9, DB_LOG_PERSISTENT, u"editor1.sel");
  DB_LOGFILE_INFO caller = record(4, DB_LOG_STANDALONE);
  db_log_entries_altered(&s, 4, next, &caller);
  for (LogFileEntry* e : {a, b}) {
    EXPECT_EQ(e->info.logfile_id, 9);
    EXPECT_EQ(e->info.flags, DB_LOG_PERSISTENT);
    EXPECT_EQ(name_of(*e), u"editor1.sel");
  }
  EXPECT_EQ(kept->info.logfile_id, 4);
  EXPECT_EQ(other->info.logfile_id, 5);
  // The caller's record takes the new flags but keeps its old id 4, so the new id has to be taken
  // from the record passed as next.
  EXPECT_EQ(caller.flags, DB_LOG_PERSISTENT);
  EXPECT_EQ(caller.logfile_id, 4);
}

TEST(LogFilePlace, TableKindsFollowTheFlags) {
  struct Case {
    int32_t flags, pool;
    bool own, data_id, catalogue;
  } cases[] = {
      {0, 0, false, true, true},
      {DB_LOG_STANDALONE, 0, true, false, true},
      {DB_LOG_STANDALONE | DB_LOG_WHOLE_NAME, 4, true, true, false},
      {DB_LOG_SESSION, 0, true, true, true},
      {DB_LOG_SESSION | DB_LOG_WHOLE_NAME, 0, true, true, false},
  };
  // In these cases a log file named by its whole table name has no catalogue row, and only a
  // standalone table from outside the pool does without a data id.
  for (const Case& c : cases) {
    DB_LOGFILE_INFO r = record(1, c.flags);
    r.pool_table = c.pool;
    EXPECT_EQ(db_log_in_own_table(r), c.own) << c.flags;
    EXPECT_EQ(db_log_has_data_id(r), c.data_id) << c.flags;
    EXPECT_EQ(db_log_has_catalogue_row(r), c.catalogue) << c.flags;
  }
}

// ---- id buffers ----

TEST(LogFileIdBuffers, AddsSkipNonPositiveIdsAndRepeatsAndWriteHeldDeletesFirst) {
  ScriptedStore store;
  LogFileState s;
  LogFileEntry* e = db_log_entry_add(&s, record(1, 0), 1, 1);
  // Of these four only 9 and 8 are held; zero and negative ids are passed over without an error.
  const int64_t del[] = {9, 0, -3, 8};
  ASSERT_EQ(db_log_buffer_delete_ids(&s, e, del, 4, store), 0);
  EXPECT_EQ(e->holds_deletes, 1);
  EXPECT_TRUE(store.deleted.empty()) << "held until the buffer changes kind";
  // Only a repeat right after its equal is dropped: 5, 5, 0, -1, 6, 5 leaves 5, 6, 5, because 6
  // stands before the last 5. The buffer is not a set.
  const int64_t add[] = {5, 5, 0, -1, 6, 5};
  ASSERT_EQ(db_log_buffer_add_ids(e, add, 6, store), 0);
  // Switching from deletes to inserts writes the held deletes first, so the table sees both kinds
  // in the caller's order.
  EXPECT_EQ(store.deleted, (std::vector<std::vector<int32_t>>{{9, 8}}));
  EXPECT_EQ(e->inserts, (std::vector<int64_t>{5, 6, 5}));
  // Deleting writes the held inserts first; a write to the shared table is noted.
  const int64_t more[] = {6};
  ASSERT_EQ(db_log_buffer_delete_ids(&s, e, more, 1, store), 0);
  EXPECT_EQ(store.inserted, (std::vector<std::vector<int64_t>>{{5, 6, 5}}));
  EXPECT_EQ(s.shared_rows_written, 1);
}

// A store whose array statements take blocks of 100, and that may not make tables.
struct BlockStore : ScriptedStore {
  bool tables_allowed = true;
  // Makes writes go out in multiples of 100; the remainder waits in the buffer.
  size_t insert_batch() const override { return 100; }
  bool may_create_tables() const override { return tables_allowed; }
};

TEST(LogFileIdBuffers, AStoresBatchWritesWholeBlocksAndKeepsTheRest) {
  BlockStore store;
  LogFileState s;
  LogFileEntry* e = db_log_entry_add(&s, record(1, 0), 1, 1);
  std::vector<int64_t> ids;
  // With blocks of 100, 250 ids give one write of 200 and leave 201 to 250 waiting. The store gets
  // both full blocks in a single call.
  for (int64_t i = 1; i <= 250; ++i) ids.push_back(i);
  ASSERT_EQ(db_log_take_ids(&s, e->descriptor, ids.data(), 250, true, store), 0);
  ASSERT_EQ(store.inserted.size(), 1u);
  EXPECT_EQ(store.inserted[0].size(), 200u);
  EXPECT_EQ(store.inserted[0].back(), 200);
  EXPECT_EQ(e->inserts.size(), 50u);
  EXPECT_EQ(e->inserts.front(), 201);
  EXPECT_EQ(s.shared_rows_written, 1);
  // A failed write keeps every id, in order.
  store.insert_rc = QO_DB_IO_ERROR;
  // The 50 held ids and 60 new ones make 110, enough for a block, so a write is tried and fails.
  // The caller gets the error although its ids were taken; handing them in again would add them
  // twice.
  ASSERT_EQ(db_log_take_ids(&s, e->descriptor, ids.data(), 60, true, store), QO_DB_IO_ERROR);
  EXPECT_EQ(e->inserts.size(), 110u);
  // Index 50 is the first of the new ids, right behind the 50 that were waiting.
  EXPECT_EQ(e->inserts[50], 1);
  store.insert_rc = 0;
  // An explicit flush writes everything, full block or not.
  ASSERT_EQ(db_log_flush_inserts(&s, e, store), 0);
  EXPECT_EQ(store.inserted.back().size(), 110u);
}

TEST(LogFileDataTable, AStoreThatMayNotMakeTablesUsesAPoolTableOrTheSharedOne) {
  for (bool session : {false, true}) {
    SCOPED_TRACE(session ? "session" : "standalone");
    BlockStore store;
    store.tables_allowed = false;
    LogFileState s;
    // After the session id come the standalone allowance, the session table permission and the
    // pool setting. Each run permits just one kind of own table, so both ways of creating one are
    // covered.
    db_log_start(&s, 7, session ? 0 : 2, session ? 1 : 0, 1);
    DB_LOGFILE_INFO info = record(0, 0);
    int shared = 0;
    ASSERT_EQ(db_log_choose_data_table(&s, 7, &info, &shared, store), 0);
    EXPECT_EQ(shared, 1);
    // No place flag at all means the shared table.
    EXPECT_EQ(info.flags & kLogPlaceFlags, 0);
    EXPECT_EQ(store.tables, std::vector<std::string>{"pool"}) << "nothing created";
    EXPECT_EQ(s.max_standalone, session ? 0 : 2) << "the allowance stays for later";
    EXPECT_EQ(s.allow_session, session ? 1 : 0);
    // A pool table already exists, so taking one is allowed even for a store that may not create
    // tables.
    store.pool_answers = {4};
    info = record(0, 0);
    ASSERT_EQ(db_log_choose_data_table(&s, 7, &info, &shared, store), 0);
    EXPECT_EQ(shared, 0);
    EXPECT_EQ(info.pool_table, 4);
  }
}

TEST(LogFileIdBuffers, BatchesAreWrittenAtTheirSize) {
  ScriptedStore store;
  LogFileState s;
  LogFileEntry* e = db_log_entry_add(&s, record(1, DB_LOG_STANDALONE), 1, 1);
  std::vector<int64_t> ids;
  for (int64_t i = 1; i <= 250; ++i) ids.push_back(i);
  // Two full batches of 100 go out at once and 50 ids stay behind; the flush below writes those
  // and clears the mark for held deletes.
  ASSERT_EQ(db_log_buffer_delete_ids(&s, e, ids.data(), int32_t(ids.size()), store), 0);
  ASSERT_EQ(store.deleted.size(), 2u);
  EXPECT_EQ(store.deleted[0].size(), kLogDeleteBatch);
  EXPECT_EQ(e->deletes.size(), 50u);
  ASSERT_EQ(db_log_flush_entry(&s, e, store), 0);
  EXPECT_EQ(store.deleted.size(), 3u);
  EXPECT_EQ(e->holds_deletes, 0);

  // One id more than a batch: the full batch is written and the last id alone stays in the buffer.
  // No deletes are held at this point, so nothing else is written.
  for (int64_t i = 1; i <= int64_t(kLogInsertBatch) + 1; ++i) ASSERT_EQ(db_log_buffer_take_id(&s, e, i, store), 0);
  ASSERT_EQ(store.inserted.size(), 1u);
  EXPECT_EQ(store.inserted[0].size(), kLogInsertBatch);
  EXPECT_EQ(e->inserts, (std::vector<int64_t>{int64_t(kLogInsertBatch) + 1}));
  EXPECT_EQ(db_log_buffer_take_id(&s, e, 0, store), 0);
  EXPECT_EQ(e->inserts.size(), 1u) << "a query's null or zero is passed over";
  EXPECT_EQ(s.shared_rows_written, 0) << "a standalone table is not the shared one";
}

TEST(LogFileIdBuffers, FailuresAndRefusals) {
  ScriptedStore store;
  LogFileState s;
  LogFileEntry* e = db_log_entry_add(&s, record(1, 0), 1, 1);
  // An id beyond 32 bits is refused, never cut: nothing is written and the buffer stays.
  const int64_t big[] = {1, 2147483648LL};
  // Adding accepts the large id, because the insert buffer holds 64-bit ids; the range is checked
  // when the buffer is written.
  ASSERT_EQ(db_log_buffer_add_ids(e, big, 2, store), 0);
  EXPECT_EQ(db_log_flush_inserts(&s, e, store), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(e->last_result, QO_INVALID_PARAM_VALUE);
  EXPECT_TRUE(store.inserted.empty());
  EXPECT_EQ(e->inserts.size(), 2u);
  // Needed before the delete call: held inserts would be written first, and their refusal would
  // hide the check of the delete ids themselves.
  db_log_buffer_clear(e);
  // Deletes are held as 32-bit ids, so the range is checked when they are handed in, not at a
  // later flush.
  EXPECT_EQ(db_log_buffer_delete_ids(&s, e, big, 2, store), QO_INVALID_PARAM_VALUE);

  // A failed insert keeps its ids for the next try; a failed delete drops its own.
  db_log_buffer_clear(e);
  const int64_t ids[] = {3, 4};
  store.insert_rc = QO_DB_IO_ERROR;
  ASSERT_EQ(db_log_buffer_add_ids(e, ids, 2, store), 0);
  EXPECT_EQ(db_log_flush_inserts(&s, e, store), QO_DB_IO_ERROR);
  EXPECT_EQ(e->inserts.size(), 2u);
  store.insert_rc = 0;
  ASSERT_EQ(db_log_flush_inserts(&s, e, store), 0);
  EXPECT_EQ(e->last_result, 0);
  store.delete_rc = QO_DB_IO_ERROR;
  // Succeeds although the store is set to fail, since two ids only wait in the buffer. The error
  // comes with the flush.
  ASSERT_EQ(db_log_buffer_delete_ids(&s, e, ids, 2, store), 0);
  EXPECT_EQ(db_log_flush_deletes(e, store), QO_DB_IO_ERROR);
  // Unlike inserts, failed deletes are not tried again: the caller has to hand them in once more.
  EXPECT_TRUE(e->deletes.empty());
  EXPECT_EQ(e->holds_deletes, 0);

  // A log file opened for reading takes no ids.
  LogFileEntry* r = db_log_entry_add(&s, record(2, 0), 0, 1);
  // Refused even though the reader's buffer is empty, so the mode is checked before there is a
  // look for ids to write.
  EXPECT_EQ(db_log_flush_inserts(&s, r, store), QO_LOGS_NOT_ENABLED);
  EXPECT_EQ(db_log_buffer_add_ids(r, ids, 2, store), QO_LOGS_NOT_ENABLED);
  EXPECT_EQ(db_log_flush_entry(&s, r, store), QO_LOGS_NOT_ENABLED);
}

// ---- the pool and the connection's own tables ----

TEST(LogFilePool, AskedOnlyWithAConnectionIdAndNotRightAfterAnEmptyAnswer) {
  LogFileState s;
  // Starts at a value that is neither answer, so the checks see what the call wrote.
  int32_t reclaim = -1;
  EXPECT_FALSE(db_log_pool_may_ask(s, 0, 1000, &reclaim)) << "a pool table is held under the connection id";
  ASSERT_TRUE(db_log_pool_may_ask(s, 7, 1000, &reclaim));
  EXPECT_EQ(reclaim, 1) << "never reclaimed yet";
  // An empty answer with a reclaim at time 1000 sets both times, and the cases below count from
  // there.
  db_log_pool_answered(&s, 1000, reclaim, 0);
  struct Case {
    int64_t now;
    bool ask;
    int32_t reclaim;
  } cases[] = {{1000 + kLogPoolRetrySeconds - 1, false, 0},
               {1000 + kLogPoolRetrySeconds, true, 0},
               {1000 + kLogPoolReclaimSeconds + 1, true, 1}};
  // Asking is allowed again exactly at the retry interval, while a reclaim is due only beyond its
  // own interval. No answer is reported in the loop, so every case still counts from 1000.
  for (const Case& c : cases) {
    EXPECT_EQ(db_log_pool_may_ask(s, 7, c.now, &reclaim), c.ask) << c.now;
    EXPECT_EQ(reclaim, c.reclaim) << c.now;
  }
  // A table handed out leaves the times alone.
  db_log_pool_answered(&s, 5000, 1, 3);
  EXPECT_EQ(s.last_empty_pool, 1000);
  EXPECT_EQ(s.last_reclaim_pool, 1000);
}

// The back-ends count on the monotonic clock, which starts at the machine's boot: a
// connection on a machine up for less than the reclaim interval still reclaims first, and
// an empty answer at time 0 still holds the next request back.
TEST(LogFilePool, AYoungClockStillReclaimsFirstAndWaitsAfterAnEmptyAnswer) {
  // Time 0 is a real time here, so it cannot also serve as the mark for "never": the first request
  // must reclaim, yet an empty answer at 0 must start the wait.
  for (int64_t start : {int64_t{0}, int64_t{1}, kLogPoolReclaimSeconds - 1}) {
    LogFileState s;
    int32_t reclaim = -1;
    ASSERT_TRUE(db_log_pool_may_ask(s, 7, start, &reclaim)) << start;
    EXPECT_EQ(reclaim, 1) << "never reclaimed yet, clock at " << start;
    // Records both the empty answer and the reclaim at the start time, which is why the later
    // request may ask but has nothing to reclaim.
    db_log_pool_answered(&s, start, reclaim, 0);
    EXPECT_FALSE(db_log_pool_may_ask(s, 7, start + kLogPoolRetrySeconds - 1, &reclaim)) << start;
    ASSERT_TRUE(db_log_pool_may_ask(s, 7, start + kLogPoolRetrySeconds, &reclaim)) << start;
    EXPECT_EQ(reclaim, 0) << "reclaimed at " << start;
  }
}

TEST(LogFilePool, NewTemporaryLogFilesGoToStandaloneThenSessionThenSharedTables) {
  ScriptedStore store;
  LogFileState s;
  s.max_standalone = 2;
  s.allow_session = 1;
  // One table for the first request; later requests find the pool empty and have to go on to a
  // table of their own.
  store.pool_answers = {4};
  store.temporary = 1;
  auto place = [&](int32_t connection) {
    // Comes in with every place flag set, to show that the choice clears old ones before setting
    // its own.
    DB_LOGFILE_INFO info = record(0, DB_LOG_ROWID | kLogPlaceFlags);
    int shared = -1;
    EXPECT_EQ(db_log_choose_data_table(&s, connection, &info, &shared, store), 0);
    return std::make_pair(info, shared);
  };
  auto [pooled, s1] = place(7);
  EXPECT_EQ(s1, 0);
  EXPECT_EQ(pooled.flags, DB_LOG_ROWID | DB_LOG_STANDALONE | DB_LOG_WHOLE_NAME);
  EXPECT_EQ(pooled.pool_table, 4);
  auto [own, s2] = place(7);
  EXPECT_EQ(own.flags, DB_LOG_ROWID | DB_LOG_STANDALONE | DB_LOG_WHOLE_NAME) << "a temporary table: bare name";
  EXPECT_EQ(own.pool_table, 0);
  EXPECT_EQ(std::u16string(own.data_table), u"vyr_logdata7_1");
  // The pool table counts against the allowance of 2 just like the created one.
  EXPECT_EQ(s.standalone_count, 2);
  // Allowance used up: the session table, made once and then shared by the session's log files.
  auto [session, s3] = place(7);
  EXPECT_EQ(session.flags, DB_LOG_ROWID | DB_LOG_SESSION | DB_LOG_WHOLE_NAME);
  EXPECT_EQ(s.session_name, u"editor1.vyr_session7");
  auto [again, s4] = place(7);
  EXPECT_EQ(std::u16string(again.data_table), u"vyr_session7");
  // Four requests led to five store calls: the first needed only the pool, the next two asked the
  // pool and then created, and the fourth reused the session table without asking. The pool is
  // asked again right after an empty answer, so the waiting time is not applied by this function.
  EXPECT_EQ(store.tables, (std::vector<std::string>{"pool", "pool", "standalone", "pool", "session"}));
  // Without a connection id the shared table serves, and nothing is asked.
  auto [plain, s5] = place(0);
  // With connection id 0 neither the pool nor the session table made above is used.
  EXPECT_EQ(s5, 1);
  EXPECT_EQ(plain.flags, DB_LOG_ROWID);
  EXPECT_EQ(store.tables.size(), 5u);
}

TEST(LogFilePool, AFailedCreationLowersTheAllowance) {
  ScriptedStore store;
  store.create_rc = QO_LOG_SYSTEM_FAILURE;
  LogFileState s;
  s.max_standalone = 3;
  s.allow_session = 1;
  DB_LOGFILE_INFO info = record(0, 0);
  int shared = -1;
  // A failed creation is reported to this caller instead of falling back; only the next call moves
  // on to the next kind of table. Three calls thus go from standalone through session to shared.
  EXPECT_EQ(db_log_choose_data_table(&s, 7, &info, &shared, store), QO_LOG_SYSTEM_FAILURE);
  EXPECT_EQ(s.max_standalone, 0) << "no more standalone tables this session";
  EXPECT_EQ(db_log_choose_data_table(&s, 7, &info, &shared, store), QO_LOG_SYSTEM_FAILURE);
  EXPECT_EQ(s.allow_session, 0);
  // The same record is used for the next call, so a failed choice must not leave it pointing at a
  // session table.
  EXPECT_EQ(info.flags & DB_LOG_SESSION, 0);
  ASSERT_EQ(db_log_choose_data_table(&s, 7, &info, &shared, store), 0);
  EXPECT_EQ(shared, 1);
}

// ---- steps of the exports ----

// An id reader hands out 250 ids as 100, 100 and the last 50 with the end, then the end at
// once; the end closes the reader once. A reader that finds no ids ends at once.
TEST(LogFileSteps, ReadersGiveBlocksUntilTheirEnd) {
  LogFileState s;
  LogFileEntry* e = db_log_entry_add(&s, record(5, DB_LOG_ROWID), 0, 1);
  int64_t next = 1;
  int opened = 0, finished = 0;
  auto open = [&](LogFileEntry* entry) {
    ++opened;
    entry->reader = std::make_unique<LogIdReader>();
    return 0;
  };
  // The end is answered together with the last id: handing out 250 makes next 251, which returns
  // QO_NO_MORE_ROWS. The reader must count that id, or the last block would hold 49.
  auto take = [&](LogFileEntry*, int64_t* id) {
    *id = next++;
    return next > 250 ? QO_NO_MORE_ROWS : 0;
  };
  std::vector<int64_t> ids(100);
  int32_t n = 0;
  std::vector<std::pair<int, int32_t>> got;
  // The fourth call shows that the end is remembered. In the braced pair the call is evaluated
  // before n is read, so each pair holds the count of its own call.
  for (int i = 0; i < 4; ++i)
    got.push_back({db_log_read_ids(&s, e->descriptor, 100, ids.data(), &n, open, take, [&] { ++finished; }), n});
  EXPECT_EQ(got, (std::vector<std::pair<int, int32_t>>{{0, 100}, {0, 100}, {QO_NO_MORE_ROWS, 50}, {QO_NO_MORE_ROWS, 0}}));
  // The caller's buffer is filled from its start for each block, so the last block of 201 to 250
  // ends at index 49.
  EXPECT_EQ(ids[49], 250);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(finished, 1);

  LogFileEntry* empty = db_log_entry_add(&s, record(6, DB_LOG_ROWID), 0, 1);
  // Here the opening itself answers the end. The reader it has already made must still be dropped,
  // and the empty finishing function passed below must not be called.
  auto none = [](LogFileEntry* entry) {
    entry->reader = std::make_unique<LogIdReader>();
    return int(QO_NO_MORE_ROWS);
  };
  EXPECT_EQ(db_log_read_ids(&s, empty->descriptor, 10, ids.data(), &n, none, take, {}), QO_NO_MORE_ROWS);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(empty->reader, nullptr);
}

// Descriptors are checked the same way for every export: unknown ones, readers given ids,
// writers asked for ids, bad arguments; closing writes what a writer holds.
TEST(LogFileSteps, DescriptorsAreCheckedAndClosingWritesTheBuffer) {
  LogFileState s;
  ScriptedStore store;
  LogFileEntry* writer = db_log_entry_add(&s, record(5, DB_LOG_ROWID), 2, 1);
  LogFileEntry* reader = db_log_entry_add(&s, record(6, DB_LOG_ROWID), 0, 1);
  const int64_t ids[] = {3, 4};
  int64_t out[4] = {};
  int32_t n = 0;
  // These would hand out ids without ever ending, but every read below is refused before it gets
  // to them.
  auto open = [](LogFileEntry*) { return 0; };
  auto take = [](LogFileEntry*, int64_t*) { return 0; };
  // The calls run while the array is being filled, in the order listed, so the last one leaves two
  // ids in the writer's buffer for the checks after the loop.
  struct Case {
    const char* what;
    int rc;
    int want;
  } cases[] = {
      {"unknown descriptor", db_log_take_ids(&s, 99, ids, 2, true, store), QO_INVALID_LOG_DESCRIPTOR},
      {"ids to a reader", db_log_take_ids(&s, reader->descriptor, ids, 2, true, store), QO_LOGS_NOT_ENABLED},
      {"negative count", db_log_take_ids(&s, writer->descriptor, ids, -1, false, store), QO_INVALID_PARAM_VALUE},
      {"ids from a writer", db_log_read_ids(&s, writer->descriptor, 4, out, &n, open, take, {}), QO_LOGS_NOT_ENABLED},
      {"descriptor 0", db_log_read_ids(&s, 0, 4, out, &n, open, take, {}), QO_INVALID_LOG_DESCRIPTOR},
      {"no room", db_log_read_ids(&s, reader->descriptor, 0, out, &n, open, take, {}), QO_INVALID_PARAM_VALUE},
      {"ids added", db_log_take_ids(&s, writer->descriptor, ids, 2, true, store), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.rc, c.want) << c.what;
  EXPECT_TRUE(store.inserted.empty()) << "added ids wait in the buffer";
  EXPECT_EQ(db_log_close_descriptor(&s, writer->descriptor, store), 0);
  ASSERT_EQ(store.inserted.size(), 1u);
  EXPECT_EQ(store.inserted[0], (std::vector<int64_t>{3, 4}));
  // 5 is the log file's id, not a descriptor; the two entries made here have descriptors 1 and 2.
  EXPECT_EQ(db_log_close_descriptor(&s, 5, store), QO_INVALID_LOG_DESCRIPTOR);
}

// Starting log files gives a fresh countdown of ids and the server's settings.
TEST(LogFileSteps, StartTakesTheSessionAndTheSettings) {
  LogFileState s;
  // Stands for a countdown already partly used, which a start must not carry on.
  s.countdown = 17;
  db_log_start(&s, 42, 3, 1, 0);
  EXPECT_EQ(s.session, 42);
  EXPECT_EQ(s.countdown, 2147483647);
  EXPECT_EQ(s.max_standalone, 3);
  EXPECT_EQ(s.allow_session, 1);
  EXPECT_EQ(s.hold_pool, 0);
}

}  // namespace
