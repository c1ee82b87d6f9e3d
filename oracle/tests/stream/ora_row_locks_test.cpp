// Row locks over the scripted client: the flag rules, set-up, locking and unlocking by
// ids in batches that stop at their first failure, buffering, listing for the caller
// only, and the lock table made owner-qualified.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../ora_grammar_check.h"
#include "../statement/ora_test_instance.h"
#include "stream/ora_row_locks.h"
#include "stream/ora_stream.h"
#include "versioning/ora_states.h"
#include "vyr/backend/locks.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

std::string text(const VYRWCHAR* s) { return vyr::core::narrow(s); }

// A refused merge must leave the flags as they were, and an accepted one may drop bits: 0x08 with
// 0x001 becomes 0x01, because locking fetched rows displaces unlocking them.
TEST(OraRowLockFlagsTest, MergeRules) {
  struct Case {
    uint32_t current, requested;
    int rc;
    uint32_t merged;
    int32_t report;  // -1: left as it was
  } cases[] = {
      {0x00, 0x000, 0, 0x00, -1},                              // nothing asked
      {0x01, 0x001, 0, 0x01, -1},                              // the flags there already
      {0x00, 0x100, QO_INVALID_PARAM_VALUE, 0x00, 0},          // the report bit alone
      {0x00, 0x101, 0, 0x101, 1},
      {0x00, 0x200, QO_INVALID_PARAM_VALUE, 0x00, 0},          // past the valid bits
      {0x00, 0x009, QO_ROW_LOCKING_FLAGS_CONFLICT, 0x00, 0},   // lock and unlock fetched rows
      {0x00, 0x014, QO_ROW_LOCKING_FLAGS_CONFLICT, 0x00, 0},   // lock and unlock updated rows
      {0x01, 0x020, QO_ROW_LOCKING_FLAGS_CONFLICT, 0x01, 0},   // own rows only, while locking them
      {0x81, 0x020, 0, 0xA1, 0},                               // ... fine with the unlocked ones too
      {0x08, 0x001, 0, 0x01, 0},                               // locking replaces unlocking
      {0x04, 0x010, 0, 0x10, 0},
      {0x01, 0x040, QO_ROW_LOCKING_FLAGS_CONFLICT, 0x01, 0},   // others' rows cannot be locked
      {0x08, 0x080, QO_ROW_LOCKING_FLAGS_CONFLICT, 0x08, 0},   // unlocking rows nobody holds
      {0x02, 0x008, 0, 0x0A, 0},                               // accepted here, refused at set-up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.current) + " + " + std::to_string(c.requested));
    uint32_t merged = 0;
    // The -1 tells an untouched report from a written 0. It survives where nothing new is asked;
    // otherwise the output is 1 for 0x101 and 0 in the other rows, refusals included.
    int32_t report = -1;
    EXPECT_EQ(db_row_lock_merge_flags(c.current, c.requested, &merged, &report), c.rc);
    // On refusal the caller gets its current flags back, so 0x08 with 0x080 still yields 0x08.
    EXPECT_EQ(merged, c.rc == 0 ? c.merged : c.current);
    EXPECT_EQ(report, c.report);
  }
}

// Each refused row differs from the good one, id 7 with flags 0x23, in a single point, which ties
// every code to one missing condition: 0x03 lacks 0x20, 0x22 lacks 0x01 and 0x21 lacks 0x02.
TEST(OraRowLockEnableTest, CodesInOrder) {
  struct Case {
    int32_t id, flags, code;
  } cases[] = {{7, 0x23, 0}, {0, 0x23, QO_INVALID_REGISTRATION_ID}, {7, 0x03, QO_ROW_LOCKING_NOT_ENABLED},
               {7, 0x22, QO_LOG_NO_ROWID_COLUMN}, {7, 0x21, QO_NO_VYR_ROWID_COLUMN}};
  for (const Case& c : cases) {
    DB_REGINFO r{};
    r.registration_id = c.id;
    r.object_flags = c.flags;
    // Starts at 1 so that the enabled case has to write its 0.
    int32_t code = 1;
    // The return value is a yes or no, the reverse of the usual 0 for success; the reason travels
    // in code.
    EXPECT_EQ(DB_row_lock_is_enable(&r, &code), c.code == 0 ? 1 : 0);
    EXPECT_EQ(code, c.code);
  }
  int32_t code = 0;
  EXPECT_EQ(DB_row_lock_is_enable(nullptr, &code), 0);
  EXPECT_EQ(code, QO_INVALID_POINTER);
}

// Finds locks held by users other than the caller, so rows the caller has locked already do not
// count as conflicts. The %s takes either a list of ids or a whole subquery.
const char* kConflict =
    "SELECT   ROW_ID FROM     MAP.L7 WHERE    USER_NAME != :user_name AND (ROW_ID IN (%s)) ";

// Replaces the first %s only. The form must contain one, because replace throws std::out_of_range
// when find returns npos.
std::string with(const char* form, const std::string& ids) {
  std::string s = form;
  return s.replace(s.find("%s"), 2, ids);
}

// Tests share one registered table, MAP.ROADS with registration id 7, whose locks live in MAP.L7.
// They script the statements they expect, in order, before making the call that sends them.
class OraRowLockTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    // SCOTT is neither the table's owner, MAP, nor the admin schema, VYR, so the permission
    // refusals apply unless a test changes the user.
    inst.current_user = u"SCOTT";
    inst.admin_schema = u"VYR";
    reg.registration_id = 7;
    reg.object_flags = DB_REG_ROW_LOCKING | DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED;
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"MAP");
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 100;
    const DB_STREAM_CALLER caller{u"SCOTT", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
  }
  void TearDown() override {
    // Releases what the stream holds but not its own block, which std::free returns next. Both
    // come before the base class takes down the instance the stream was initialised with.
    DB_stream_free(stream);
    std::free(stream);
    OraInstanceTest::TearDown();
  }
  // Scripts the conflict query with no rows, which is the answer that lets locking or unlocking go
  // on.
  void no_conflict(const std::string& ids) {
    script.expect(with(kConflict, ids).c_str());
    script.column("ROW_ID", SQLT_NUM, 22, 38, 0);
    script.binds({":user_name 1/10=SCOTT"});
  }
  // Scripts the existence query. The rows are the ids the table has; an id in the list without a
  // row is one that does not exist.
  void found(const std::string& ids, const std::vector<const char*>& rows) {
    script.expect(with("SELECT MAP.ROADS.OBJECTID FROM MAP.ROADS WHERE (OBJECTID IN (%s))", ids).c_str());
    script.column("OBJECTID", SQLT_NUM, 22, 38, 0);
    for (const char* r : rows) script.row({r});
  }
  DB_REGINFO reg{};
  DB_STREAM* stream = nullptr;
};

// The id list appears twice, once to pick the rows and once inside NOT EXISTS, which skips rows
// the user has locked already, so locking a row again does not run into the unique key. OBJECTID
// there is no column of MAP.L7 and resolves to the outer table.
std::string insert_text(const std::string& ids) {
  std::string s =
      "INSERT INTO MAP.L7 (ROW_ID, USER_NAME) (SELECT MAP.ROADS.OBJECTID, :user_name FROM MAP.ROADS WHERE NOT EXISTS "
      "(select ROW_ID from MAP.L7 where ROW_ID = MAP.ROADS.OBJECTID and USER_NAME = :user_name AND (OBJECTID IN (" +
      ids + "))) AND (OBJECTID IN (" + ids + "))) ";
  return s;
}

// The batch asked for is bounded: 0 means the default of 150, 1000 is cut to 250 and 20 is taken
// as it stands.
TEST_F(OraRowLockTest, SetUpSizesTheBatchAndRefusesLockingAndUnlockingAtOnce) {
  struct Case {
    int32_t batch, flags, rc, expected;
  } cases[] = {{0, 0x101, 0, 150}, {1000, 0x101, 0, 250}, {20, 0x008, 0, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.batch);
    // The same stream is used for every case, so it is closed first and the flags and batch of the
    // case before do not mix into the next set-up.
    DB_stream_close(stream, 0, 0);
    EXPECT_EQ(DB_row_lock_init(stream, &reg, 0, 0, c.batch, c.flags), c.rc);
    EXPECT_EQ(stream->row_locks->batch, c.expected);
  }
  DB_stream_close(stream, 0, 0);
  int32_t report = 0;
  // Leaves 0x02 on the stream for the set-up below to merge with its 0x08. The merge itself
  // accepts 0x0A; it is the set-up that refuses to lock and unlock in one stream.
  ASSERT_EQ(DB_stream_set_rowlocking(stream, 0x02, &report), 0);
  EXPECT_EQ(DB_row_lock_init(stream, &reg, 0, 0, 0, 0x08), QO_ROW_LOCKING_FLAGS_CONFLICT);
  // Without row locking on the table every lock call answers -224.
  DB_stream_close(stream, 0, 0);
  DB_REGINFO plain = reg;
  plain.object_flags = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED;
  // Set-up succeeds on a table without row locking; the refusal waits until a lock is asked for.
  EXPECT_EQ(DB_row_lock_init(stream, &plain, 0, 0, 0, 0x101), 0);
  int64_t failed = 0;
  const int64_t ids[] = {1};
  EXPECT_EQ(DB_row_lock_add(stream, 1, ids, -1, &failed), QO_ROW_LOCKING_NOT_ENABLED);
  // Covers the whole test: set-up, flag changes and refusals are settled without a statement to
  // the server.
  EXPECT_EQ(script.statements(), "");
}

// A batch goes through three statements in order: the conflict query, the existence query, then
// the insert. A failure at one of them ends the call.
TEST_F(OraRowLockTest, LockingIdsStopsAtTheFirstBatchThatFails) {
  // A batch of 2 splits the four ids into 1,2 and 3,4.
  ASSERT_EQ(DB_row_lock_init(stream, &reg, 0, 0, 2, 0x101), 0);
  const int64_t ids[] = {1, 2, 3, 4};
  int64_t failed = 0;
  // Row 2 does not exist: -22 naming it, and the second batch is not tried.
  no_conflict("1,2");
  found("1,2", {"1"});
  EXPECT_EQ(DB_row_lock_add(stream, 4, ids, -1, &failed), QO_ROW_NOEXIST);
  EXPECT_EQ(failed, 2);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // Another user holds row 3.
  no_conflict("1,2");
  found("1,2", {"1", "2"});
  // The first batch is inserted before the second is tested. When row 3 then turns out to be held,
  // no statement taking back locks 1 and 2 is expected.
  script.expect(insert_text("1,2").c_str());
  script.binds({":user_name 1/10=SCOTT"});
  script.expect(with(kConflict, "3,4").c_str());
  script.column("ROW_ID", SQLT_NUM, 22, 38, 0);
  script.binds({":user_name 1/10=SCOTT"});
  script.row({"3"});
  EXPECT_EQ(DB_row_lock_add(stream, 4, ids, -1, &failed), QO_LOCK_CONFLICT);
  EXPECT_EQ(failed, 3);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // ... or takes it between the test and the insert: the unique key answers.
  no_conflict("1,2");
  found("1,2", {"1", "2"});
  script.expect(insert_text("1,2").c_str());
  script.binds({":user_name 1/10=SCOTT"});
  // The key covers ROW_ID alone, so a lock by anyone else collides with this insert. Error 1 is
  // reported as the same lock conflict the query would have found.
  script.fail(1, "unique constraint (MAP.L7_UK1) violated");
  EXPECT_EQ(DB_row_lock_add(stream, 2, ids, -1, &failed), QO_LOCK_CONFLICT);
  EXPECT_EQ(script.faults(), "");
}

// Unlocking by ids tests for other users' locks first and then deletes with the user name in the
// condition; unlocking by query goes straight to the delete.
TEST_F(OraRowLockTest, UnlockingRemovesOnlyTheUsersOwnLocks) {
  ASSERT_EQ(DB_row_lock_init(stream, &reg, 0, 0, 0, 0x08), 0);
  const int64_t ids[] = {5, 6};
  no_conflict("5,6");
  script.expect("DELETE FROM MAP.L7 WHERE USER_NAME = :user_name  AND (ROW_ID IN (5,6)) ");
  script.binds({":user_name 1/10=SCOTT"});
  EXPECT_EQ(DB_row_lock_remove_by_ids(stream, 2, ids, -1), 0);
  int64_t failed = 0;
  EXPECT_EQ(DB_row_lock_add(stream, 2, ids, -1, &failed), QO_NOT_SET_UP) << "not set up to lock";
  // Another user's locks go only for the admin or the table's owner.
  EXPECT_EQ(DB_row_lock_remove_by_query(stream, u"ED", -1), QO_NO_PERMISSIONS);
  // As the table's owner the same request is allowed. The bind carries ED, the user asked about,
  // not the current user.
  inst.current_user = u"MAP";
  DB_stream_close(stream, 0, 0);
  ASSERT_EQ(DB_row_lock_init(stream, &reg, 0, 0, 0, 0x08), 0);
  script.expect("DELETE FROM MAP.L7 WHERE USER_NAME = :user_name ");
  script.binds({":user_name 1/4=ED"});
  EXPECT_EQ(DB_row_lock_remove_by_query(stream, u"ED", -1), 0);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraRowLockTest, BufferedIdsWaitForAWholeBatch) {
  // The batch of 0 gives the default of 150, the threshold the counts below are built around.
  ASSERT_EQ(DB_row_lock_init(stream, &reg, 1, 1, 0, 0x02), 0);
  std::vector<int64_t> ids;
  for (int64_t i = 1; i <= 150; ++i) ids.push_back(i);
  int64_t failed = 0;
  ASSERT_EQ(DB_row_lock_add(stream, 149, ids.data(), -1, &failed), 0);
  EXPECT_EQ(script.statements(), "") << "149 pending";
  std::string list;
  for (int64_t i = 1; i <= 150; ++i) list += (i > 1 ? "," : "") + std::to_string(i);
  // One insert carries all 150 ids, the 149 held back and the one that completed the batch. No
  // conflict or existence query goes before it here, unlike the unbuffered calls, so the insert
  // alone does the work.
  script.expect(insert_text(list).c_str());
  script.binds({":user_name 1/10=SCOTT"});
  // Points at the last element, id 150, which fills the batch and sends it within this call.
  ASSERT_EQ(DB_row_lock_add(stream, 1, ids.data() + 149, -1, &failed), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // What is left is written at the close.
  ASSERT_EQ(DB_row_lock_add(stream, 1, ids.data(), -1, &failed), 0);
  // Scripted before the close, because the close is what sends the statement.
  script.expect(insert_text("1").c_str());
  script.binds({":user_name 1/10=SCOTT"});
  DB_stream_close(stream, 0, 0);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraRowLockTest, ListsForTheCallerAndAConditionThatStaysInItsParentheses) {
  ASSERT_EQ(DB_row_lock_init(stream, &reg, 0, 0, 250, 0x60), 0);
  int32_t count = 0;
  int64_t* ids = nullptr;
  VYRWCHAR** users = nullptr;
  // Three refusals made before anything is sent: an empty user name, another user's locks asked
  // for by a user without the right, and a condition that breaks out.
  EXPECT_EQ(DB_row_lock_get_by_user(stream, u"", &count, &ids, &users), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_row_lock_get_by_user(stream, u"ed", &count, &ids, &users), QO_NO_PERMISSIONS);
  // Wrapped in parentheses this would read (1=1) OR (1=1), which balances but is no longer one
  // enclosed condition, so counting parentheses at the end is not enough.
  EXPECT_EQ(DB_row_lock_get_where(stream, u"1=1) OR (1=1", &count, &ids, &users), QO_SQL_SYNTAX_ERROR);
  EXPECT_EQ(script.statements(), "");

  script.expect("SELECT   ROW_ID FROM     MAP.L7 WHERE   (USER_NAME = :user_name) ORDER BY ROW_ID ASC");
  script.column("ROW_ID", SQLT_NUM, 22, 38, 0);
  script.binds({":user_name 1/10=SCOTT"});
  script.row({"4"});
  script.row({"9"});
  // The name is matched without regard to case: scott is accepted as the current user and bound as
  // SCOTT.
  ASSERT_EQ(DB_row_lock_get_by_user(stream, u"scott", &count, &ids, &users), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(ids[1], 9);
  EXPECT_EQ(text(users[0]), "SCOTT");
  // Both entries point at one string, since a listing by user has a single name.
  EXPECT_EQ(users[0], users[1]);
  // The caller owns both arrays and frees each with one std::free; the names are not freed
  // separately.
  std::free(ids);
  std::free(users);

  // A condition can match several users' locks, so USER_NAME is selected too and each row gets its
  // own name.
  script.expect("SELECT   ROW_ID, USER_NAME FROM     MAP.L7 WHERE   (ROW_ID > 3) ORDER BY ROW_ID ASC");
  script.column("ROW_ID", SQLT_NUM, 22, 38, 0);
  script.column("USER_NAME", SQLT_CHR, 64);
  script.row({"4", "SCOTT"});
  script.row({"5", "ED"});
  // The leading where is dropped and the rest put in parentheses, giving (ROW_ID > 3).
  ASSERT_EQ(DB_row_lock_get_where(stream, u"where ROW_ID > 3", &count, &ids, &users), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(text(users[1]), "ED");
  std::free(ids);
  std::free(users);
  EXPECT_EQ(script.faults(), "");
}

// The rows the prepared edit changes: its condition's, parenthesised, or every row
// without one; another user's lock among them -49 with conflicts set. A condition that
// would leave its parentheses is refused where it is kept; a versioned table reads a
// state, and without one taken nothing is asked.
TEST_F(OraRowLockTest, AConflictByQueryTestsTheRowsThePreparedEditChanges) {
  int32_t conflicts = -1;
  // Called before set-up: it is refused and still overwrites the -1 with 0.
  EXPECT_EQ(DB_row_lock_conflict_by_query(stream, &conflicts), QO_ROW_LOCKING_NOT_ENABLED);
  EXPECT_EQ(conflicts, 0);
  ASSERT_EQ(DB_row_lock_init(stream, &reg, 0, 0, 250, 0x60), 0);
  struct Case {
    const char16_t* where;
    // The subquery expected in place of the id list. The first two cases share it because a
    // leading where is optional.
    std::string rows;
    const char* held;  // a row another user holds, or none
    int32_t rc, conflicts;
  } cases[] = {
      {u"where OBJECTID > 3", "SELECT MAP.ROADS.OBJECTID FROM MAP.ROADS WHERE (OBJECTID > 3)", "5", QO_LOCK_CONFLICT, 1},
      {u"OBJECTID > 3", "SELECT MAP.ROADS.OBJECTID FROM MAP.ROADS WHERE (OBJECTID > 3)", nullptr, 0, 0},
      {nullptr, "SELECT MAP.ROADS.OBJECTID FROM MAP.ROADS", nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    // The condition is kept with the stream's lock data, and the conflict query takes it from
    // there; a null one clears the condition of the case before.
    ASSERT_EQ(db_row_lock_set_edit_where(stream, c.where), 0);
    script.expect(with(kConflict, c.rows).c_str());
    script.column("ROW_ID", SQLT_NUM, 22, 38, 0);
    script.binds({":user_name 1/10=SCOTT"});
    if (c.held) script.row({c.held});
    conflicts = -1;
    EXPECT_EQ(DB_row_lock_conflict_by_query(stream, &conflicts), c.rc);
    EXPECT_EQ(conflicts, c.conflicts);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  EXPECT_EQ(db_row_lock_set_edit_where(stream, u"1=1) OR (1=1"), QO_SQL_SYNTAX_ERROR);
  // Set directly on the set-up stream, so the call needs a state while none has been taken.
  stream->row_locks->versioned = 1;
  EXPECT_EQ(DB_row_lock_conflict_by_query(stream, &conflicts), QO_INVALID_STATE_ID);
  // The script was reset at the end of the last case, so this covers the two refusals above.
  EXPECT_EQ(script.statements(), "");
}

// A multiversioned table's rows are those of the stream's state: the base table's rows
// no state of its lineage deleted, and the rows a state of it added and kept.
class OraVersionedRowLockTest : public OraRowLockTest {
 protected:
  void SetUp() override {
    OraRowLockTest::SetUp();
    // Must follow the base SetUp, which assigns object_flags outright and would wipe the bit.
    reg.object_flags |= DB_REG_MULTIVERSION;
  }
  void TearDown() override {
    // Runs while the instance is still whole, before the base class takes it down.
    db_versioning_free(&inst);
    OraRowLockTest::TearDown();
  }
  // State 9 of lineage 7, child of 5: its lineage is 0, 5, 9.
  void state_nine() {
    // Taking a state costs two queries. The first yields lineage name 7, and the second binds it
    // with the state id to read the lineage up to 9.
    script.expect(
        "SELECT /* TULO PLK_1 */ state_id,owner,creation_time,closing_time,lineage_name,parent_state_id FROM "
        "VYR.states WHERE state_id = :id");
    script.column("STATE_ID", SQLT_NUM, 22);
    script.column("OWNER", SQLT_CHR, 32);
    script.column("CREATION_TIME", SQLT_DAT, 7);
    script.column("CLOSING_TIME", SQLT_DAT, 7);
    script.column("LINEAGE_NAME", SQLT_NUM, 22);
    script.column("PARENT_STATE_ID", SQLT_NUM, 22);
    script.binds({":id 3/8=9"});
    script.row({"9", "SCOTT", "2024-03-05 12:34:56", nullptr, "7", "5"});
    script.expect(
        "SELECT /*+ INDEX(state_lineages LINEAGES_PK) TULO PLK_3  */  lineage_id FROM   VYR.state_lineages WHERE  "
        "lineage_name = :lineage_name AND lineage_id <= :state_id ORDER BY lineage_id");
    script.binds({":lineage_name 3/8=7; :state_id 3/8=9"});
    script.iterations(100);
    // These three ids are what the IN (0,5,9) lists of the row queries are made from.
    for (const char* id : {"0", "5", "9"}) script.row({id});
  }
  static std::string deleted() {
    // The outer join keeps rows without a matching delete, leaving d empty for them. A row deleted
    // in state 5 gets a match and is dropped later by IS NULL; one deleted in a state outside 0,
    // 5, 9 gets none and stays.
    return "(SELECT VYR_DELETES_ROW_ID, VYR_STATE_ID FROM MAP.D7 WHERE DELETED_AT IN (0,5,9)) d WHERE b.OBJECTID = "
           "d.VYR_DELETES_ROW_ID(+)";
  }
  // The state's rows: what each part selects, then what both parts add (" AND ...").
  static std::string rows(const std::string& select, const std::string& tail) {
    // The added rows in MAP.A7 also match on VYR_STATE_ID, so a delete hides the version of the
    // row it names and not a later one with the same id. The tail has to go into both halves, or
    // one would return rows outside the condition.
    return "SELECT " + select + " FROM MAP.ROADS b, " + deleted() + " AND d.VYR_STATE_ID IS NULL " + tail +
           " UNION ALL SELECT " + select + " FROM MAP.A7 b, " + deleted() +
           " AND b.VYR_STATE_ID = d.VYR_STATE_ID(+) AND b.VYR_STATE_ID IN (0,5,9) AND d.VYR_STATE_ID IS NULL " + tail;
  }
};

TEST_F(OraVersionedRowLockTest, LockingIdsReadsTheRowsOfTheStreamsState) {
  ASSERT_EQ(DB_row_lock_init(stream, &reg, 0, 0, 0, 0x101), 0);
  const int64_t ids[] = {1, 2};
  int64_t failed = -1;
  EXPECT_EQ(DB_row_lock_add(stream, 2, ids, -1, &failed), QO_INVALID_STATE_ID) << "no state taken yet";
  EXPECT_EQ(script.statements(), "");

  std::string sent;
  const std::string in = " AND (OBJECTID IN (1,2))";
  // The state and its lineage are read before the conflict query, since the row queries after it
  // need the ids.
  state_nine();
  no_conflict("1,2");
  script.expect((rows("b.OBJECTID", in) + " ORDER BY OBJECTID ASC").c_str());
  script.column("OBJECTID", SQLT_NUM, 22, 38, 0);
  script.row({"1"});
  script.row({"2"});
  // The same skip of the user's own locks as in insert_text, placed in the tail so that both
  // halves of the union apply it.
  const std::string own =
      " AND (NOT EXISTS (SELECT ROW_ID FROM MAP.L7 WHERE ROW_ID = b.OBJECTID AND USER_NAME = :user_name AND (OBJECTID "
      "IN (1,2))))" + in;
  script.expect(("INSERT INTO MAP.L7 (ROW_ID, USER_NAME) (" + rows("b.OBJECTID, :user_name", own) + ") ").c_str());
  script.binds({":user_name 1/10=SCOTT"});
  EXPECT_EQ(DB_row_lock_add(stream, 2, ids, 9, &failed), 0);
  EXPECT_EQ(script.faults(), "");
  // The statements are gathered before reset, so the grammar check at the end sees those of all
  // three steps.
  sent += script.statements();
  script.reset();

  // The same state again reads its lineage no more; a row the state does not hold is -22.
  no_conflict("1,2");
  script.expect((rows("b.OBJECTID", in) + " ORDER BY OBJECTID ASC").c_str());
  script.column("OBJECTID", SQLT_NUM, 22, 38, 0);
  script.row({"2"});
  // Of ids 1 and 2 the query returns 2 alone, so 1 is the row reported missing.
  EXPECT_EQ(DB_row_lock_add(stream, 2, ids, 9, &failed), QO_ROW_NOEXIST);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(script.faults(), "");
  sent += script.statements();
  script.reset();

  // The conflict test of a prepared edit reads the rows of the state taken last.
  ASSERT_EQ(db_row_lock_set_edit_where(stream, u"OBJECTID > 3"), 0);
  // The conflict call takes no state argument; the lineage in this text comes from the state 9
  // given to the earlier lock calls.
  script.expect(with(kConflict, rows("b.OBJECTID", " AND (OBJECTID > 3)")).c_str());
  script.column("ROW_ID", SQLT_NUM, 22, 38, 0);
  script.binds({":user_name 1/10=SCOTT"});
  script.row({"8"});
  int32_t conflicts = 0;
  EXPECT_EQ(DB_row_lock_conflict_by_query(stream, &conflicts), QO_LOCK_CONFLICT);
  EXPECT_EQ(conflicts, 1);
  EXPECT_EQ(script.faults(), "");
  std::string why;
  EXPECT_TRUE(vyr::ora::testing::oracle_grammar_accepts(sent + script.statements(), &why)) << why;
}

TEST_F(OraVersionedRowLockTest, AStateThatIsGoneLocksNothing) {
  ASSERT_EQ(DB_row_lock_init(stream, &reg, 0, 0, 0, 0x101), 0);
  script.expect(
      "SELECT /* TULO PLK_1 */ state_id,owner,creation_time,closing_time,lineage_name,parent_state_id FROM "
      "VYR.states WHERE state_id = :id");
  // No row is scripted, so state 4 is not found. The call ends there, before the lineage query and
  // without touching the lock table.
  script.binds({":id 3/8=4"});
  const int64_t ids[] = {1};
  int64_t failed = 0;
  EXPECT_EQ(DB_row_lock_add(stream, 1, ids, 4, &failed), QO_STATE_NOEXIST);
  EXPECT_EQ(script.faults(), "");
}

// The table's name comes from registration id 7 and its schema from the table's owner, not the
// current user. Making ROW_ID unique on its own limits a row to one lock, whoever holds it.
TEST_F(OraRowLockTest, TheLockTableIsMadeOnceInTheOwnersSchema) {
  const char* create =
      "CREATE TABLE MAP.L7 ( ROW_ID     INTEGER NOT NULL, USER_NAME  NVARCHAR2(32) NOT NULL, CONSTRAINT L7_UK1 UNIQUE "
      "(ROW_ID))";
  script.expect(create);
  EXPECT_EQ(DB_row_lock_table_create(&inst, &reg, nullptr, nullptr), 0);
  script.expect(create);
  // Error 955, name already used, comes back as QO_OBJECT_EXISTS, so a caller can tell a table
  // made earlier from other failures.
  script.fail(955, "name is already used by an existing object");
  EXPECT_EQ(DB_row_lock_table_create(&inst, &reg, nullptr, nullptr), QO_OBJECT_EXISTS);
  script.expect("TRUNCATE TABLE MAP.L7");
  EXPECT_EQ(DB_row_lock_table_truncate(&inst, &reg), 0);
  script.expect("DROP TABLE MAP.L7");
  EXPECT_EQ(DB_row_lock_table_drop(&inst, &reg), 0);
  script.expect("DROP TABLE MAP.L7");
  // Dropping a table that is gone is reported as QO_TABLE_NOEXIST and not passed over as success.
  script.fail(942, "table or view does not exist");
  EXPECT_EQ(DB_row_lock_table_drop(&inst, &reg), QO_TABLE_NOEXIST);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
}  // namespace vyr::ora
