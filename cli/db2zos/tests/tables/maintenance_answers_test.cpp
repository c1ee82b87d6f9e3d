// z/OS's answers to the shared table code's maintenance: no statistics, reorganisation,
// identity change or dropped column runs; the checks and lookups stay; TRUNCATE takes
// no IMMEDIATE and leaves the caller's unit of work open; a raster column is set to
// NULL where DB2 would drop it.
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "raster_store/db2_raster_column_removal.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// Calls the table maintenance entry points as EDITOR1 and checks the return code, the statements
// sent and the commits made. Calls that answer by themselves are proved silent by comparing the
// logs before and after; for calls that reach the DBMS, the statements and their results are
// queued first. The logs keep growing within a test, so a comparison needs its own snapshot taken
// just before the call.
class Db2ZosMaintenance : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("EDITOR1", u"editor1"); }
};

TEST_F(Db2ZosMaintenance, FixedAnswersRunNoStatement) {
  DB_COLUMN_METADATA identity{}, plain{};
  // Both records are zeroed and differ in this field alone, so it decides between the two alter
  // answers: 0 when the old column has serial set and the new one doesn't, QO_UNSUPPORTED when
  // neither has it.
  identity.serial = 1;
  struct Case {
    const char* name;
    // A plain function pointer, which only lambdas without captures convert to; that is why the
    // two column records are passed as arguments to every case, needed or not.
    int (*call)(DB_INSTANCE*, const DB_COLUMN_METADATA&, const DB_COLUMN_METADATA&);
    int rc;
  } cases[] = {
      {"statistics of the table itself",
       [](DB_INSTANCE* i, const auto&, const auto&) { return DB_table_update_dbms_stats(i, u"GIS.ROADS", nullptr, nullptr, 0x20); },
       0},
      {"statistics of an unregistered table's adds table",
       [](DB_INSTANCE* i, const auto&, const auto&) { return DB_table_update_dbms_stats(i, u"GIS.ROADS", nullptr, nullptr, 0x2); },
       QO_TABLE_NOT_VERSIONED},
      {"statistics of its deletes table",
       [](DB_INSTANCE* i, const auto&, const auto&) { return DB_table_update_dbms_stats(i, u"ROADS", nullptr, nullptr, 0x4); },
       QO_TABLE_NOT_VERSIONED},
      {"the table's indexes rebuilt",
       [](DB_INSTANCE* i, const auto&, const auto&) { return DB_table_rebuild_index(i, u"GIS.ROADS", 0x10, nullptr); }, 0},
      {"a column dropped",
       [](DB_INSTANCE* i, const auto&, const auto&) { return DB_table_drop_column(i, u"GIS.ROADS", u"NOTES"); },
       QO_OPERATION_NOT_AVAILABLE},
      {"an identity dropped",
       [](DB_INSTANCE* i, const auto& id, const auto& p) { return DB_table_alter_column_with_metadata(i, u"GIS.ROADS", &id, &p); },
       0},
      {"a plain column altered",
       [](DB_INSTANCE* i, const auto&, const auto& p) { return DB_table_alter_column_with_metadata(i, u"GIS.ROADS", &p, &p); },
       QO_UNSUPPORTED},
      {"a column altered without its records",
       [](DB_INSTANCE* i, const auto&, const auto& p) { return DB_table_alter_column_with_metadata(i, u"GIS.ROADS", nullptr, &p); },
       QO_INVALID_POINTER},
      {"an autoincrement switched off",
       [](DB_INSTANCE* i, const auto&, const auto&) { return DB_table_set_autoincrement(i, u"GIS.ROADS", u"OBJECTID", 0); },
       0},
  };
  // A 0 here tells the caller to carry on although nothing was done, while the other codes report
  // a request that can't be met or was called wrongly. Both kinds must leave the two logs as they
  // were.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = scripted_db2().statements(), ends = scripted_db2().transactions();
    EXPECT_EQ(c.call(inst_, identity, plain), c.rc);
    EXPECT_EQ(scripted_db2().statements(), before);
    EXPECT_EQ(scripted_db2().transactions(), ends);
  }
}

TEST_F(Db2ZosMaintenance, AnAutoincrementSwitchedOnOnlyReadsTheLargestValue) {
  struct Case {
    const char* name;
    bool missing;
    int rc;
  } cases[] = {{"an existing table", false, 0}, {"a missing table", true, QO_TABLE_NOEXIST}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The largest value is still read, and that read is what tells a missing table from an
    // existing one: DB2's -204 comes back as QO_TABLE_NOEXIST.
    scripted_db2().expect(" SELECT MAX(OBJECTID) FROM GIS.ROADS ");
    if (c.missing) {
      scripted_db2().fail("42S02", -204, "SQL0204N  \"GIS.ROADS\" is an undefined name.");
    } else {
      // The column is nullable because MAX over a table without rows is NULL.
      scripted_db2().column("1", SQL_BIGINT, 19, 0, true);
      scripted_db2().row({"41"});
    }
    EXPECT_EQ(DB_table_set_autoincrement(inst_, u"GIS.ROADS", u"OBJECTID", 1), c.rc);
  }
  // Neither the 41 read in the first case nor the failure in the second leads to a statement that
  // restarts an identity.
  EXPECT_EQ(scripted_db2().statements().find("RESTART"), std::string::npos);
}

TEST_F(Db2ZosMaintenance, TruncateTakesNoImmediateAndLeavesTheUnitOfWorkOpen) {
  struct Case {
    const char* name;
    const char* state;  // the DBMS's answer, or none
    int native;
    int rc;
  } cases[] = {{"rows removed", nullptr, 0, 0}, {"an empty table", "02000", 100, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same log before and after means the call ended no unit of work; a commit here would also
    // make permanent whatever the caller had changed earlier on this connection.
    const std::string ends = scripted_db2().transactions();
    scripted_db2().expect("TRUNCATE TABLE GIS.ROADS");
    scripted_db2().on_connection(primary_);
    // DB2 answers an empty table with SQLSTATE 02000 and code 100, a warning that there was no
    // row. It counts as success, so both cases return 0.
    if (c.state) scripted_db2().no_data();
    EXPECT_EQ(DB_table_truncate(inst_, u"GIS.ROADS"), c.rc);
    EXPECT_EQ(scripted_db2().transactions(), ends);
  }
  // A name that would carry another statement is refused with nothing sent.
  const std::string before = scripted_db2().statements();
  EXPECT_EQ(DB_table_truncate(inst_, u"T; DELETE FROM X"), QO_INVALID_NAME);
  EXPECT_EQ(scripted_db2().statements(), before);
}

TEST_F(Db2ZosMaintenance, ARasterColumnIsSetToNullInTheTableAndItsAddsTable) {
  // The business table comes first and the adds table second, both on the primary connection, so
  // that one commit can cover the two updates.
  scripted_db2().expect("UPDATE GIS.ROADS SET RASTER = NULL");
  scripted_db2().on_connection(primary_);
  scripted_db2().expect("UPDATE GIS.A12 SET RASTER = NULL");
  scripted_db2().on_connection(primary_);
  // An adds table without rows is an ordinary state: its no-data answer must neither fail the call
  // nor keep it from committing.
  scripted_db2().no_data();
  const std::string ends = scripted_db2().transactions();
  EXPECT_EQ(vyr::db2::db_rastercolumn_remove_column(inst_, u"GIS.ROADS", u"GIS.A12", u"RASTER"), 0);
  // Exactly one commit is added, after both updates, so the column isn't left cleared in one table
  // and filled in the other.
  EXPECT_EQ(scripted_db2().transactions(), ends + "commit " + std::to_string(primary_) + ";");
  EXPECT_EQ(scripted_db2().statements().find("DROP COLUMN"), std::string::npos);

  // A single-versioned table's: the business table only; a missing one is -37.
  scripted_db2().expect("UPDATE GIS.ROADS SET RASTER = NULL");
  scripted_db2().fail("42S02", -204, "SQL0204N  \"GIS.ROADS\" is an undefined name.");
  // The empty adds name means there is no second table to update, so a single UPDATE is queued;
  // its -204 is returned as QO_TABLE_NOEXIST.
  EXPECT_EQ(vyr::db2::db_rastercolumn_remove_column(inst_, u"GIS.ROADS", u"", u"RASTER"), QO_TABLE_NOEXIST);
}

}  // namespace
