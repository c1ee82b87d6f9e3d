// The release row and the tables the installation makes first (release, server
// configuration): every text, bound value and commit asserted; DDL left to the
// installer's unit of work; storage clauses checked before they reach DDL.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "catalog/db2_probes.h"
#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kReadRelease =
    "SELECT major, minor, bugfix, description, release, vyrsvr_rel_low FROM GISDB.VYR.VERSION";
// Seven markers: the first six carry the new row, the seventh the release stored until now, which
// picks the row to change.
constexpr const char* kUpdateRelease =
    "UPDATE GISDB.VYR.VERSION SET major = ?, minor = ?, bugfix = ?, description = ?, release = ?, vyrsvr_rel_low = ? "
    "WHERE release = ?";
// The text ends at the closing parenthesis, so that a storage clause can be appended after a
// space.
constexpr const char* kCreateRelease =
    "CREATE TABLE GISDB.VYR.VERSION (MAJOR integer not null,MINOR integer not null,BUGFIX integer not "
    "null,DESCRIPTION varchar(96) not null,RELEASE integer not null,VYRSVR_REL_LOW integer not null)";
constexpr const char* kInsertRelease =
    "INSERT INTO GISDB.VYR.VERSION (major, minor, bugfix, description, release, vyrsvr_rel_low) VALUES (?, ?, ?, ?, "
    "?, ?)";
constexpr const char* kCreateServerConfig =
    "CREATE TABLE GISDB.VYR.SERVER_CONFIG (prop_name VARCHAR(32) NOT NULL, char_prop_value VARCHAR(512), "
    "num_prop_value INTEGER, CONSTRAINT server_config_uk UNIQUE (prop_name))";

// The log entry for one commit on the given connection, such as "commit 1;". Comparing the whole
// tail of the log with it also shows that nothing else was committed or rolled back.
std::string commit_of(int connection) { return "commit " + std::to_string(connection) + ";"; }

// A complete record in which only the release number varies. Its other values are the ones the
// bind lists below repeat, so a change here must be made there too.
RELEASE_RECORD release_of(int32_t number) {
  RELEASE_RECORD r{};
  r.major = 10;
  r.minor = 3;
  r.bugfix = 0;
  vyr::core::wcopy(r.desc, RELEASE_DESC_LEN, u"vyr 10.3 for DB2");
  r.release = number;
  r.release_low = 93001;
  return r;
}

class Db2Release : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("VYR", u"vyr"); }
  void expect_release_row(const char* number) { db2test::expect_release_row(scripted_db2(), number); }
};

TEST_F(Db2Release, TheRowIsReadAndItsReleaseDecidesTheRowIdFlag) {
  // The two numbers stand on either side of the boundary: 103006 sets the flag to 1, while 103001
  // itself gives 0, because the comparison is strict.
  for (const auto& [number, above] : {std::pair{"103006", 1}, std::pair{"103001", 0}}) {
    SCOPED_TRACE(number);
    expect_release_row(number);
    const size_t mark = scripted_db2().transactions().size();
    RELEASE_RECORD r{};
    ASSERT_EQ(DB_instance_get_release(inst_, &r), 0);
    EXPECT_EQ(r.major, 10);
    EXPECT_EQ(r.minor, 3);
    EXPECT_EQ(r.release, std::atoi(number));
    EXPECT_EQ(r.release_low, 93001);
    EXPECT_EQ(vyr::core::narrow(r.desc), "vyr 10.3 for DB2");
    EXPECT_EQ(inst_->release_above_103001, above);
    // Even this plain read ends its unit of work with one commit.
    EXPECT_EQ(scripted_db2().transactions().substr(mark), commit_of(primary_));
  }
}

TEST_F(Db2Release, WithoutTheEnginesTablesTheReleaseIsMinusOneAndNothingIsAsked) {
  inst_->has_system_tables = 0;
  const std::string before = scripted_db2().statements();
  RELEASE_RECORD r{};
  // A leftover value, there to show that the record is cleared and not merely given its -1.
  r.major = 7;
  ASSERT_EQ(DB_instance_get_release(inst_, &r), 0);
  EXPECT_EQ(r.release, -1);
  EXPECT_EQ(r.major, 0);
  // The statement log is unchanged, so the answer came from the flag alone.
  EXPECT_EQ(scripted_db2().statements(), before);
}

TEST_F(Db2Release, AMissingTableOrRowIsToldApart) {
  RELEASE_RECORD r{};
  scripted_db2().expect(kReadRelease);
  scripted_db2().fail_prepare("42S02", -204, "VYR.VERSION is an undefined name");
  EXPECT_EQ(DB_instance_get_release(inst_, &r), QO_RELEASE_TABLE_INVALID);
  EXPECT_EQ(inst_->common.xerr.code, 0) << "a missing table is no error to report";
  // A table without its row holds no release either: the same code, never a positive
  // answer that a caller testing for failure with "< 0" would take for a release.
  scripted_db2().expect(kReadRelease);
  // The result has a column described but no row, which is how an empty table looks to the reader.
  scripted_db2().column("MAJOR", SQL_INTEGER, 10, 0, false);
  // A believable old release is put in first. If the reader left the record alone when no row
  // came, the check for 0 below would find 103006.
  r.release = 103006;
  EXPECT_EQ(DB_instance_get_release(inst_, &r), QO_RELEASE_TABLE_INVALID);
  EXPECT_EQ(r.release, 0) << "no release read";
  scripted_db2().expect(kReadRelease);
  // A failure other than the missing table is a real error: it is returned as an I/O error, and
  // its native code -904 is kept for the caller.
  scripted_db2().fail("57011", -904, "resource unavailable");
  EXPECT_EQ(DB_instance_get_release(inst_, &r), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -904);
}

TEST_F(Db2Release, AnUpgradeRewritesTheRowOfTheStoredReleaseWithMarkers) {
  RELEASE_RECORD r = release_of(103006);
  vyr::core::wcopy(r.desc, RELEASE_DESC_LEN, u"it's 10.3");
  scripted_db2().expect(kUpdateRelease);
  // The values follow the markers: 103006 is the release written, and the last one, 103001, is the
  // release looked for. The apostrophe in the description arrives undoubled because it is bound
  // and never becomes part of the SQL text.
  scripted_db2().binds({"10", "3", "0", "it's 10.3", "103006", "93001", "103001"});
  const size_t mark = scripted_db2().transactions().size();
  ASSERT_EQ(DB_instance_update_release(inst_, 103001, &r), 0);
  EXPECT_EQ(scripted_db2().transactions().substr(mark), commit_of(primary_));
  scripted_db2().expect(kUpdateRelease);
  // As with the read, an undefined table is reported as an invalid release table and not as a
  // general I/O error.
  scripted_db2().fail_prepare("42S02", -204, "VYR.VERSION is an undefined name");
  EXPECT_EQ(DB_instance_update_release(inst_, 103001, &r), QO_RELEASE_TABLE_INVALID);
}

TEST_F(Db2Release, TheReleaseTableIsMadeFilledAndGrantedInTheInstallersUnitOfWork) {
  DB_SYSTAB_STORAGE_CONFIG st{};
  st.state = DB_SYSTAB_STORAGE_FILLED;
  // Only the B storage text is filled, and its clause must appear word for word at the end of the
  // CREATE.
  vyr::core::wcopy(st.text[DB_SYSTAB_B_STORAGE], DB_SYSTAB_STORAGE_TEXT_LEN, u"IN USERSPACE1");
  const std::string ddl = std::string(kCreateRelease) + " IN USERSPACE1";
  scripted_db2().expect(ddl.c_str());
  scripted_db2().expect(kInsertRelease);
  scripted_db2().binds({"10", "3", "0", "vyr 10.3 for DB2", "103006", "93001"});
  scripted_db2().expect("GRANT SELECT ON GISDB.VYR.VERSION TO PUBLIC");
  const size_t mark = scripted_db2().transactions().size();
  const RELEASE_RECORD r = release_of(103006);
  ASSERT_EQ(DB_instance_release_table_create(inst_, &r, &st), 0);
  // The create, the insert and the grant stay uncommitted, so a later failure in the installation
  // can still undo them together.
  EXPECT_EQ(scripted_db2().transactions().substr(mark), "") << "the installer ends the unit of work";

  // An unfilled record adds no clause; a failed insert is the DBMS's error.
  scripted_db2().expect(kCreateRelease);
  scripted_db2().expect(kInsertRelease);
  scripted_db2().binds({"10", "3", "0", "vyr 10.3 for DB2", "103006", "93001"});
  // The insert fails after the table was made, and no GRANT is scripted after it: the call must
  // stop there.
  scripted_db2().fail("23505", -803, "duplicate");
  // The text still holds "IN USERSPACE1". The state alone decides whether it is used, so the plain
  // CREATE is expected.
  st.state = DB_SYSTAB_STORAGE_EMPTY;
  EXPECT_EQ(DB_instance_release_table_create(inst_, &r, &st), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -803);
}

TEST_F(Db2Release, AStorageClauseThatIsMoreThanAClauseNeverReachesTheDdl) {
  DB_SYSTAB_STORAGE_CONFIG st{};
  st.state = DB_SYSTAB_STORAGE_FILLED;
  const RELEASE_RECORD r = release_of(103006);
  const std::string before = scripted_db2().statements();
  // Each text breaks one rule: a second statement after a semicolon, a line comment, a block
  // comment, an open single quote, a closing parenthesis without its opener, and an open double
  // quote.
  for (const char16_t* bad : {u"IN TS1; DROP TABLE VYR.LAYERS", u"IN TS1 -- x", u"IN TS1 /* x */", u"IN 'TS1",
                              u"IN TS1)", u"IN \"TS1"}) {
    SCOPED_TRACE(vyr::core::narrow(bad));
    vyr::core::wcopy(st.text[DB_SYSTAB_B_STORAGE], DB_SYSTAB_STORAGE_TEXT_LEN, bad);
    EXPECT_EQ(DB_instance_release_table_create(inst_, &r, &st), QO_INVALID_PARAM_VALUE);
    // Both table creations must refuse the same clauses, since both append them to DDL.
    EXPECT_EQ(DB_instance_svr_config_tables_create(inst_, &st), QO_INVALID_PARAM_VALUE);
  }
  EXPECT_EQ(scripted_db2().statements(), before) << "nothing sent";
  // These show that the check is not too strict: closed quotes and paired parentheses pass, and
  // the semicolon in 'x;y' is accepted because it lies inside a literal.
  for (const char16_t* good : {u"IN USERSPACE1 INDEX IN IDX1", u"ORGANIZE BY ROW", u"COMPRESS YES PCTFREE 10",
                               u"IN \"My Space\"", u"DISTRIBUTE BY HASH (ID)", u"VALUE COMPRESSION 'x;y'"})
    EXPECT_TRUE(vyr::db2::db_storage_clause_ok(good)) << vyr::core::narrow(good);
}

TEST_F(Db2Release, ProbesPrepareWithoutRunningAndTheReleaseProbeGrantsAgain) {
  scripted_db2().expect("SELECT vyrsvr_rel_low FROM GISDB.VYR.VERSION");
  // The grant follows only a probe that succeeded. The failed probe below expects none.
  scripted_db2().expect("GRANT SELECT ON GISDB.VYR.VERSION TO PUBLIC");
  EXPECT_EQ(DB_instance_release_table_exists(inst_), 0);
  scripted_db2().expect("SELECT vyrsvr_rel_low FROM GISDB.VYR.VERSION");
  // The probe names the newest column it needs, so a table that lacks it is told apart from a
  // missing table: -206 gives QO_COLUMN_NOEXIST, while -204 gives QO_TABLE_NOEXIST further down.
  scripted_db2().fail_prepare("42S22", -206, "VYRSVR_REL_LOW is not valid in the context");
  EXPECT_EQ(DB_instance_release_table_exists(inst_), QO_COLUMN_NOEXIST);
  // The refusal is the probe's answer, so no extended error may be left behind for the caller to
  // report.
  EXPECT_EQ(inst_->common.xerr.code, 0);
  scripted_db2().expect("SELECT prop_name FROM GISDB.VYR.SERVER_CONFIG");
  scripted_db2().fail_prepare("42S02", -204, "VYR.SERVER_CONFIG is an undefined name");
  EXPECT_EQ(DB_instance_svr_config_table_exists(inst_), QO_TABLE_NOEXIST);
}

TEST_F(Db2Release, TheServerConfigTableIsMadeAndGranted) {
  scripted_db2().expect(kCreateServerConfig);
  scripted_db2().expect("GRANT SELECT ON GISDB.VYR.SERVER_CONFIG TO PUBLIC");
  const size_t mark = scripted_db2().transactions().size();
  // A null storage record is allowed and means the same as an unfilled one: no clause is added.
  ASSERT_EQ(DB_instance_svr_config_tables_create(inst_, nullptr), 0);
  EXPECT_EQ(scripted_db2().transactions().substr(mark), "");
}

TEST_F(Db2Release, FixedAnswersOfWhatDb2DoesNotKeep) {
  // One buffer serves the three name calls, so each has to overwrite the name left by the call
  // before it.
  VYRWCHAR name[130] = {};
  ASSERT_EQ(DB_instance_get_schema_name(inst_, name), 0);
  EXPECT_EQ(vyr::core::narrow(name), "VYR");
  ASSERT_EQ(DB_instance_get_admin_user(inst_, name), 0);
  EXPECT_EQ(vyr::core::narrow(name), "VYR");
  ASSERT_EQ(DB_instance_get_admin_database(inst_, name), 0);
  EXPECT_EQ(vyr::core::narrow(name), "GISDB");
  // Starts at 5 so that the 0 below must have been written by the call.
  int32_t count = 5;
  EXPECT_EQ(DB_instance_get_instances_count(inst_, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(DB_instance_scan(inst_, 0, nullptr), QO_NO_MORE_ROWS);
  // This one answers 1 for yes, unlike the table probes above, where 0 means that the table is
  // there.
  EXPECT_EQ(DB_instance_instancename_exists(inst_), 1);
  EXPECT_EQ(DB_instance_enforce_version_constraints(inst_, nullptr, 0), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(DB_instance_disable_version_constraints(inst_), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(DB_instance_has_dbs_tables(inst_), 0);
  EXPECT_EQ(DB_stream_reset_previous_blob(nullptr, 1, nullptr, nullptr), 0);
}

}  // namespace
