// Whole-table changes on DB2: a drop with the registration's side tables only once the
// table is gone, a rename that keeps the Spatial Extender's registration, columns dropped
// (then reorganised under the table's own owner) and renamed by the owner alone, and
// grants copied with every grantor's rows of a grantee taken together.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "tables/db2_table_maintenance.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using db2test::scripted_db2;

// Each test queues on the scripted DB2 the statements a call is expected to send, with their
// binds, result rows and failures, then makes the call and compares its return code. A failure is
// attached to the statement queued just before it, so the order of the queue is the order of the
// work. Tests that care about units of work set a mark in the transaction log first and compare
// what was added after it. Drops also depend on a registration lookup installed as a hook, whose
// flags the test sets beforehand.
constexpr const char* kTmTriggers = "SELECT TRIGSCHEMA, TRIGNAME FROM SYSCAT.TRIGGERS WHERE TABSCHEMA = ? AND TABNAME = ?";
constexpr const char* kTmTextIndexes =
    "SELECT INDSCHEMA, INDNAME FROM SYSIBMTS.TSINDEXES WHERE TABSCHEMA = ? AND TABNAME = ?";
// The two IS NOT NULL conditions make a spatial column without a reference system look like no
// spatial column at all: no row comes back, and a rename then registers nothing.
constexpr const char* kTmSpatialColumn =
    " SELECT COLUMN_NAME, SRS_ID  FROM GISDB.DB2GSE.ST_GEOMETRY_COLUMNS  WHERE TABLE_SCHEMA = ?  AND TABLE_NAME = ?  "
    "AND COLUMN_NAME IS NOT NULL  AND SRS_ID IS NOT NULL ";
// The eight flags arrive as one string in this fixed order, so in "NNNNYNNN" the fifth place is
// SELECT and in "NNNNNNGN" the seventh is UPDATE. The grantor is not selected, so DISTINCT merges
// only rows with equal flags; a grantee can still have several rows, which the ordering keeps next
// to each other. The third bind leaves out one grantee, here the owner.
constexpr const char* kTmTabAuth =
    "SELECT DISTINCT auth.grantee, auth.ALTERAUTH || auth.DELETEAUTH || auth.INDEXAUTH || auth.INSERTAUTH || "
    "auth.SELECTAUTH || auth.REFAUTH || auth.UPDATEAUTH || auth.CONTROLAUTH, auth.granteetype FROM syscat.tabauth "
    "auth WHERE auth.tabschema = ? AND auth.tabname = ? AND auth.grantee != ? ORDER BY auth.grantee, auth.granteetype";
constexpr const char* kTmRunstats = "RUNSTATS ON TABLE \"GIS\".\"ROADS\" WITH DISTRIBUTION AND DETAILED INDEXES ALL";

// The lookup below is a free function without access to the fixture, so a test passes it the
// object flags through this global. Nothing resets it between tests; a test that installs the hook
// has to set it before the call.
int32_t g_tm_flags = 0;
// Answers every name with registration 12, which is where the side table names L12 and I12 in the
// drop tests come from. The record is cleared first, so fields other than the id and flags are
// zero.
int32_t tm_registered(void*, const VYRWCHAR*, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  out->registration_id = 12;
  out->object_flags = g_tm_flags;
  return 0;
}

// Connects as GIS, so an unqualified table resolves to that schema and a table of OTHER belongs to
// someone else. The helpers only queue expectations; the call under test has to follow them.
class Db2TableMaintenance : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("GIS", u"gis"); }
  // The hook is taken off while the instance is still at hand, before the base fixture does its
  // own teardown.
  void TearDown() override {
    inst_->common.hooks.registration_by_name_hook = nullptr;
    Db2OpenTest::TearDown();
  }
  // Returns the log from the last mark to its present end without moving the mark. Without a mark
  // it starts at the beginning of the log, as mark_ is zero then.
  std::string ends() { return scripted_db2().transactions().substr(mark_); }
  void mark() { mark_ = scripted_db2().transactions().size(); }
  // Builds the exact log text for n commits on the primary connection: with primary_ at 1,
  // commits(2) is "commit 1;commit 1;". Comparing it for equality with ends() therefore also rules
  // out a rollback or a commit on another connection.
  std::string commits(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "commit " + std::to_string(primary_) + ";";
    return out;
  }
  // Serves the trigger and the text index query alike, since both bind schema and table and return
  // a schema and a name. An empty list still describes the two columns, which makes it a result
  // without rows.
  void expect_names(const char* sql, const std::vector<const char*>& names) {
    scripted_db2().expect(sql);
    scripted_db2().binds({"GIS", "ROADS"});
    scripted_db2().column("SCHEMA", SQL_VARCHAR, 128, 0, false);
    scripted_db2().column("NAME", SQL_VARCHAR, 128, 0, false);
    for (const char* n : names) scripted_db2().row({"GIS", n});
  }
  // A null column queues the described result without a row, the case of a table that has no
  // spatial column.
  void expect_spatial_column(const char* table, const char* column, const char* srid) {
    scripted_db2().expect(kTmSpatialColumn);
    scripted_db2().binds({"GIS", table});
    scripted_db2().column("COLUMN_NAME", SQL_VARCHAR, 32, 0, true);
    scripted_db2().column("SRS_ID", SQL_INTEGER, 10, 0, true);
    if (column) scripted_db2().row({column, srid});
  }
  // GIS.ROADS with its column SHAPE of srid 7 renamed to STREETS, and the column
  // registered again under the new name with the procedure's answer.
  void expect_registered_rename(const char* code, const char* message) {
    // The column and its srid are read under the old name, before the rename. The procedure wants
    // the reference system's name and not its number, so srid 7 is looked up before the column is
    // registered under STREETS.
    expect_spatial_column("ROADS", "SHAPE", "7");
    scripted_db2().expect("RENAME TABLE GIS.ROADS TO STREETS");
    scripted_db2().expect("SELECT srs_name FROM GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS WHERE srs_id = ?");
    scripted_db2().binds({"7"});
    scripted_db2().column("1", SQL_VARCHAR, 128, 0, true);
    scripted_db2().row({"WGS84_SRS_1003"});
    scripted_db2().expect("call db2gse.ST_register_spatial_column (?,?,?,?,?,?)");
    scripted_db2().binds({"GIS", "STREETS", "SHAPE", "WGS84_SRS_1003", "<out>", "<out>"});
    // Outputs are numbered by parameter marker from 1: four inputs come first, so 5 is the code
    // and 6 the message. The CALL itself succeeds even when the code is negative, so a refusal
    // shows only here.
    scripted_db2().output(5, code);
    scripted_db2().output(6, message);
  }
  void expect_grants(const std::vector<std::vector<const char*>>& rows) {
    scripted_db2().expect(kTmTabAuth);
    scripted_db2().binds({"GIS", "ROADS", "GIS"});
    scripted_db2().column("GRANTEE", SQL_VARCHAR, 128, 0, false);
    scripted_db2().column("2", SQL_VARCHAR, 8, 0, false);
    scripted_db2().column("GRANTEETYPE", SQL_CHAR, 1, 0, false);
    for (const auto& r : rows) scripted_db2().row(r);
  }
  // The command travels as a bound value, so the statement text is the same for REORG and RUNSTATS
  // and only the bind tells them apart.
  void expect_cmd(const char* command) {
    scripted_db2().expect("CALL SYSPROC.ADMIN_CMD(?)");
    scripted_db2().binds({command});
  }
  size_t mark_ = 0;
};

TEST_F(Db2TableMaintenance, WithoutTheEnginesTablesADropIsTheDropAlone) {
  inst_->has_system_tables = 0;
  mark();
  scripted_db2().expect("DROP TABLE GIS.ROADS");
  EXPECT_EQ(DB_table_drop(inst_, u"roads"), 0);
  EXPECT_EQ(ends(), commits(1));
  EXPECT_EQ(DB_table_drop(inst_, u"GIS.\"a\nb\""), QO_INVALID_NAME) << "no name, no statement";
}

// Each side table is probed with a SELECT before its drop. L12 answers and is dropped; I12 fails
// with an undefined name, which skips its drop and leaves the result at 0.
TEST_F(Db2TableMaintenance, ADropTakesTriggersTextIndexesAndThenTheSideTables) {
  inst_->common.hooks.registration_by_name_hook = tm_registered;
  g_tm_flags = DB_REG_ARCHIVING;
  mark();
  expect_names(kTmTriggers, {"ROADS_INS"});
  scripted_db2().expect("DROP TRIGGER \"GIS\".\"ROADS_INS\"");
  expect_names(kTmTextIndexes, {"TS1"});
  scripted_db2().expect("CALL SYSPROC.SYSTS_DROP(?, ?, '', ?)");
  scripted_db2().binds({"GIS", "TS1", "<out>"});
  scripted_db2().expect("DROP TABLE GIS.ROADS");
  scripted_db2().expect("SELECT dummy FROM GIS.L12");
  scripted_db2().expect("DROP TABLE GIS.L12");
  // A generator table that is not there is passed over.
  scripted_db2().expect("SELECT id_type, base_id, num_ids, last_id FROM GIS.I12");
  scripted_db2().fail("42S02", -204, "SQL0204N  \"GIS.I12\" is an undefined name.");
  EXPECT_EQ(DB_table_drop(inst_, u"GIS.ROADS"), 0);
  EXPECT_EQ(ends(), commits(3)) << "the trigger's drop, the table's, and the default unit of work";

  // A multiversioned registration has no archive lock table; a missing text-search
  // catalogue is no text index.
  g_tm_flags = DB_REG_ARCHIVING | DB_REG_MULTIVERSION;
  expect_names(kTmTriggers, {});
  expect_names(kTmTextIndexes, {});
  scripted_db2().fail("42704", -204, "SQL0204N  \"SYSIBMTS.TSINDEXES\" is an undefined name.");
  scripted_db2().expect("DROP TABLE GIS.ROADS");
  scripted_db2().expect("SELECT id_type, base_id, num_ids, last_id FROM GIS.I12");
  scripted_db2().expect("DROP TABLE GIS.I12");
  scripted_db2().fail("42501", -551, "SQL0551N  no privilege");
  EXPECT_EQ(DB_table_drop(inst_, u"GIS.ROADS"), QO_NO_PERMISSIONS) << "the side table's failure after a good drop";
}

TEST_F(Db2TableMaintenance, AFailedDropLeavesTheSideTablesOfATableStillInUse) {
  inst_->common.hooks.registration_by_name_hook = tm_registered;
  g_tm_flags = DB_REG_ARCHIVING;
  mark();
  expect_names(kTmTriggers, {});
  expect_names(kTmTextIndexes, {});
  // The flags are those of an archiving table, so a good drop would go on to L12 and I12. Neither
  // probe is queued, because a table that survives still needs them.
  scripted_db2().expect("DROP TABLE GIS.ROADS");
  scripted_db2().fail("42501", -551, "SQL0551N  no privilege");
  EXPECT_EQ(DB_table_drop(inst_, u"GIS.ROADS"), QO_NO_PERMISSIONS);
  EXPECT_EQ(ends(), commits(1)) << "only the default unit of work ends";

  // A text index that cannot be dropped stops the drop before the table.
  expect_names(kTmTriggers, {});
  expect_names(kTmTextIndexes, {"TS1"});
  scripted_db2().expect("CALL SYSPROC.SYSTS_DROP(?, ?, '', ?)");
  scripted_db2().binds({"GIS", "TS1", "<out>"});
  scripted_db2().fail("38H10", -20427, "SQL20427N  text search error");
  EXPECT_NE(DB_table_drop(inst_, u"GIS.ROADS"), 0);
}

TEST_F(Db2TableMaintenance, ARenameKeepsTheSpatialExtendersRegistration) {
  // Without a spatial column nothing is registered again.
  expect_spatial_column("ROADS", nullptr, nullptr);
  // RENAME TABLE takes the new name without a schema; the table stays in GIS.
  scripted_db2().expect("RENAME TABLE GIS.ROADS TO STREETS");
  mark();
  EXPECT_EQ(DB_table_rename(inst_, u"GIS.ROADS", u"STREETS"), 0);
  EXPECT_EQ(ends(), commits(1));

  expect_registered_rename("0", "");
  mark();
  EXPECT_EQ(DB_table_rename(inst_, u"GIS.ROADS", u"STREETS"), 0);
  EXPECT_EQ(ends(), commits(2)) << "the rename, then the registration";

  // The procedure's refusal is the answer, not a success.
  expect_registered_rename("-1003", "already registered");
  EXPECT_EQ(DB_table_rename(inst_, u"GIS.ROADS", u"STREETS"), QO_ALREADY_REGISTERED);
}

TEST_F(Db2TableMaintenance, ARenameReturnsDb2sRefusals) {
  struct Case {
    const char* state;
    int native;
    int result;
  };
  // Each pair of SQLSTATE and native code must map to its own result, and the native code must
  // remain readable in the extended error. A spatial column is found each time, yet the failed
  // rename ends the work before the reference system is looked up.
  for (const Case& c : {Case{"42710", -601, QO_OBJECT_EXISTS}, Case{"42704", -204, QO_TABLE_NOEXIST},
                        Case{"57011", -904, QO_DB_IO_ERROR}}) {
    SCOPED_TRACE(c.result);
    expect_spatial_column("ROADS", "SHAPE", "7");
    scripted_db2().expect("RENAME TABLE GIS.ROADS TO STREETS");
    scripted_db2().fail(c.state, c.native, "refused");
    EXPECT_EQ(DB_table_rename(inst_, u"GIS.ROADS", u"STREETS"), c.result) << "and no registration";
    EXPECT_EQ(inst_->common.xerr.dbms_code, c.native);
  }
  // Another owner's table, or a name that is no identifier, sends nothing.
  EXPECT_EQ(DB_table_rename(inst_, u"OTHER.ROADS", u"STREETS"), QO_NO_PERMISSIONS);
  EXPECT_EQ(DB_table_rename(inst_, u"GIS.ROADS", u"X; DROP TABLE Y"), QO_INVALID_NAME);
}

TEST_F(Db2TableMaintenance, ADroppedColumnIsFollowedByTheOwnersReorgAndStatistics) {
  // The ALTER carries the table name as the caller wrote it, while the two commands after it use
  // the resolved and quoted owner and table. DB2 can leave a table waiting for a reorganisation
  // after a dropped column, so REORG comes next, and the statistics are taken last, from the
  // reorganised table. The three commits are one for each step.
  scripted_db2().expect("ALTER TABLE roads DROP COLUMN NOTE ");
  expect_cmd("REORG TABLE \"GIS\".\"ROADS\"");
  expect_cmd(kTmRunstats);
  mark();
  EXPECT_EQ(DB_table_drop_column(inst_, u"roads", u"NOTE"), 0);
  EXPECT_EQ(ends(), commits(3));

  // A name with a blank is quoted and a plain one is not. When the ALTER fails, neither REORG nor
  // RUNSTATS follows.
  scripted_db2().expect("ALTER TABLE GIS.ROADS DROP COLUMN \"MY COL\" ");
  scripted_db2().fail("42S22", -205, "SQL0205N  no such column");
  EXPECT_EQ(DB_table_drop_column(inst_, u"GIS.ROADS", u"MY COL"), QO_COLUMN_NOEXIST);
  scripted_db2().expect("ALTER TABLE GIS.ROADS DROP COLUMN NOTE ");
  scripted_db2().fail("57011", -904, "SQL0904N  unavailable");
  EXPECT_EQ(DB_table_drop_column(inst_, u"GIS.ROADS", u"NOTE"), QO_DB_IO_ERROR);
  EXPECT_EQ(DB_table_drop_column(inst_, u"OTHER.ROADS", u"NOTE"), QO_NO_PERMISSIONS);
}

TEST_F(Db2TableMaintenance, OnlyTheOwnerRenamesAColumn) {
  scripted_db2().expect(" ALTER TABLE GIS.ROADS RENAME COLUMN NOTE TO REMARK ");
  EXPECT_EQ(DB_table_rename_column(inst_, u"GIS.ROADS", u"NOTE", u"REMARK"), 0);
  scripted_db2().expect(" ALTER TABLE GIS.ROADS RENAME COLUMN NOTE TO REMARK ");
  scripted_db2().fail("42710", -612, "SQL0612N  duplicate name");
  EXPECT_EQ(DB_table_rename_column(inst_, u"GIS.ROADS", u"NOTE", u"REMARK"), QO_OBJECT_EXISTS);
  // The ownership and name checks come before any statement, so nothing is queued for these two
  // calls.
  EXPECT_EQ(DB_table_rename_column(inst_, u"other.roads", u"NOTE", u"REMARK"), QO_NO_PERMISSIONS);
  EXPECT_EQ(DB_table_rename_column(inst_, u"GIS.ROADS", u"NOTE", u"A\nB"), QO_INVALID_NAME);
}

TEST_F(Db2TableMaintenance, CopiedGrantsTakeEveryGrantorsRowOfAGrantee) {
  // ALTER DELETE INDEX INSERT SELECT REFERENCES UPDATE CONTROL
  expect_grants({{"EDITOR2", "NNNNYNNN", "U"},
                 {"EDITOR2", "NNNNNNGN", "U"},  // another grantor's row
                 {"PUBLIC", "NNNNYNNN", "G"},
                 {"mappers", "NNNNYNYN", "G"}});
  // EDITOR2's two rows are merged into SELECT (Y) and UPDATE (G). They need two statements because
  // WITH GRANT OPTION applies to a whole GRANT, and the grantable one goes first. PUBLIC has type
  // G but takes no GROUP keyword, and the lower-case group name is quoted to keep its case.
  scripted_db2().expect("GRANT UPDATE ON GIS.A12 TO USER EDITOR2 WITH GRANT OPTION");
  scripted_db2().expect("GRANT SELECT ON GIS.A12 TO USER EDITOR2");
  scripted_db2().expect("GRANT SELECT ON GIS.A12 TO PUBLIC");
  scripted_db2().expect("GRANT SELECT, UPDATE ON GIS.A12 TO GROUP \"mappers\"");
  EXPECT_EQ(vyr::db2::db_table_copy_privileges(inst_, u"ROADS", u"GIS.A12", false), 0);

  // With the option an UPDATE brings INSERT and DELETE.
  expect_grants({{"EDITOR2", "NNNNYNYN", "R"}});
  scripted_db2().expect("GRANT SELECT, UPDATE, INSERT, DELETE ON GIS.A12 TO ROLE EDITOR2");
  EXPECT_EQ(vyr::db2::db_table_copy_privileges(inst_, u"GIS.ROADS", u"GIS.A12", true), 0);

  expect_grants({{"EDITOR2", "NNNNYNNN", "U"}});
  scripted_db2().fail("57011", -904, "SQL0904N  unavailable");
  EXPECT_EQ(vyr::db2::db_table_copy_privileges(inst_, u"GIS.ROADS", u"GIS.A12", false), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -904);
}

TEST_F(Db2TableMaintenance, DuplicatedGrantsStopAtTheFirstFailedTarget) {
  expect_grants({{"EDITOR2", "NNNNYNNN", "U"}});
  scripted_db2().expect("GRANT SELECT ON GIS.V1 TO USER EDITOR2");
  // The source's grants are read again for each target. The refusal on V2 ends the run, so nothing
  // is queued for V3.
  expect_grants({{"EDITOR2", "NNNNYNNN", "U"}});
  scripted_db2().expect("GRANT SELECT ON GIS.V2 TO USER EDITOR2");
  scripted_db2().fail("42501", -551, "SQL0551N  no privilege");
  const VYRWCHAR* targets[] = {u"GIS.V1", u"GIS.V2", u"GIS.V3"};
  EXPECT_EQ(DB_table_duplicate_privileges(inst_, u"GIS", u"ROADS", 3, targets), QO_NO_PERMISSIONS);
}

}  // namespace
