// Log files on DB2 over the scripted driver: names made and parsed, the kinds of data
// table a new log file gets (pool, standalone, shared), ids written in arrays of 100 and
// read back, removals, counts, sorts, combinations and the purges of dead connections.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "logfile/db2_log.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/log_files.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kPoolGet = "call VYR.vyr_log_pool_getid (?,?,?,?,?)";
constexpr const char* kCatalogueByName =
    "SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, column_name FROM "
    "GISDB.BOB.VYR_LOGFILES WHERE logfile_name = ?";
constexpr const char* kRegister =
    "INSERT INTO GISDB.BOB.VYR_LOGFILES (logfile_name, logfile_id, logfile_data_id, registration_id, flags, "
    "session_tag, column_name, logfile_data_db, logfile_data_owner, logfile_data_table) VALUES (?,?,?,?,?,?,?,?,?,?)";
constexpr const char* kOwnTemporary =
    "SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, column_name, "
    "logfile_data_db, logfile_data_owner, logfile_data_table FROM GISDB.BOB.VYR_LOGFILES WHERE  session_tag = 17 "
    "AND SYSFUN.MOD(flags,2) = 0";
constexpr const char* kOrphans =
    "DELETE FROM GISDB.BOB.VYR_LOGFILE_DATA WHERE logfile_data_id IN (SELECT DISTINCT b.logfile_data_id FROM "
    "GISDB.BOB.VYR_LOGFILE_DATA b EXCEPT SELECT DISTINCT a.logfile_data_id FROM GISDB.BOB.VYR_LOGFILES a)";
constexpr const char* kNextId = "SELECT NEXTVAL FOR BOB.vyr_logfile_lid_gen FROM SYSIBM.SYSDUMMY1";

// BOB.PARCELS, registration 12, keyed by OBJECTID.
int32_t parcels(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  const std::u16string t = table;
  if (t != u"BOB.PARCELS" && t != u"GISDB.BOB.PARCELS" && t != u"bob.parcels") return -220;
  *out = {};
  out->registration_id = 12;
  vyr::core::wcopy(out->database_name, DB_REGINFO_NAME_LEN, u"GISDB");
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"BOB");
  vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  return 0;
}

int32_t parcels_by_id(void* ctx, int64_t id, DB_REGINFO* out) {
  return id == 12 ? parcels(ctx, u"BOB.PARCELS", out) : -220;
}

class Db2LogFiles : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("BOB", u"bob");
    inst_->vyr_id = 17;
    inst_->common.hooks.registration_by_name_hook = parcels;
    inst_->common.hooks.registration_by_id_hook = parcels_by_id;
  }
  void TearDown() override {
    DB_log_end(inst_);
    Db2OpenTest::TearDown();
  }
  // Log files start with this many standalone tables allowed and the session table off.
  void init(int32_t standalone) {
    inst_->max_standalone_logs = standalone;
    inst_->allow_session_logfile = 0;
    inst_->hold_logpool_tables = 0;
    ASSERT_EQ(DB_log_init(inst_), 0);
  }
  static DB_LOGFILE_INFO record(const char16_t* name, int32_t flags) {
    DB_LOGFILE_INFO r = {};
    vyr::core::wcopy(r.name, DB_LOG_NAME_LEN, name);
    vyr::core::wcopy(r.table_name, DB_LOG_TABLE_LEN, u"BOB.PARCELS");
    r.flags = flags;
    return r;
  }
  // The pool's answer to a request of connection 17: the table given (0: none).
  static void expect_pool(const char* reclaim, const char* table) {
    scripted_db2().expect(kPoolGet);
    scripted_db2().binds({"17", reclaim, "<out>", "<out>", "<out>"});
    scripted_db2().output(3, table);
    scripted_db2().output(4, "0");
    scripted_db2().output(5, "");
  }
  // The owner's catalogue, shared table and sequence are there; the next id is `id`.
  static void expect_registration(const char* id, const std::vector<std::string>& binds) {
    scripted_db2().expect("SELECT logfile_data_id FROM GISDB.BOB.VYR_LOGFILES");
    scripted_db2().expect("SELECT logfile_data_id FROM GISDB.BOB.VYR_LOGFILE_DATA");
    scripted_db2().expect("SELECT PREVVAL FOR BOB.vyr_logfile_lid_gen FROM SYSIBM.SYSDUMMY1");
    expect_next_id(id);
    scripted_db2().expect(kRegister);
    scripted_db2().binds(binds);
  }
  static void expect_next_id(const char* id) {
    scripted_db2().expect(kNextId);
    scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
    scripted_db2().row({id});
  }
  // SEL of BOB, persistent and keyed by row id, in the shared table under id 7.
  void make_shared(const char16_t* name = u"SEL", const char* id = "7") {
    DB_LOGFILE_INFO r = record(name, DB_LOG_PERSISTENT | DB_LOG_ROWID);
    const std::string bare = vyr::core::narrow(name);
    if (!made_owner_tables_)
      expect_registration(id, {bare, id, id, "12", "3", "0", "<null>", "GISDB", "BOB", "VYR_LOGFILE_DATA"});
    else {
      expect_next_id(id);
      scripted_db2().expect(kRegister);
      scripted_db2().binds({bare, id, id, "12", "3", "0", "<null>", "GISDB", "BOB", "VYR_LOGFILE_DATA"});
    }
    made_owner_tables_ = true;
    ASSERT_EQ(DB_log_create(inst_, &r), 0) << scripted_db2().faults();
    EXPECT_EQ(vyr::core::narrow(r.name), "GISDB.BOB." + bare);
    EXPECT_EQ(r.logfile_id, std::stoi(id));
  }
  // The catalogue's row of a shared log file of BOB, as a look-up by name reads it.
  static void expect_catalogue_row(const char* name, const char* id, const char* flags) {
    expect_catalogue_columns(name);
    scripted_db2().row({name, id, id, "12", flags, "0", nullptr});
  }
  static void expect_catalogue_columns(const char* name) {
    scripted_db2().expect(kCatalogueByName);
    scripted_db2().binds({name});
    scripted_db2().column("LOGFILE_NAME", SQL_VARCHAR, 64, 0, false);
    scripted_db2().column("LOGFILE_ID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("LOGFILE_DATA_ID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("REGISTRATION_ID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("FLAGS", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("SESSION_TAG", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("COLUMN_NAME", SQL_VARCHAR, 32, 0, true);
  }
  // DB_log_end with no catalogue yet: its purge finds none, the orphan purge of a
  // connection without tables of its own fails and is passed over.
  static void expect_end(bool orphans) {
    scripted_db2().expect(kOwnTemporary);
    scripted_db2().fail("42704", -204, "SQL0204N  \"BOB.VYR_LOGFILES\" is an undefined name.");
    if (!orphans) return;
    scripted_db2().expect(kOrphans);
    scripted_db2().fail("42704", -204, "SQL0204N  \"BOB.VYR_LOGFILE_DATA\" is an undefined name.");
  }
  static void expect_release(const char* table) {
    scripted_db2().expect("call VYR.vyr_log_pool_rlsid (?,?,?)");
    scripted_db2().binds({table, "<out>", "<out>"});
    scripted_db2().output(2, "0");
    scripted_db2().output(3, "");
  }
  bool made_owner_tables_ = false;
};

TEST_F(Db2LogFiles, MadeNamesCarryTheOwnerTheConnectionAndACounterFromZero) {
  init(0);
  VYRWCHAR name[DB_LOG_NAME_LEN] = {};
  for (const char* want : {"BOB.XX00000017_0", "BOB.XX00000017_1"}) {
    ASSERT_EQ(DB_log_make_name(inst_, name), 0);
    EXPECT_EQ(vyr::core::narrow(name), want);
  }
  expect_end(true);
  EXPECT_EQ(DB_log_end(inst_), 0);
  EXPECT_EQ(DB_log_end(inst_), 0) << "a second end does nothing";
}

// Each separator stands for the dot (the last one the name holds); names fold to upper
// case; an owner that is no plain identifier is refused, since it becomes a table name.
TEST_F(Db2LogFiles, NamesSplitAtTheirLastSeparatorAndFoldToUpperCase) {
  struct Case {
    const char16_t* name;
    const char* database;
    const char* owner;
    const char* table;
    int rc;
  };
  const Case cases[] = {
      {u"BOB|SEL", "GISDB", "BOB", "SEL", 0},   {u"BOB\\SEL", "GISDB", "BOB", "SEL", 0},
      {u"BOB,SEL", "GISDB", "BOB", "SEL", 0},   {u"BOB;SEL", "GISDB", "BOB", "SEL", 0},
      {u"BOB!SEL", "GISDB", "BOB", "SEL", 0},   {u"BOB SEL", "GISDB", "BOB", "SEL", 0},
      {u"bob.sel", "GISDB", "BOB", "SEL", 0},   {u"sel", "GISDB", "BOB", "SEL", 0},
      {u"OTHERDB.ANN|x1", "OTHERDB", "ANN", "X1", 0},
      {u"\"B'X\".SEL", "", "", "", QO_INVALID_PARAM_VALUE},
      {u"", "", "", "", QO_INVALID_PARAM_VALUE},
  };
  for (const Case& c : cases) {
    vyr::db2::Db2LogName n;
    SCOPED_TRACE(vyr::core::narrow(c.name));
    ASSERT_EQ(vyr::db2::db_log_parse_name(inst_, c.name, nullptr, &n), c.rc);
    if (c.rc) continue;
    EXPECT_EQ(vyr::core::narrow(n.database), c.database);
    EXPECT_EQ(vyr::core::narrow(n.owner), c.owner);
    EXPECT_EQ(vyr::core::narrow(n.table), c.table);
  }
}

// Log files without a catalogue row count their ids down from the largest integer.
TEST_F(Db2LogFiles, PooledLogFilesTakeIdsCountingDownAndLiveOnlyInTheConnectionsList) {
  init(2);
  for (auto [table, id] : {std::pair{"5", 2147483646}, std::pair{"6", 2147483645}}) {
    // A request that found a table leaves the next one free to reclaim as well.
    expect_pool("1", table);
    DB_LOGFILE_INFO r = record(table[0] == '5' ? u"T1" : u"T2", 0);
    ASSERT_EQ(DB_log_create(inst_, &r), 0) << scripted_db2().faults();
    EXPECT_EQ(r.logfile_id, id);
    EXPECT_EQ(r.data_id, id);
    EXPECT_EQ(r.pool_table, std::stoi(table));
    EXPECT_EQ(r.flags & (DB_LOG_STANDALONE | DB_LOG_SESSION), DB_LOG_STANDALONE);
    EXPECT_EQ(vyr::core::narrow(r.data_owner), "VYR");
  }
  // Found by name from the list alone: no statement is sent.
  const std::string before = scripted_db2().statements();
  DB_LOGFILE_INFO found = {};
  ASSERT_EQ(DB_log_get_by_name(inst_, u"bob|t2", &found), 0);
  EXPECT_EQ(found.logfile_id, 2147483645);
  EXPECT_EQ(scripted_db2().statements(), before);
  // Both pool tables go back at the end.
  expect_end(false);
  expect_release("6");
  expect_release("5");
  EXPECT_EQ(DB_log_end(inst_), 0);
  EXPECT_EQ(inst_->log_state, nullptr);
}

// Before log files start and after they end every call answers "not enabled"; the
// owner alone (or VYR) writes a log file; modes are checked before anything is sent.
TEST_F(Db2LogFiles, WritesNeedTheOwnerAndEveryCallItsMode) {
  DB_LOGFILE_INFO r = record(u"SEL", 0);
  int32_t fd = 0;
  EXPECT_EQ(DB_log_create(inst_, &r), QO_LOGS_NOT_ENABLED);
  init(2);
  DB_LOGFILE_INFO other = record(u"ANN.SEL", 0);
  EXPECT_EQ(DB_log_create(inst_, &other), QO_LOGS_NOT_ENABLED);
  EXPECT_EQ(DB_log_delete(inst_, u"ANN.SEL"), QO_LOGS_NOT_ENABLED);
  EXPECT_EQ(DB_log_open(inst_, &r, 4, &fd), QO_INVALID_PARAM_VALUE);
  expect_pool("1", "5");
  ASSERT_EQ(DB_log_create(inst_, &r), 0);
  ASSERT_EQ(DB_log_open(inst_, &r, 0, &fd), 0);
  const int64_t ids[] = {4};
  EXPECT_EQ(DB_log_add_id_list(inst_, fd, ids, 1), QO_LOGS_NOT_ENABLED) << "a reader writes nothing";
  int32_t writer = 0;
  EXPECT_EQ(DB_log_open(inst_, &r, 2, &writer), QO_LOG_ALREADY_OPEN) << "open for reading already";
  ASSERT_EQ(DB_log_close(inst_, fd), 0);
  ASSERT_EQ(DB_log_open(inst_, &r, 2, &writer), 0);
  int64_t out[4] = {};
  int32_t n = 0;
  EXPECT_EQ(DB_log_get_id_list(inst_, writer, 4, out, &n), QO_LOGS_NOT_ENABLED) << "a writer reads nothing";
  EXPECT_EQ(DB_log_delete(inst_, u"SEL"), QO_LOG_OPEN);
  // A write the DBMS refuses for want of a privilege answers "not enabled".
  ASSERT_EQ(DB_log_add_id_list(inst_, writer, ids, 1), 0);
  scripted_db2().expect("INSERT INTO GISDB.VYR.VYR_LOGPOOL_5 (logfile_data_id,vyr_row_id) VALUES (?, ?)");
  scripted_db2().binds({"2147483646", "4"});
  scripted_db2().fail("42501", -551, "SQL0551N  \"BOB\" does not have the required authorization.");
  EXPECT_EQ(DB_log_close(inst_, writer), QO_LOGS_NOT_ENABLED);
  expect_end(false);
  expect_release("5");
  DB_log_end(inst_);
  EXPECT_EQ(DB_log_create(inst_, &r), QO_LOGS_NOT_ENABLED);
}

// A log file of no table (registration -1, as a long state list makes one) is registered
// as any other, its registration stored as -1; below that is no registration.
TEST_F(Db2LogFiles, ALogFileOfNoTableIsRegisteredUnderMinusOne) {
  init(0);
  DB_LOGFILE_INFO r = record(u"SEL", DB_LOG_PERSISTENT | DB_LOG_ROWID);
  r.table_name[0] = 0;
  r.registration_id = -1;
  r.reginfo.registration_id = -1;
  vyr::core::wcopy(r.reginfo.rowid_column, DB_REGINFO_NAME_LEN, u"VYR_STATE_ID");
  expect_registration("7", {"SEL", "7", "7", "-1", "3", "0", "<null>", "GISDB", "BOB", "VYR_LOGFILE_DATA"});
  ASSERT_EQ(DB_log_create(inst_, &r), 0) << scripted_db2().faults();
  EXPECT_EQ(r.logfile_id, 7);
  DB_LOGFILE_INFO below = r;
  vyr::core::wcopy(below.name, DB_LOG_NAME_LEN, u"SEL2");
  below.registration_id = -2;
  below.reginfo.registration_id = -2;
  EXPECT_NE(DB_log_create(inst_, &below), 0);
  expect_end(true);
  DB_log_end(inst_);
}

// A persistent log file in the owner's shared table: ids go in arrays of 100 as the
// buffer fills, the rest at the next operation that needs them; ids not positive never
// reach the table; a removal moves the row out of the log file before it is counted;
// the ids come back in blocks; every write commits the autonomous connection alone.
TEST_F(Db2LogFiles, SharedLogFileIdsGoInArraysOfAHundredAndCommitOnTheAutonomousConnection) {
  init(0);
  make_shared();
  DB_LOGFILE_INFO r = record(u"SEL", 0);
  expect_catalogue_row("SEL", "7", "3");
  int32_t fd = 0;
  ASSERT_EQ(DB_log_open(inst_, &r, 2, &fd), 0) << scripted_db2().faults();
  EXPECT_EQ(r.logfile_id, 7);

  const char* insert = "INSERT INTO GISDB.BOB.VYR_LOGFILE_DATA (logfile_data_id,vyr_row_id) VALUES (?, ?)";
  std::vector<int64_t> ids = {0, -7};
  for (int64_t id = 1; id <= 250; ++id) ids.push_back(id);
  // One statement, two executions of an array of 100.
  scripted_db2().expect(insert);
  scripted_db2().on_connection(autonomous_);
  for (int i = 1; i <= 200; ++i) scripted_db2().binds({"7", std::to_string(i)});
  const size_t mark = scripted_db2().transactions().size();
  const int executes = scripted_db2().counts().executes;
  ASSERT_EQ(DB_log_add_id_list(inst_, fd, ids.data(), int64_t(ids.size())), 0) << scripted_db2().faults();
  EXPECT_EQ(scripted_db2().counts().executes - executes, 2);
  const std::string ends = scripted_db2().transactions().substr(mark);
  EXPECT_FALSE(ends.empty());
  EXPECT_EQ(ends.find("commit " + std::to_string(primary_) + ";"), std::string::npos) << ends;

  // The last 50 are written before the removal is buffered, the removal before the count.
  scripted_db2().expect(insert);
  for (int i = 201; i <= 250; ++i) scripted_db2().binds({"7", std::to_string(i)});
  const int64_t gone[] = {2};
  ASSERT_EQ(DB_log_delete_id_list(inst_, fd, gone, 1), 0) << scripted_db2().faults();
  scripted_db2().expect(
      "UPDATE GISDB.BOB.VYR_LOGFILE_DATA SET logfile_data_id = -1 WHERE logfile_data_id = 7 AND vyr_row_id = ?");
  scripted_db2().binds({"2"});
  scripted_db2().expect("SELECT count(DISTINCT vyr_row_id) FROM GISDB.BOB.VYR_LOGFILE_DATA WHERE logfile_data_id = 7");
  scripted_db2().column("1", SQL_BIGINT, 19, 0, false);
  scripted_db2().row({"249"});
  int64_t count = 0;
  ASSERT_EQ(DB_log_count(inst_, &r, &count), 0) << scripted_db2().faults();
  EXPECT_EQ(count, 249);
  ASSERT_EQ(DB_log_close(inst_, fd), 0);
  EXPECT_EQ(scripted_db2().transactions().find("commit " + std::to_string(primary_) + ";"), std::string::npos)
      << "filling a log file never commits the client's transaction";

  // Read back: 120 ids in one call of 150, with the end; later calls answer the end at once.
  expect_catalogue_row("SEL", "7", "3");
  ASSERT_EQ(DB_log_open(inst_, &r, 0, &fd), 0);
  scripted_db2().expect("SELECT DISTINCT vyr_row_id FROM GISDB.BOB.VYR_LOGFILE_DATA WHERE logfile_data_id = 7");
  scripted_db2().column("VYR_ROW_ID", SQL_BIGINT, 19, 0, false);
  std::vector<std::string> values;
  for (int i = 1; i <= 120; ++i) values.push_back(std::to_string(i * 3));
  for (const std::string& v : values) scripted_db2().row({v.c_str()});
  std::vector<int64_t> out(150);
  int32_t n = 0;
  EXPECT_EQ(DB_log_get_id_list(inst_, fd, 150, out.data(), &n), QO_NO_MORE_ROWS);
  ASSERT_EQ(n, 120);
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[119], 360);
  EXPECT_EQ(DB_log_get_id_list(inst_, fd, 150, out.data(), &n), QO_NO_MORE_ROWS);
  EXPECT_EQ(n, 0);
  ASSERT_EQ(DB_log_close(inst_, fd), 0);
  expect_end(true);
  DB_log_end(inst_);
}

// A sort keeps the row of each id inserted first and touches no other log file's rows;
// a copy makes the target anew from the source's rows in one statement.
TEST_F(Db2LogFiles, SortAndCopyRunAsSingleStatementsOnTheLogFilesOwnRows) {
  init(0);
  make_shared();
  expect_catalogue_row("SEL", "7", "3");
  scripted_db2().expect(
      "DELETE FROM GISDB.BOB.VYR_LOGFILE_DATA LF1_ WHERE LF1_.logfile_data_id = 7 AND LF1_.rowid > (SELECT "
      "min(LF2_.rowid) FROM GISDB.BOB.VYR_LOGFILE_DATA LF2_ WHERE LF2_.logfile_data_id = 7 AND LF1_.vyr_row_id = "
      "LF2_.vyr_row_id)");
  scripted_db2().row_count(1);
  scripted_db2().expect("SELECT count(DISTINCT vyr_row_id) FROM GISDB.BOB.VYR_LOGFILE_DATA WHERE logfile_data_id = 7");
  scripted_db2().column("1", SQL_BIGINT, 19, 0, false);
  scripted_db2().row({"2"});
  int64_t count = 0;
  ASSERT_EQ(DB_log_sort(inst_, u"sel", &count), 0) << scripted_db2().faults();
  EXPECT_EQ(count, 2);

  // The copy: the source read, no target yet, the target registered, the rows copied.
  expect_catalogue_row("SEL", "7", "3");
  expect_catalogue_columns("CP");
  expect_next_id("8");
  scripted_db2().expect(kRegister);
  scripted_db2().binds({"CP", "8", "8", "12", "3", "0", "<null>", "GISDB", "BOB", "VYR_LOGFILE_DATA"});
  scripted_db2().expect(
      "INSERT INTO GISDB.BOB.VYR_LOGFILE_DATA (logfile_data_id, vyr_row_id) SELECT 8, vyr_row_id FROM "
      "GISDB.BOB.VYR_LOGFILE_DATA WHERE logfile_data_id = 7");
  ASSERT_EQ(DB_log_copy(inst_, u"SEL", u"CP"), 0) << scripted_db2().faults();
  EXPECT_EQ(DB_log_copy(inst_, u"SEL", u"ANN.CP"), QO_LOGS_NOT_ENABLED);
  expect_end(true);
  DB_log_end(inst_);
}

// Combining A and B into A: the result is built under a temporary name, A emptied by a
// fresh data id, the result copied into A and then deleted; an unknown operation is
// refused before anything is made.
TEST_F(Db2LogFiles, CombiningIntoAnInputBuildsATemporaryResultFirst) {
  init(0);
  int64_t count = 0;
  EXPECT_EQ(DB_log_combine(inst_, u"A", u"B", u"A", 5, &count), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(scripted_db2().statements().find("VYR_LOGFILES"), std::string::npos);
  make_shared(u"A", "7");
  made_owner_tables_ = true;
  expect_catalogue_row("A", "7", "3");
  expect_catalogue_row("B", "9", "3");
  // The temporary result (not persistent) in the shared table.
  expect_next_id("11");
  scripted_db2().expect(kRegister);
  scripted_db2().binds({"XX00000017_0", "11", "11", "12", "2", "17", "<null>", "GISDB", "BOB", "VYR_LOGFILE_DATA"});
  scripted_db2().expect(
      "INSERT INTO GISDB.BOB.VYR_LOGFILE_DATA (logfile_data_id,vyr_row_id) SELECT 11,LF1.vyr_row_id FROM "
      "GISDB.BOB.VYR_LOGFILE_DATA LF1 WHERE LF1.logfile_data_id = 7 AND NOT EXISTS (SELECT * FROM "
      "GISDB.BOB.VYR_LOGFILE_DATA LF2 WHERE LF2.logfile_data_id = 9 AND LF1.vyr_row_id = LF2.vyr_row_id)");
  scripted_db2().expect(
      "SELECT count(DISTINCT vyr_row_id) FROM GISDB.BOB.VYR_LOGFILE_DATA WHERE logfile_data_id = 11");
  scripted_db2().column("1", SQL_BIGINT, 19, 0, false);
  scripted_db2().row({"4"});
  // A takes a fresh data id; the old rows stay for the orphan purge.
  expect_next_id("12");
  scripted_db2().expect("UPDATE GISDB.BOB.VYR_LOGFILES SET logfile_data_id = 12 WHERE logfile_id = 7");
  scripted_db2().expect(
      "INSERT INTO GISDB.BOB.VYR_LOGFILE_DATA (logfile_data_id, vyr_row_id) SELECT 12, vyr_row_id FROM "
      "GISDB.BOB.VYR_LOGFILE_DATA WHERE logfile_data_id = 11");
  // The temporary result goes.
  expect_catalogue_row("XX00000017_0", "11", "2");
  scripted_db2().expect("DELETE FROM GISDB.BOB.VYR_LOGFILES WHERE logfile_id = 11");
  ASSERT_EQ(DB_log_combine(inst_, u"A", u"B", u"A", 3, &count), 0) << scripted_db2().faults();
  EXPECT_EQ(count, 4);
  expect_end(true);
  DB_log_end(inst_);
}

// Ids from a query: read on the primary connection (it sees the client's own rows),
// written through the buffer on the autonomous one; the client's transaction stays open.
TEST_F(Db2LogFiles, IdsFromAQueryAreReadOnThePrimaryAndWrittenOnTheAutonomousConnection) {
  init(2);
  expect_pool("1", "5");
  DB_LOGFILE_INFO r = record(u"Q", DB_LOG_ROWID);
  ASSERT_EQ(DB_log_create(inst_, &r), 0);
  int32_t fd = 0;
  ASSERT_EQ(DB_log_open(inst_, &r, 2, &fd), 0);
  EXPECT_EQ(vyr::db2::db_log_add_ids_sql(inst_, fd + 1, nullptr, nullptr), QO_INVALID_LOG_DESCRIPTOR);
  scripted_db2().expect("SELECT DISTINCT OBJECTID FROM GISDB.BOB.PARCELS WHERE (OBJECTID > 5)");
  scripted_db2().on_connection(primary_);
  scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, true);
  for (const char* id : std::vector<const char*>{"6", nullptr, "0", "9"}) scripted_db2().row({id});
  scripted_db2().expect("INSERT INTO GISDB.VYR.VYR_LOGPOOL_5 (logfile_data_id,vyr_row_id) VALUES (?, ?)");
  scripted_db2().on_connection(autonomous_);
  scripted_db2().binds({"2147483646", "6"});
  scripted_db2().binds({"2147483646", "9"});
  const size_t mark = scripted_db2().transactions().size();
  ASSERT_EQ(vyr::db2::db_log_add_ids_sql(inst_, fd, nullptr, u"OBJECTID > 5"), 0) << scripted_db2().faults();
  EXPECT_EQ(scripted_db2().transactions().substr(mark).find("commit " + std::to_string(primary_) + ";"),
            std::string::npos);
  ASSERT_EQ(DB_log_close(inst_, fd), 0);
  ASSERT_EQ(DB_log_open(inst_, &r, 0, &fd), 0);
  EXPECT_EQ(vyr::db2::db_log_add_ids_by_query(inst_, fd, u"SELECT 1 FROM SYSIBM.SYSDUMMY1"), QO_LOGS_NOT_ENABLED);
  ASSERT_EQ(DB_log_close(inst_, fd), 0);
  expect_end(false);
  expect_release("5");
  DB_log_end(inst_);
}

// The start's purge: a row goes only when the server knows no such connection (or the
// id is this connection's own, left by an earlier one); a failed look-up keeps the row.
int32_t process_of(void*, int64_t id, SM_PINFO** out) {
  static SM_PINFO live{};
  *out = nullptr;
  if (id == 41) {
    *out = &live;
    return 0;
  }
  return id == 42 ? QO_DB_IO_ERROR : QO_FAILURE;
}

TEST_F(Db2LogFiles, TheStartPurgesOnlyLogFilesOfConnectionsDefinitelyGone) {
  inst_->common.hooks.pinfo_by_id_hook = process_of;
  const char* listing =
      "SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, column_name, "
      "logfile_data_db, logfile_data_owner, logfile_data_table FROM GISDB.BOB.VYR_LOGFILES WHERE  "
      "SYSFUN.MOD(flags,2) = 0";
  scripted_db2().expect(listing);
  for (const char* c : {"LOGFILE_NAME", "LOGFILE_ID", "LOGFILE_DATA_ID", "REGISTRATION_ID", "FLAGS", "SESSION_TAG",
                        "COLUMN_NAME", "LOGFILE_DATA_DB", "LOGFILE_DATA_OWNER", "LOGFILE_DATA_TABLE"}) {
    const std::string name = c;
    const bool number = name.find("_ID") != std::string::npos || name == "FLAGS" || name == "SESSION_TAG";
    scripted_db2().column(c, number ? SQL_INTEGER : SQL_VARCHAR, number ? 10 : 64, 0, true);
  }
  scripted_db2().row({"LIVE", "1", "1", "12", "0", "41", nullptr, "GISDB", "BOB", "VYR_LOGFILE_DATA"});
  scripted_db2().row({"UNKNOWN", "2", "2", "12", "0", "42", nullptr, "GISDB", "BOB", "VYR_LOGFILE_DATA"});
  scripted_db2().row({"GONE", "3", "3", "12", "16", "43", nullptr, "GISDB", "BOB", "VYR_LOGDATA43_1"});
  scripted_db2().row({"OWN", "4", "4", "12", "8", "17", nullptr, "GISDB", "BOB", "VYR_LOGFILE_DATA"});
  scripted_db2().expect("DELETE FROM GISDB.BOB.VYR_LOGFILES WHERE logfile_id = 3");
  scripted_db2().expect("DROP TABLE GISDB.BOB.VYR_LOGDATA43_1");
  scripted_db2().expect("DELETE FROM GISDB.BOB.VYR_LOGFILES WHERE logfile_id = 4");
  scripted_db2().expect("DELETE FROM GISDB.BOB.VYR_LOGFILE_DATA WHERE logfile_data_id = 4");
  init(2);
  EXPECT_EQ(scripted_db2().faults(), "");
  expect_end(false);
  DB_log_end(inst_);
}

// A change of persistence is stored or reported: an UPDATE that finds no catalogue makes
// the owner's tables (each already there answering "exists") and runs again.
TEST_F(Db2LogFiles, APersistenceChangeThatFindsNoCatalogueMakesTheTablesAndRunsAgain) {
  init(0);
  make_shared();
  expect_catalogue_row("SEL", "7", "3");
  const char* update = "UPDATE GISDB.BOB.VYR_LOGFILES SET flags = 2, session_tag = 17 WHERE logfile_id = 7";
  scripted_db2().expect(update);
  scripted_db2().fail("42704", -204, "SQL0204N  \"BOB.VYR_LOGFILES\" is an undefined name.");
  // The storage of the data tables comes from LOGFILE_DEFAULTS.
  scripted_db2().expect(
      "SELECT keyword, parameter_name, config_string FROM GISDB.VYR.DBTUNE WHERE keyword = ? OR keyword = ? ORDER BY "
      "parameter_name");
  scripted_db2().binds({"LOGFILE_BOB", "LOGFILE_DEFAULTS"});
  scripted_db2().column("KEYWORD", SQL_VARCHAR, 32, 0, false);
  scripted_db2().column("PARAMETER_NAME", SQL_VARCHAR, 32, 0, false);
  scripted_db2().column("CONFIG_STRING", SQL_VARCHAR, 2048, 0, true);
  scripted_db2().row({"LOGFILE_DEFAULTS", "LD_STORAGE", "IN USERSPACE1"});
  const char* exists = "SQL0601N  The name of the object to be created is identical to an existing name.";
  const char* steps[] = {
      "CREATE TABLE GISDB.BOB.VYR_LOGFILES (logfile_name VARCHAR(64) NOT NULL, logfile_id INTEGER NOT NULL GENERATED "
      "BY DEFAULT AS IDENTITY, logfile_data_id INTEGER NOT NULL, registration_id INTEGER NOT NULL, flags INTEGER NOT "
      "NULL, session_tag INTEGER NOT NULL, logfile_data_db VARCHAR(32), logfile_data_owner VARCHAR(32), "
      "logfile_data_table VARCHAR(256), column_name VARCHAR(32), CONSTRAINT BOBsl1 PRIMARY KEY (logfile_id), "
      "CONSTRAINT BOBsl2 UNIQUE (logfile_name), CONSTRAINT BOBsl3 UNIQUE (logfile_data_id)) ORGANIZE BY ROW",
      "CREATE TABLE GISDB.BOB.VYR_LOGFILE_DATA (rowid INTEGER NOT NULL GENERATED ALWAYS AS IDENTITY (START WITH 1, "
      "INCREMENT BY 1, CACHE 25), logfile_data_id INTEGER NOT NULL, vyr_row_id BIGINT NOT NULL, CONSTRAINT "
      "vyr_ldata_ixpk PRIMARY KEY (rowid)) IN USERSPACE1 ORGANIZE BY ROW",
      "CREATE INDEX GISDB.BOB.vyr_ldata_ix1 ON GISDB.BOB.VYR_LOGFILE_DATA (logfile_data_id,vyr_row_id)",
      "CREATE INDEX GISDB.BOB.vyr_ldata_ix2 ON GISDB.BOB.VYR_LOGFILE_DATA (vyr_row_id)",
      "CREATE SEQUENCE BOB.vyr_logfile_lid_gen",
      "GRANT USAGE ON SEQUENCE BOB.vyr_logfile_lid_gen TO PUBLIC",
  };
  for (const char* sql : steps) {
    scripted_db2().expect(sql);
    scripted_db2().on_connection(autonomous_);
    if (std::string(sql).rfind("CREATE", 0) == 0) scripted_db2().fail("42710", -601, exists);
  }
  scripted_db2().expect(update);
  DB_LOGFILE_INFO r = record(u"SEL", DB_LOG_ROWID);
  EXPECT_EQ(DB_log_alter(inst_, &r), 0) << scripted_db2().faults();
  EXPECT_EQ(r.flags, DB_LOG_ROWID);
  expect_end(true);
  DB_log_end(inst_);
}

// The other set operations into a new log file: one statement each, the result's rows
// under its own data id, each input restricted to its own.
TEST_F(Db2LogFiles, IntersectionUnionAndSymmetricDifferenceFillANewLogFileInOneStatement) {
  init(0);
  const char* head = "INSERT INTO GISDB.BOB.VYR_LOGFILE_DATA (logfile_data_id,vyr_row_id) ";
  struct Case {
    int32_t type;
    const char* id;
    std::string select;
  };
  const std::string t = "GISDB.BOB.VYR_LOGFILE_DATA";
  auto minus = [&](const char* id, const char* x, const char* y) {
    return std::string("SELECT ") + id + ",LF1.vyr_row_id FROM " + t + " LF1 WHERE LF1.logfile_data_id = " + x +
           " AND NOT EXISTS (SELECT * FROM " + t + " LF2 WHERE LF2.logfile_data_id = " + y +
           " AND LF1.vyr_row_id = LF2.vyr_row_id)";
  };
  const Case cases[] = {
      {1, "21", "SELECT DISTINCT 21,a.vyr_row_id FROM " + t + " a, " + t +
                    " b WHERE a.logfile_data_id = 7 AND b.logfile_data_id = 9 AND a.vyr_row_id = b.vyr_row_id"},
      {2, "22", "SELECT 22,vyr_row_id FROM " + t + " WHERE logfile_data_id = 7 UNION SELECT 22,vyr_row_id FROM " + t +
                    " WHERE logfile_data_id = 9"},
      {4, "24", minus("24", "7", "9") + " UNION " + minus("24", "9", "7")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const std::string result = "R" + std::to_string(c.type);
    expect_catalogue_row("A", "7", "3");
    expect_catalogue_row("B", "9", "3");
    expect_catalogue_columns(result.c_str());  // no such log file yet
    if (c.type == 1) {  // the owner's tables are looked for once
      scripted_db2().expect("SELECT logfile_data_id FROM GISDB.BOB.VYR_LOGFILES");
      scripted_db2().expect("SELECT logfile_data_id FROM GISDB.BOB.VYR_LOGFILE_DATA");
      scripted_db2().expect("SELECT PREVVAL FOR BOB.vyr_logfile_lid_gen FROM SYSIBM.SYSDUMMY1");
    }
    expect_next_id(c.id);
    scripted_db2().expect(kRegister);
    scripted_db2().binds({result, c.id, c.id, "12", "3", "0", "<null>", "GISDB", "BOB", "VYR_LOGFILE_DATA"});
    scripted_db2().expect((head + c.select).c_str());
    scripted_db2().expect(
        ("SELECT count(DISTINCT vyr_row_id) FROM GISDB.BOB.VYR_LOGFILE_DATA WHERE logfile_data_id = " +
         std::string(c.id))
            .c_str());
    scripted_db2().column("1", SQL_BIGINT, 19, 0, false);
    scripted_db2().row({"3"});
    int64_t count = 0;
    const std::u16string name(result.begin(), result.end());
    ASSERT_EQ(DB_log_combine(inst_, u"A", u"B", name.c_str(), c.type, &count), 0) << scripted_db2().faults();
    EXPECT_EQ(count, 3);
  }
  expect_end(true);
  DB_log_end(inst_);
}

// A stream's automatic log over SQL text: the log file's column, described in the
// select list, keys each fetched row; a NULL id is not logged; the ids reach the log
// file's table when it closes. A log file of another table is refused, and the stream
// keeps its names.
TEST_F(Db2LogFiles, AStreamsAutomaticLogTakesTheIdOfEachRowItFetches) {
  init(2);
  ASSERT_EQ(db_layer_cache_init(inst_, 20), 0);
  DB_LOGFILE_INFO r = record(u"SEL", DB_LOG_USER_COLUMN);
  vyr::core::wcopy(r.column_name, DB_LOG_NAME_LEN, u"OBJECTID");
  // The log file's column is looked for in its table's description.
  const auto expect_columns = [](const char* table) {
    scripted_db2().expect((std::string("SELECT * FROM GISDB.BOB.") + table).c_str());
    scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("NAME", SQL_VARCHAR, 20, 0, true);
  };
  expect_columns("PARCELS");
  expect_pool("1", "5");
  ASSERT_EQ(DB_log_create(inst_, &r), 0) << scripted_db2().faults();
  int32_t fd = 0;
  ASSERT_EQ(DB_log_open(inst_, &r, 2, &fd), 0) << scripted_db2().faults();

  DB_STREAM* s = nullptr;
  DB_STREAM_OPTIONS options{};
  options.maxarraysize = 100;
  const DB_STREAM_CALLER caller{u"BOB", "1_1"};
  ASSERT_EQ(DB_stream_init(&s, inst_, &caller, &options), 0);
  const char* query = "SELECT OBJECTID, NAME FROM BOB.PARCELS";
  scripted_db2().expect(query);
  scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, true);
  scripted_db2().column("NAME", SQL_VARCHAR, 20, 0, true);
  scripted_db2().row({"8", "north"});
  scripted_db2().row({nullptr, "nowhere"});
  scripted_db2().row({"9", "south"});
  ASSERT_EQ(DB_stream_prepare_sql(s, vyr::core::widen(query).c_str(), 0), 0);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(s, nullptr, &count, &defs, nullptr, nullptr), 0);
  // The log file's table is looked for among the layers by its name: it is none.
  const auto expect_no_layer = [](const char* table) {
    scripted_db2().expect((std::string(db2test::kLayerColumns) + db2test::kLayerJoins +
                           "WHERE ly.srid = sr.srs_id AND ly.database_name = ? AND ly.table_name = ? AND ly.owner = ?")
                              .c_str());
    scripted_db2().binds({"GISDB", table, "BOB"});
    db2test::declare_layer_columns(scripted_db2());
  };
  expect_no_layer("PARCELS");
  ASSERT_EQ(DB_stream_set_auto_log(s, fd), 0) << scripted_db2().faults();
  EXPECT_EQ(s->auto_log, 1);
  int32_t id = 0;
  VYRWCHAR name[21] = {};
  void* values[] = {&id, name};
  int16_t ind[2] = {};
  ASSERT_EQ(DB_stream_execute_query(s, fd, 0, nullptr, values), 0) << scripted_db2().faults();
  for (int row = 0; row < 3; ++row) ASSERT_EQ(DB_stream_fetch_row(s, 0, values, ind, nullptr, nullptr), 0);
  EXPECT_EQ(DB_stream_fetch_row(s, 0, values, ind, nullptr, nullptr), QO_NO_MORE_ROWS);
  scripted_db2().expect("INSERT INTO GISDB.VYR.VYR_LOGPOOL_5 (logfile_data_id,vyr_row_id) VALUES (?, ?)");
  scripted_db2().binds({"2147483646", "8"});
  scripted_db2().binds({"2147483646", "9"});
  EXPECT_EQ(DB_log_close(inst_, fd), 0) << scripted_db2().faults();

  // A log file of another table (BOB.ROADS, registration 13) leaves the stream as it was.
  inst_->common.hooks.registration_by_name_hook = [](void* ctx, const VYRWCHAR* table, DB_REGINFO* out) -> int32_t {
    if (std::u16string(table) != u"BOB.ROADS" && std::u16string(table) != u"GISDB.BOB.ROADS")
      return parcels(ctx, table, out);
    parcels(ctx, u"BOB.PARCELS", out);
    out->registration_id = 13;
    vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
    return 0;
  };
  DB_LOGFILE_INFO other = record(u"ROADSEL", DB_LOG_USER_COLUMN);
  vyr::core::wcopy(other.table_name, DB_LOG_TABLE_LEN, u"BOB.ROADS");
  vyr::core::wcopy(other.column_name, DB_LOG_NAME_LEN, u"OBJECTID");
  expect_columns("ROADS");
  expect_pool("1", "6");
  ASSERT_EQ(DB_log_create(inst_, &other), 0) << scripted_db2().faults();
  int32_t roads = 0;
  ASSERT_EQ(DB_log_open(inst_, &other, 2, &roads), 0) << scripted_db2().faults();
  const std::u16string table = vyr::core::wstr(s->table_name);
  expect_no_layer("ROADS");
  EXPECT_EQ(DB_stream_set_auto_log(s, roads), QO_WRONG_LAYER_OR_TABLE);
  EXPECT_EQ(vyr::core::wstr(s->table_name), table);
  EXPECT_EQ(s->auto_log, 0);
  EXPECT_EQ(DB_log_close(inst_, roads), 0);
  std::free(defs);
  DB_stream_free(s);
  std::free(s);
  expect_end(false);
  expect_release("6");
  expect_release("5");
  EXPECT_EQ(DB_log_end(inst_), 0);
}

// A layer query's automatic log: the log file's column, which the caller did not select,
// is read behind the caller's columns (the query prepared again with it), and each
// fetched row's id reaches the log file; the caller's columns stay as described.
TEST_F(Db2LogFiles, ALayerQuerysAutomaticLogReadsTheIdColumnItAppends) {
  init(2);
  ASSERT_EQ(db_layer_cache_init(inst_, 20), 0);
  DB_LOGFILE_INFO r = record(u"SEL", DB_LOG_USER_COLUMN);
  vyr::core::wcopy(r.column_name, DB_LOG_NAME_LEN, u"OBJECTID");
  scripted_db2().expect("SELECT * FROM GISDB.BOB.PARCELS");
  scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
  scripted_db2().column("NAME", SQL_VARCHAR, 20, 0, true);
  expect_pool("1", "5");
  ASSERT_EQ(DB_log_create(inst_, &r), 0) << scripted_db2().faults();
  int32_t fd = 0;
  ASSERT_EQ(DB_log_open(inst_, &r, 2, &fd), 0) << scripted_db2().faults();

  DB_STREAM* s = nullptr;
  DB_STREAM_OPTIONS options{};
  options.maxarraysize = 100;
  const DB_STREAM_CALLER caller{u"BOB", "1_1"};
  ASSERT_EQ(DB_stream_init(&s, inst_, &caller, &options), 0);
  const VYRWCHAR* tables[] = {u"BOB.PARCELS"};
  const VYRWCHAR* columns[] = {u"NAME"};
  DB_QUERYINFO q{};
  q.table_count = 1;
  q.tables = tables;
  q.column_count = 1;
  q.columns = columns;
  scripted_db2().standing((std::string(db2test::kLayerColumns) + db2test::kLayerJoins +
                           "WHERE ly.srid = sr.srs_id AND ly.database_name = ? AND ly.table_name = ? AND ly.owner = ?")
                              .c_str());
  scripted_db2().binds({"GISDB", "PARCELS", "BOB"});
  db2test::declare_layer_columns(scripted_db2());
  scripted_db2().expect("select NAME from GISDB.BOB.PARCELS  ");
  scripted_db2().column("NAME", SQL_VARCHAR, 20, 0, true);
  ASSERT_EQ(DB_stream_init_query_layer(s, &q, nullptr, nullptr, nullptr), 0) << scripted_db2().faults();
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(s, nullptr, &count, &defs, nullptr, nullptr), 0);
  ASSERT_EQ(count, 1);
  scripted_db2().expect("select NAME, OBJECTID from GISDB.BOB.PARCELS  ");
  scripted_db2().column("NAME", SQL_VARCHAR, 20, 0, true);
  scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, true);
  scripted_db2().row({"north", "8"});
  scripted_db2().row({"nowhere", nullptr});
  scripted_db2().row({"south", "9"});
  ASSERT_EQ(DB_stream_set_auto_log(s, fd), 0) << scripted_db2().faults();
  VYRWCHAR name[21] = {};
  void* values[] = {name};
  int16_t ind[1] = {};
  ASSERT_EQ(DB_stream_execute_query(s, fd, 0, nullptr, values), 0) << scripted_db2().faults();
  for (const char16_t* want : {u"north", u"nowhere", u"south"}) {
    ASSERT_EQ(DB_stream_fetch_row(s, 0, values, ind, nullptr, nullptr), 0) << scripted_db2().faults();
    EXPECT_EQ(vyr::core::wstr(name), want);
  }
  EXPECT_EQ(DB_stream_fetch_row(s, 0, values, ind, nullptr, nullptr), QO_NO_MORE_ROWS);
  scripted_db2().expect("INSERT INTO GISDB.VYR.VYR_LOGPOOL_5 (logfile_data_id,vyr_row_id) VALUES (?, ?)");
  scripted_db2().binds({"2147483646", "8"});
  scripted_db2().binds({"2147483646", "9"});
  EXPECT_EQ(DB_log_close(inst_, fd), 0) << scripted_db2().faults();
  std::free(defs);
  DB_stream_free(s);
  std::free(s);
  expect_end(false);
  expect_release("5");
  EXPECT_EQ(DB_log_end(inst_), 0);
}

}  // namespace
