// Log files on Informix over the scripted driver: temporary names, each owner's list,
// data tables and id sequence made (or found there), list rows and their session tags,
// the rights others get, the pool's throttles, the purges at start and end, orphaned
// rows, sorts through the set-delete routine, and opening by mode.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/ifx_instance.h"
#include "../ifx_scripted.h"
#include "logfile/ifx_log.h"
#include "vyr/backend_api.h"
#include "vyr/common/log_files.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using Text = std::u16string;

constexpr const char* kListProbe = "SELECT logfile_data_id FROM VYRSCRIPT:editor1_vyr_logfiles ";
constexpr const char* kDataProbe = "SELECT logfile_data_id FROM VYRSCRIPT:editor1_vyr_logfile_data ";
constexpr const char* kSequenceProbe = "SELECT editor1_vyr_logfile_lid_gen.CURRVAL FROM sysmaster:informix.sysdual";
constexpr const char* kNextId = "SELECT editor1_vyr_logfile_lid_gen.NEXTVAL FROM sysmaster:informix.sysdual";
constexpr const char* kRegister =
    "INSERT INTO VYRSCRIPT:editor1_vyr_logfiles (  logfile_name,  logfile_id,  logfile_data_id,  registration_id,  "
    "flags,  session_tag,  column_name,  logfile_data_db,  logfile_data_owner,  logfile_data_table) VALUES "
    "(?,?,?,?,?,?,?,?,?,?)";
constexpr const char* kCreateList =
    "CREATE TABLE VYRSCRIPT:editor1_vyr_logfiles (  logfile_name    VARCHAR(64) NOT NULL,  logfile_id      SERIAL  "
    "NOT NULL,  logfile_data_id INTEGER NOT NULL,  registration_id INTEGER NOT NULL,  flags           INTEGER NOT "
    "NULL,  session_tag     INTEGER NOT NULL,  logfile_data_db    VARCHAR(32),  logfile_data_owner VARCHAR(32),  "
    "logfile_data_table VARCHAR(255),  column_name        VARCHAR(32),  PRIMARY KEY (logfile_id) CONSTRAINT "
    "editor1_vyr_logfiles_pk,  UNIQUE (logfile_name) CONSTRAINT editor1_vyr_logfiles_uk,  UNIQUE (logfile_data_id) "
    "CONSTRAINT editor1_vyr_logfiles_uk2) EXTENT SIZE 16 NEXT SIZE 16 LOCK MODE ROW";
constexpr const char* kCreateShared =
    "CREATE TABLE VYRSCRIPT:editor1_vyr_logfile_data (  logfile_data_id INTEGER NOT NULL,  vyr_row_id      BIGINT NOT "
    "NULL) EXTENT SIZE 16 NEXT SIZE 16 LOCK MODE ROW";
// Informix grants PUBLIC its rights on a new table: a user's log-file tables take them back.
constexpr const char* kListPrivate = "REVOKE ALL ON VYRSCRIPT:editor1_vyr_logfiles FROM PUBLIC";
constexpr const char* kSharedPrivate = "REVOKE ALL ON VYRSCRIPT:editor1_vyr_logfile_data FROM PUBLIC";
constexpr const char* kSharedIndex1 =
    "CREATE INDEX editor1_vyr_logfile_data_idx1 ON VYRSCRIPT:editor1_vyr_logfile_data (logfile_data_id,vyr_row_id) "
    "FILLFACTOR 90";
constexpr const char* kSharedIndex2 =
    "CREATE INDEX editor1_vyr_logfile_data_idx2 ON VYRSCRIPT:editor1_vyr_logfile_data (vyr_row_id) FILLFACTOR 90";
constexpr const char* kCreateSequence = "CREATE SEQUENCE editor1_vyr_logfile_lid_gen";
constexpr const char* kPoolGet = "{call vyr.vyr_logfile_pool_get_id (?,?)}";
constexpr const char* kOwnTemporary =
    "SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, column_name, "
    "logfile_data_db, logfile_data_owner, logfile_data_table FROM VYRSCRIPT:editor1_vyr_logfiles WHERE  session_tag "
    "= 41 AND  MOD(flags,2) = 0 ";
constexpr const char* kAllTemporary =
    "SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, column_name, "
    "logfile_data_db, logfile_data_owner, logfile_data_table FROM VYRSCRIPT:editor1_vyr_logfiles WHERE   "
    "MOD(flags,2) = 0 ";
constexpr const char* kOrphanCount =
    "SELECT COUNT(*) FROM VYRSCRIPT:editor1_vyr_logfile_data  WHERE logfile_data_id NOT IN  (SELECT logfile_data_id "
    "from VYRSCRIPT:editor1_vyr_logfiles)";

// editor1.parcels, registration 12, keyed by objectid.
int32_t parcels(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  const Text t = table;
  if (t != u"editor1.parcels" && t != u"VYRSCRIPT:editor1.parcels") return -220;
  *out = {};
  out->registration_id = 12;
  vyr::core::wcopy(out->database_name, DB_REGINFO_NAME_LEN, u"VYRSCRIPT");
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  return 0;
}

int32_t parcels_by_id(void* ctx, int64_t id, DB_REGINFO* out) {
  return id == 12 ? parcels(ctx, u"editor1.parcels", out) : -220;
}

// The test's clock of the pool's throttles, in milliseconds.
int64_t g_now_ms = 0;
int64_t test_clock(DB_INSTANCE*) { return g_now_ms; }

// Connection 55 is alive, every other unknown; 66's lookup fails.
int32_t pinfo(void*, int64_t id, SM_PINFO** out) {
  static SM_PINFO live{};
  *out = nullptr;
  if (id == 55) {
    *out = &live;
    return 0;
  }
  return id == 66 ? -51 : QO_FAILURE;
}

class InformixLogFiles : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    inst_->vyr_id = 41;
    inst_->common.hooks.registration_by_name_hook = parcels;
    inst_->common.hooks.registration_by_id_hook = parcels_by_id;
    inst_->log_clock_ms = test_clock;
    g_now_ms = 1000000;
  }
  void TearDown() override {
    if (inst_ && inst_->log_state) {
      // The end finds no list table: nothing of the connection's to purge, no orphans.
      expect(kOwnTemporary);
      odbc_.fail("42S02", -206, "The specified table (editor1_vyr_logfiles) is not in the database.");
      expect(kOrphanCount);
      odbc_.fail("42S02", -206, "The specified table (editor1_vyr_logfile_data) is not in the database.");
      EXPECT_EQ(DB_log_end(inst_), 0);
    }
    ScriptedEngine::TearDown();
  }
  void secondary(const char* sql) {
    odbc_.expect(sql);
    odbc_.on_connection(first_ + 1);
  }
  // The DBTUNE table holds no log-file rows: the tables get the build's own defaults.
  void expect_no_keyword() {
    expect(
        "SELECT keyword, parameter_name, config_string FROM VYRSCRIPT:vyr.dbtune WHERE keyword = ? OR keyword = ? "
        "ORDER BY parameter_name");
    odbc_.binds({"LOGFILE_EDITOR1", "LOGFILE_DEFAULTS"});
  }
  static DB_LOGFILE_INFO record(const char16_t* name, int32_t flags) {
    DB_LOGFILE_INFO r = {};
    vyr::core::wcopy(r.name, DB_LOG_NAME_LEN, name);
    vyr::core::wcopy(r.table_name, DB_LOG_TABLE_LEN, u"editor1.parcels");
    r.flags = flags;
    return r;
  }
  void init() { ASSERT_EQ(DB_log_init(inst_), 0); }
  void expect_probes_found() {
    secondary(kListProbe);
    secondary(kDataProbe);
    secondary(kSequenceProbe);
  }
  void expect_next_id(const char* id) {
    secondary(kNextId);
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
    odbc_.row({id});
  }
  void expect_register(const std::vector<std::string>& binds) {
    secondary(kRegister);
    odbc_.binds(binds);
  }
};

TEST_F(InformixLogFiles, TemporaryNamesDifferOnlyInTheirLastNumberAndQuoteTheOwner) {
  VYRWCHAR name[DB_LOG_NAME_LEN] = {};
  EXPECT_EQ(DB_log_make_name(inst_, name), QO_LOGS_NOT_ENABLED);
  init();
  ASSERT_EQ(DB_log_make_name(inst_, name), 0);
  EXPECT_EQ(vyr::core::narrow(name), "'editor1'.XX00000041_0");
  ASSERT_EQ(DB_log_make_name(inst_, name), 0);
  EXPECT_EQ(vyr::core::narrow(name), "'editor1'.XX00000041_1");
}

// The owner's tables are made where a probe finds none; tables (-62) and indexes (-63)
// already there are accepted. A persistent log file stores session tag 0 and a NULL
// column; its name is kept as "<database>:<owner>.<name>".
TEST_F(InformixLogFiles, APersistentLogFileMakesTheOwnersTablesAndStoresTagZero) {
  init();
  secondary(kListProbe);
  odbc_.fail_prepare("42S02", -206, "The specified table (editor1_vyr_logfiles) is not in the database.");
  expect_no_keyword();
  secondary(kCreateList);
  odbc_.fail("42S01", -310, "Table (editor1_vyr_logfiles) already exists in database.");
  secondary(kListPrivate);
  secondary(kCreateShared);
  secondary(kSharedPrivate);
  secondary(kSharedIndex1);
  odbc_.fail("S0011", -316, "Index (editor1_vyr_logfile_data_idx1) already exists in database.");
  secondary(kSharedIndex2);
  secondary(kCreateSequence);
  expect_next_id("7");
  expect_register({"sel", "7", "7", "12", "3", "0", "<null>", "vyrscript", "editor1", "vyr_logfile_data"});
  DB_LOGFILE_INFO r = record(u"sel", DB_LOG_PERSISTENT | DB_LOG_ROWID);
  ASSERT_EQ(DB_log_create(inst_, &r), 0) << odbc_.faults();
  EXPECT_EQ(vyr::core::narrow(r.name), "vyrscript:editor1.sel");
  EXPECT_EQ(r.logfile_id, 7);
  EXPECT_EQ(r.data_id, 7);
  EXPECT_EQ(r.session_tag, 0);
  EXPECT_EQ(odbc_.transactions().find("rollback"), std::string::npos) << odbc_.transactions();
}

// A list table whose PUBLIC rights cannot be taken back would let every user read the
// owner's log files: the tables' creation fails, and no log file is registered.
TEST_F(InformixLogFiles, AListTableKeptFromPublicOrNoLogFile) {
  init();
  secondary(kListProbe);
  odbc_.fail_prepare("42S02", -206, "The specified table (editor1_vyr_logfiles) is not in the database.");
  expect_no_keyword();
  secondary(kCreateList);
  secondary(kListPrivate);
  odbc_.fail("42000", -389, "No GRANT/REVOKE permission for this user.");
  DB_LOGFILE_INFO r = record(u"sel", DB_LOG_PERSISTENT | DB_LOG_ROWID);
  EXPECT_EQ(DB_log_create(inst_, &r), QO_LOG_SYSTEM_FAILURE);
  EXPECT_EQ(r.logfile_id, 0);
  EXPECT_EQ(odbc_.faults(), "");
}

// The connection's session and standalone tables are the owner's alone too; the pool's
// tables, which every connection fills, keep what the pool's upkeep grants them.
TEST_F(InformixLogFiles, SessionAndStandaloneTablesAreKeptFromPublic) {
  init();
  const struct {
    vyr::informix::LogDataKind kind;
    int32_t number;
    std::string table;
    std::vector<std::string> indexes;
  } kinds[] = {
      {vyr::informix::LogDataKind::kSession, 0, "VYRSCRIPT:editor1_vyr_session41",
       {"editor1_vyr_session_41_idx1 ON VYRSCRIPT:editor1_vyr_session41 (logfile_data_id,vyr_row_id)",
        "editor1_vyr_session_41_idx2 ON VYRSCRIPT:editor1_vyr_session41 (vyr_row_id)"}},
      {vyr::informix::LogDataKind::kStandalone, 3, "VYRSCRIPT:editor1_vyr_logdata41_3",
       {"editor1_vyr_standalone_41_3_idx2 ON VYRSCRIPT:editor1_vyr_logdata41_3 (vyr_row_id)"}},
  };
  for (const auto& k : kinds) {
    const bool standalone = k.kind == vyr::informix::LogDataKind::kStandalone;
    secondary(("CREATE TABLE " + k.table +
               (standalone ? " (vyr_row_id BIGINT NOT NULL) "
                           : " (  logfile_data_id INTEGER NOT NULL,  vyr_row_id      BIGINT NOT NULL)"))
                  .c_str());
    secondary(("REVOKE ALL ON " + k.table + " FROM PUBLIC").c_str());
    for (const std::string& ix : k.indexes) secondary(("CREATE INDEX " + ix).c_str());
    EXPECT_EQ(vyr::informix::db_log_create_data_table(inst_, nullptr, k.kind, k.number), 0) << k.table;
  }
  EXPECT_EQ(odbc_.faults(), "");
}

// A temporary log file of a connection without tables of its own goes to the shared
// table under the connection's session number; a name the list holds already is -252.
TEST_F(InformixLogFiles, ATemporaryLogFileStoresTheSessionAndADuplicateNameIsRefused) {
  init();
  expect_probes_found();
  expect_next_id("8");
  expect_register({"tmp", "8", "8", "12", "2", "41", "<null>", "vyrscript", "editor1", "vyr_logfile_data"});
  DB_LOGFILE_INFO r = record(u"tmp", DB_LOG_ROWID);
  ASSERT_EQ(DB_log_create(inst_, &r), 0) << odbc_.faults();
  EXPECT_EQ(r.session_tag, 41);

  expect_next_id("9");
  expect_register({"tmp", "9", "9", "12", "2", "41", "<null>", "vyrscript", "editor1", "vyr_logfile_data"});
  odbc_.fail("23000", -268, "Unique constraint (editor1_vyr_logfiles_uk) violated.");
  DB_LOGFILE_INFO again = record(u"tmp", DB_LOG_ROWID);
  EXPECT_EQ(DB_log_create(inst_, &again), QO_LOG_EXISTS);
  EXPECT_EQ(again.logfile_id, 0);
}

TEST_F(InformixLogFiles, OnlyTheOwnerOrTheAdministratorGrantsAccessAndNothingIsSentOtherwise) {
  init();
  EXPECT_EQ(DB_log_grant_access(inst_, u"bob", u"alice"), QO_LOGS_NOT_ENABLED);
  EXPECT_EQ(DB_log_revoke_access(inst_, u"bob", u"alice"), QO_LOGS_NOT_ENABLED);
  // The owner's grant: its list table and its id sequence, committed.
  odbc_.expect("GRANT SELECT ON VYRSCRIPT:editor1_vyr_logfiles TO alice");
  odbc_.on_connection(first_);
  odbc_.expect("GRANT SELECT ON editor1_vyr_logfile_lid_gen TO alice");
  odbc_.on_connection(first_);
  EXPECT_EQ(DB_log_grant_access(inst_, u"editor1", u"alice"), 0);
  // A grantee that is no identifier is refused before any statement.
  EXPECT_EQ(DB_log_grant_access(inst_, u"editor1", u"bob, alice"), QO_INVALID_PARAM_VALUE);
}

// No free pool table: the next request waits 10 seconds, and the pool is asked to take
// back tables of connections gone at most every 300 seconds.
TEST_F(InformixLogFiles, ThePoolIsAskedAgainOnlyAfterItsThrottles) {
  init();
  int32_t table = 0;
  const struct {
    int64_t at_seconds;
    const char* reclaim;  // null: no request
    const char* answer;
  } steps[] = {{0, "1", "0"}, {5, nullptr, nullptr}, {11, "0", "0"}, {301, "1", "3"}};
  for (const auto& s : steps) {
    g_now_ms = 1000000 + s.at_seconds * 1000;
    if (s.reclaim) {
      secondary(kPoolGet);
      odbc_.binds({"41", s.reclaim});
      odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
      odbc_.row({s.answer});
    }
    ASSERT_EQ(vyr::informix::db_log_pool_get_table(inst_, &table), 0) << s.at_seconds << odbc_.faults();
    EXPECT_EQ(table, s.answer ? std::stoi(s.answer) : 0) << s.at_seconds;
  }
}

// Up to 50,000 orphaned shared rows go in one DELETE, more in committed slices of row ids.
TEST_F(InformixLogFiles, OrphanedRowsGoInOneDeleteUpToTheSliceAndInSlicesBeyond) {
  const char* count = kOrphanCount;
  for (const char* n : {"50000", "50001"}) {
    expect(count);
    odbc_.column("(count(*))", SQL_BIGINT, 19, 0, false);
    odbc_.row({n});
    if (std::string(n) == "50000") {
      expect(
          "DELETE FROM VYRSCRIPT:editor1_vyr_logfile_data  WHERE NOT EXISTS ( SELECT *  FROM   "
          "VYRSCRIPT:editor1_vyr_logfiles a WHERE a.logfile_data_id = VYRSCRIPT:editor1_vyr_logfile_data.logfile_data_id)");
    } else {
      expect(
          "SELECT logfile_data_id, MIN(vyr_row_id), MAX(vyr_row_id)  FROM VYRSCRIPT:editor1_vyr_logfile_data WHERE "
          "logfile_data_id NOT IN  (SELECT logfile_data_id from VYRSCRIPT:editor1_vyr_logfiles)  GROUP BY "
          "logfile_data_id");
      odbc_.column("logfile_data_id", SQL_INTEGER, 10, 0, false);
      odbc_.column("(min)", SQL_BIGINT, 19, 0, false);
      odbc_.column("(max)", SQL_BIGINT, 19, 0, false);
      odbc_.row({"4", "1", "100000"});
      for (const char* slice : {"vyr_row_id >= 1 AND vyr_row_id < 50001", "vyr_row_id >= 50001 AND vyr_row_id < 100001"})
        expect(("DELETE FROM VYRSCRIPT:editor1_vyr_logfile_data WHERE logfile_data_id = 4 AND       " +
                std::string(slice))
                   .c_str());
    }
    EXPECT_EQ(vyr::informix::db_log_purge_orphan_data(inst_, u"editor1"), 0) << n << odbc_.faults();
  }
}

// The start purges temporary log files of connections the server does not know, and
// keeps those of a live connection and of one whose lookup failed.
TEST_F(InformixLogFiles, AStartPurgeKeepsALiveConnectionsLogFilesAndThoseItCannotTell) {
  inst_->common.hooks.pinfo_by_id_hook = pinfo;
  expect(kAllTemporary);
  for (const char* c : {"logfile_name", "logfile_id", "logfile_data_id", "registration_id", "flags", "session_tag",
                        "column_name", "logfile_data_db", "logfile_data_owner", "logfile_data_table"}) {
    const std::string name = c;
    const bool number = name.find("_id") != std::string::npos || name == "flags" || name == "session_tag";
    odbc_.column(c, number ? SQL_INTEGER : SQL_VARCHAR, 64, 0, true);
  }
  // 55 alive, 66 unknown to a failing lookup, 77 gone.
  odbc_.row({"a", "1", "1", "12", "10", "55", nullptr, nullptr, nullptr, nullptr});
  odbc_.row({"b", "2", "2", "12", "10", "66", nullptr, nullptr, nullptr, nullptr});
  odbc_.row({"c", "3", "3", "12", "10", "77", nullptr, nullptr, nullptr, nullptr});
  secondary("DELETE FROM VYRSCRIPT:editor1_vyr_logfiles WHERE logfile_id = 3");
  secondary("DELETE FROM VYRSCRIPT:editor1_vyr_logfile_data WHERE logfile_data_id = 3");
  init();
  EXPECT_EQ(odbc_.faults(), "");
}

// A shared log file's row in editor1's list, as a look-up by name reads it.
constexpr const char* kByName =
    "SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, column_name FROM "
    "VYRSCRIPT:editor1_vyr_logfiles WHERE logfile_name = ?";

class InformixLogOperations : public InformixLogFiles {
 protected:
  void expect_row(const char* name, const char* id, const char* flags) {
    expect(kByName);
    odbc_.binds({name});
    odbc_.column("logfile_name", SQL_WVARCHAR, 64, 0, false);
    for (const char* c : {"logfile_id", "logfile_data_id", "registration_id", "flags", "session_tag"})
      odbc_.column(c, SQL_INTEGER, 10, 0, false);
    odbc_.column("column_name", SQL_WVARCHAR, 32, 0, true);
    odbc_.row({name, id, id, "12", flags, "0", nullptr});
  }
};

// The routine is made once for the shared table: a second sort finds it there (-673)
// and calls it again; each sort answers the ids left.
TEST_F(InformixLogOperations, ASortCallsTheSetDeleteRoutineAndASecondSortReusesIt) {
  init();
  const std::string function = "VYRSCRIPT:editor1_vyr_logfile_data_setdelete";
  const std::string create = vyr::core::narrow(vyr::informix::db_log_setdelete_text(
      vyr::core::widen(function), u"VYRSCRIPT:editor1_vyr_logfile_data", false));
  for (int pass = 0; pass < 2; ++pass) {
    expect_row("sel", "7", "11");
    secondary(create.c_str());
    if (pass == 1) odbc_.fail("IX000", -673, "Function (editor1_vyr_logfile_data_setdelete) already exists.");
    secondary(("{call " + function + "(?)}").c_str());
    odbc_.binds({"7"});
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
    odbc_.row({"0"});
    secondary("SELECT count(DISTINCT vyr_row_id)  FROM  VYRSCRIPT:editor1_vyr_logfile_data  WHERE logfile_data_id = ?");
    odbc_.binds({"7"});
    odbc_.column("(count)", SQL_BIGINT, 19, 0, false);
    odbc_.row({"5"});
    int64_t n = 0;
    ASSERT_EQ(DB_log_sort(inst_, u"sel", &n), 0) << pass << odbc_.faults();
    EXPECT_EQ(n, 5);
  }
}

// Mode 3 makes a new log file only: a name the list holds is -252.
TEST_F(InformixLogOperations, OpeningAnExistingNameAsNewIsRefused) {
  init();
  expect_row("sel", "7", "11");
  DB_LOGFILE_INFO r = record(u"sel", DB_LOG_PERSISTENT | DB_LOG_ROWID);
  int32_t fd = 5;
  EXPECT_EQ(DB_log_open(inst_, &r, 3, &fd), QO_LOG_EXISTS);
  EXPECT_EQ(fd, 0);
}

// A reader of another owner's log file needs SELECT on that owner's list table: without
// it the open is refused before any log-file statement.
TEST_F(InformixLogOperations, AReaderWithoutTheOwnersGrantOpensNothing) {
  init();
  expect(
      " SELECT tabauth  FROM informix.systabauth au ,       informix.systables tab  WHERE au.tabid = tab.tabid  AND ( "
      "au.grantee = ?    OR au.grantee = 'public'    OR au.grantee IN (      SELECT sr.rolename      FROM "
      "informix.sysroleauth sr      WHERE sr.grantee = ? ) )  AND tab.owner = ?  AND tab.tabname = ?  UNION  SELECT "
      "'SU-ID----'  FROM informix.sysusers su  WHERE su.usertype = 'D'  AND ( su.username = ?    OR su.username = "
      "'public'    OR su.username IN (      SELECT sr.rolename      FROM   informix.sysroleauth sr      WHERE  "
      "sr.grantee = ? ) ) ");
  odbc_.binds({"editor1", "editor1", "bob", "bob_vyr_logfiles", "editor1", "editor1"});
  odbc_.column("tabauth", SQL_WVARCHAR, 9, 0, false);
  DB_LOGFILE_INFO r = record(u"bob.sel", 0);
  int32_t fd = 0;
  EXPECT_EQ(DB_log_open(inst_, &r, 0, &fd), QO_LOGS_NOT_ENABLED);
}

// The routine that removes repeated ids of a shared table's log file: its text names
// only the engine's data table and deletes what it finds.
TEST(InformixLogSort, TheSetDeleteRoutineDeletesRepeatsOfOneDataId) {
  using vyr::informix::db_log_setdelete_name;
  using vyr::informix::db_log_setdelete_text;
  const Text table = u"VYRSCRIPT:editor1_vyr_logfile_data";
  EXPECT_EQ(vyr::core::narrow(db_log_setdelete_name(table, false)), "VYRSCRIPT:editor1_vyr_logfile_data_setdelete");
  EXPECT_EQ(vyr::core::narrow(db_log_setdelete_name(table, true)), "VYRSCRIPT:editor1_vyr_logfile_data_setdelete_sa");
  const std::string shared = vyr::core::narrow(db_log_setdelete_text(u"f", table, false));
  EXPECT_EQ(shared.rfind("CREATE FUNCTION f( updated_id integer)", 0), 0u);
  EXPECT_NE(shared.find("WHERE LF1_.logfile_data_id = updated_id"), std::string::npos);
  EXPECT_NE(shared.find("DELETE FROM VYRSCRIPT:editor1_vyr_logfile_data WHERE CURRENT OF delete_cursor;"),
            std::string::npos);
  EXPECT_EQ(shared.find("UPDATE"), std::string::npos);
  EXPECT_NE(shared.find("END FUNCTION;"), std::string::npos);
  const std::string alone = vyr::core::narrow(db_log_setdelete_text(u"g", u"editor1_vyr_logdata41_1", true));
  EXPECT_EQ(alone.find("logfile_data_id"), std::string::npos);
}

}  // namespace
