// The installation's steps beside the system tables on Informix: the release table made
// with its row (or not left behind without it), its probe granting again, the column
// registry of a database without registrations, the SERVER_CONFIG migration of an older
// table (the retired property's name bound), the geometry columns the spatial extension
// keeps, the shared state's upgrade hand-over, and the steps Informix has nothing to do for.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

// The trailing blank is part of the expected text. Three tests share this constant, so a change of
// the table's columns is made here once, together with the column list of the insert below.
constexpr const char* kReleaseCreate =
    "CREATE TABLE VYRSCRIPT:vyr.version (MAJOR integer not null,MINOR integer not null,BUGFIX integer not "
    "null,DESCRIPTION varchar(96) not null,RELEASE integer not null,VYRSVR_REL_LOW integer not null ) ";
constexpr const char* kReleaseInsert =
    "INSERT INTO VYRSCRIPT:vyr.version (major, minor, bugfix, description, release,vyrsvr_rel_low) VALUES (?, ?, ?, "
    "?, ?, ?)";
constexpr const char* kRetiredCount = "SELECT count(*) FROM VYRSCRIPT:vyr.server_config WHERE prop_name = ?";

// Each test queues the statements it expects, in order, and then calls one installation step. A
// step's answer therefore depends on the failure or row scripted for its statement, and no real
// database is needed.
class InformixInstallSteps : public ifxtest::ScriptedEngine {
 protected:
  // The two tests that reach the insert spell these same values out as bound strings, in the order
  // major, minor, bugfix, description, release, lowest release. A value changed here must be
  // changed in both lists.
  RELEASE_RECORD release() const {
    RELEASE_RECORD r{};
    r.major = 10;
    r.minor = 3;
    r.bugfix = 6;
    vyr::core::wcopy(r.desc, RELEASE_DESC_LEN, u"Release 10.3.6");
    r.release = 103006;
    r.release_low = 93001;
    return r;
  }
  // make_unique value-initializes the configuration, and the tests pass it on without setting a
  // field, so the expected CREATE statements carry no storage clause.
  std::unique_ptr<DB_SYSTAB_STORAGE_CONFIG> st_ = std::make_unique<DB_SYSTAB_STORAGE_CONFIG>();
};

// The grant comes last, after the row is in, so other users are given the table only once it can
// answer a query. The final check looks for at least one commit and does not count them.
TEST_F(InformixInstallSteps, TheReleaseTableIsMadeWithItsRowBoundAndReadByEveryone) {
  expect(kReleaseCreate);
  expect(kReleaseInsert);
  odbc_.binds({"10", "3", "6", "Release 10.3.6", "103006", "93001"});
  expect("GRANT SELECT ON VYRSCRIPT:vyr.version TO PUBLIC");
  const RELEASE_RECORD r = release();
  EXPECT_EQ(DB_instance_release_table_create(inst_, &r, st_.get()), 0);
  EXPECT_NE(odbc_.transactions().find("commit"), std::string::npos);
}

// The drop matters because a table left without its row would make the next run stop at name in
// use, as the following test shows, and the row would never be written. No grant is scripted,
// since the step ends in failure.
TEST_F(InformixInstallSteps, AReleaseTableWhoseRowFailsIsDroppedSoTheNextRunMakesItAgain) {
  expect(kReleaseCreate);
  expect(kReleaseInsert);
  odbc_.binds({"10", "3", "6", "Release 10.3.6", "103006", "93001"});
  odbc_.fail("23000", -391, "Cannot insert a null into column (version.description).");
  expect("DROP TABLE VYRSCRIPT:vyr.version");
  const RELEASE_RECORD r = release();
  EXPECT_EQ(DB_instance_release_table_create(inst_, &r, st_.get()), QO_DB_IO_ERROR);
  // The insert's diagnostics stay the instance's error, not the drop's.
  EXPECT_EQ(inst_->common.xerr.dbms_code, -391);
}

// DBMS code -310 is turned into QO_NAME_IN_USE rather than a general I/O error, so a caller can
// tell an earlier installation from a real failure. Neither an insert nor a drop is scripted: the
// existing table and its contents stay as they are.
TEST_F(InformixInstallSteps, AnExistingReleaseTableIsNameInUseAndGetsNoRow) {
  expect(kReleaseCreate);
  odbc_.fail("S0001", -310, "Table (vyr.version) already exists in database.");
  const RELEASE_RECORD r = release();
  EXPECT_EQ(DB_instance_release_table_create(inst_, &r, st_.get()), QO_NAME_IN_USE);
}

// The probe selects a single column, so one statement tells three states apart: success means the
// table has the layout, -217 means the table lacks the column, and -206 means there is no table.
// The grant is scripted only after the success.
TEST_F(InformixInstallSteps, TheReleaseProbeGrantsAgainOnlyWhereTheTableHasItsLayout) {
  expect("SELECT vyrsvr_rel_low FROM VYRSCRIPT:vyr.version");
  expect("GRANT SELECT ON VYRSCRIPT:vyr.version TO PUBLIC");
  EXPECT_EQ(DB_instance_release_table_exists(inst_), 0);
  expect("SELECT vyrsvr_rel_low FROM VYRSCRIPT:vyr.version");
  odbc_.fail_prepare("S0022", -217, "Column (vyrsvr_rel_low) not found in any table in the query.");
  EXPECT_EQ(DB_instance_release_table_exists(inst_), QO_COLUMN_NOEXIST);
  expect("SELECT vyrsvr_rel_low FROM VYRSCRIPT:vyr.version");
  odbc_.fail_prepare("S0002", -206, "The specified table is not in the database.");
  EXPECT_EQ(DB_instance_release_table_exists(inst_), QO_TABLE_NOEXIST);
  expect("DROP TABLE VYRSCRIPT:vyr.version");
  EXPECT_EQ(DB_instance_release_table_drop(inst_), 0);
}

// The new table is created and granted first, and only then are the existing registrations
// counted. With a count of 0 there is nothing to carry over, so no further statement is scripted
// and the step answers 0.
TEST_F(InformixInstallSteps, TheColumnRegistryOfADatabaseWithoutRegistrationsIsMadeEmpty) {
  expect("CREATE TABLE VYRSCRIPT:vyr.column_registry (database_name VARCHAR(32) NOT NULL, table_name VARCHAR(128) "
         "NOT NULL, owner VARCHAR(32) NOT NULL, column_name VARCHAR(32) NOT NULL, vyr_type INTEGER NOT NULL, "
         "column_size INTEGER, decimal_digits INTEGER, description VARCHAR(65), object_flags INTEGER NOT NULL, "
         "object_id INTEGER, PRIMARY KEY (database_name, table_name, owner, column_name) CONSTRAINT "
         "colregistry_pk) ");
  expect("GRANT SELECT ON VYRSCRIPT:vyr.column_registry TO PUBLIC");
  expect("SELECT COUNT(*) FROM VYRSCRIPT:vyr.table_registry");
  odbc_.column("count", SQL_INTEGER, 10, 0, false);
  odbc_.row({"0"});
  EXPECT_EQ(DB_instance_column_registry_table_create(inst_, st_.get()), 0);
}

// The existence probe passes first, then the migration counts rows with the retired name. The
// count is 0, so no DELETE is scripted and the migration ends with 0.
TEST_F(InformixInstallSteps, ACurrentServerConfigTableIsNotMigrated) {
  expect("SELECT prop_name FROM VYRSCRIPT:vyr.server_config");
  EXPECT_EQ(DB_instance_svr_config_table_exists(inst_), 0);
  expect(kRetiredCount);
  odbc_.binds({"SESSIONLOGPOOLSIZE"});
  odbc_.row({"0"});
  auto failed = std::make_unique<SERVER_CONFIG_PROPERTY>();
  EXPECT_EQ(DB_svr_config_table_migrate(inst_, failed.get()), 0);
}

// Here the count of 1 leads on to the DELETE, which binds the same name again. The test asks only
// for a nonzero answer and does not fix which code the refused permission becomes.
TEST_F(InformixInstallSteps, AFailedRemovalOfTheRetiredPropertyEndsTheMigrationWithItsCode) {
  expect(kRetiredCount);
  odbc_.binds({"SESSIONLOGPOOLSIZE"});
  odbc_.row({"1"});
  expect("DELETE FROM VYRSCRIPT:vyr.server_config WHERE prop_name = ?");
  odbc_.binds({"SESSIONLOGPOOLSIZE"});
  odbc_.fail("42000", -273, "No UPDATE permission for server_config.");
  auto failed = std::make_unique<SERVER_CONFIG_PROPERTY>();
  EXPECT_NE(DB_svr_config_table_migrate(inst_, failed.get()), 0);
}

// The probe tells a missing table from a present one, but the create call answers 0 in either
// case. Success from it is therefore no proof that the table exists; only the probe shows that.
TEST_F(InformixInstallSteps, TheSpatialExtensionsGeometryColumnsAreProbedAndNeverMade) {
  expect("SELECT * FROM VYRSCRIPT:vyr.geometry_columns");
  EXPECT_EQ(DB_instance_geocol_table_exists(inst_), 0);
  expect("SELECT * FROM VYRSCRIPT:vyr.geometry_columns");
  odbc_.fail_prepare("S0002", -206, "The specified table is not in the database.");
  EXPECT_EQ(DB_instance_geocol_table_exists(inst_), QO_TABLE_NOEXIST);
  // The two probes are already in the record of statements, so the create call is judged by
  // comparing the record before and after it, not by expecting it to be empty.
  const std::string before = odbc_.seen_statements();
  EXPECT_EQ(DB_instance_geocol_table_create(inst_, st_.get()), 0);
  EXPECT_EQ(odbc_.seen_statements(), before);
}

// The upgrade's shared-state hand-over: nothing to convert at this release; an older
// release is refused rather than left half converted.
TEST_F(InformixInstallSteps, TheSharedStateHandOverConvertsNothingAtThisReleaseAndRefusesAnOlderOne) {
  RELEASE_RECORD old = release();
  // The build's own release number replaces the fixture's 103006, so this half keeps testing the
  // current release when that number moves on.
  old.release = VYR_RELEASE_NUMBER;
  EXPECT_EQ(SM_convert(inst_, 1, &old, log_), 0);
  old.release = 101000;
  // The same call with the lower number 101000 gives a refusal, and the log text checked next
  // names that release, so whoever runs the upgrade can see which one was turned down.
  EXPECT_EQ(SM_convert(inst_, 1, &old, log_), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_NE(log_text().find("Shared state of release 101000 cannot be converted"), std::string::npos);
  EXPECT_EQ(SM_convert(inst_, 1, nullptr, log_), QO_INVALID_POINTER);
}

// Steps whose objects Informix does not have, or makes in this release's layout: each
// answers 0 and sends nothing; a null instance is refused.
struct NothingToDo {
  const char* name;
  // One signature for every step lets the test run them from a single loop; steps that take more
  // arguments are wrapped to fit it.
  int (*step)(DB_INSTANCE*);
};
// Lambdas without a capture convert to plain function pointers, which is what allows this table to
// be constexpr. The wrappers pass null for the additional arguments, so these steps must answer
// without needing them.
constexpr NothingToDo kNothingToDo[] = {
    {"functions_exists", [](DB_INSTANCE* i) { return DB_instance_functions_exists(i); }},
    {"functions_create", [](DB_INSTANCE* i) { return DB_instance_functions_create(i, nullptr); }},
    {"sp_instances_def_insert", [](DB_INSTANCE* i) { return DB_sp_instances_def_insert(i); }},
    {"lineages_convert_iot_table", [](DB_INSTANCE* i) { return DB_instance_lineages_convert_iot_table(i, nullptr); }},
    {"states_table_upgrade", [](DB_INSTANCE* i) { return DB_instance_states_table_upgrade(i); }},
    {"raster_tables_upgrade", [](DB_INSTANCE* i) { return DB_instance_raster_tables_upgrade(i); }},
    {"rascol_constraint_upgrade", [](DB_INSTANCE* i) { return DB_instance_rascol_constraint_upgrade(i, nullptr); }},
};

// A step added to the table above is covered here without further code. The name is printed with a
// failure because the loop's line alone would not tell which step broke.
TEST_F(InformixInstallSteps, StepsWithNothingToDoAnswerZeroAndSendNothing) {
  const std::string before = odbc_.seen_statements();
  for (const NothingToDo& c : kNothingToDo) {
    EXPECT_EQ(c.step(inst_), 0) << c.name;
    // Even a step with no work checks its instance first, so a caller's missing instance shows up
    // here as it would in a step that does something.
    EXPECT_EQ(c.step(nullptr), QO_INVALID_POINTER) << c.name;
  }
  // The comparison comes after the whole loop, so a statement sent by any of the steps, with or
  // without an instance, would change the record and fail the test.
  EXPECT_EQ(odbc_.seen_statements(), before);
}

}  // namespace
