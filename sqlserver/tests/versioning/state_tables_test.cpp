// STATES and VERSIONS: each table made by the storage rule, then its first row (the
// closed base state of the admin owner, the DEFAULT version) by a plain INSERT, since
// the stored procedures come after the tables in an installation; VERSIONS then gets
// its state index and both are readable by PUBLIC.
#include <cstring>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "catalog/mss_procedures.h"
#include "vyr/backend/registry.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::Scripted;

class MssStateTables : public Scripted {};

TEST_F(MssStateTables, StatesGetTheBaseState) {
  open_ready();
  odbc_.expect(vyr::core::narrow(vyr::sqlserver::db_sql_object_text(
                                     inst_, "VYR_states", {{"index_text", u"WITH FILLFACTOR = 75"}, {"table_text", u""}}))
                   .c_str());
  odbc_.expect("SELECT GETDATE() ");
  odbc_.column("now", SQL_TYPE_TIMESTAMP, 23, 3, false);
  odbc_.row({"2026-05-04 10:00:00"});
  odbc_.expect(
      "INSERT INTO gisdb.vyr.VYR_states (state_id, owner, creation_time, closing_time, parent_state_id, lineage_name) "
      "VALUES (?, ?, ?, ?, ?, ?)");
  odbc_.binds({"0", "vyr", "2026-05-04 10:00:00.0", "2026-05-04 10:00:00.0", "0", "0"});
  odbc_.expect("GRANT SELECT ON vyr.VYR_states TO PUBLIC");
  ASSERT_EQ(DB_instance_states_table_create(inst_, nullptr), 0);
  const std::vector<std::string> lines = msstest::bound_values(odbc_);
  ASSERT_EQ(lines.size(), 1u) << odbc_.params_log();
  EXPECT_EQ(lines[0].rfind("1=0;2=vyr;", 0), 0u) << lines[0];
  EXPECT_EQ(lines[0].find("<null>"), std::string::npos) << "the base state is closed: " << lines[0];
  EXPECT_NE(lines[0].find(";5=0;6=0;"), std::string::npos) << lines[0];
}

// A state already there (2627) counts as written and ends the unit of work; another
// error is returned.
TEST_F(MssStateTables, AStateRowAlreadyThereCountsAsWritten) {
  open_ready();
  DB_STATE_INFO base{};
  odbc_.expect("SELECT GETDATE() ");  // the clock is read once
  odbc_.column("now", SQL_TYPE_TIMESTAMP, 23, 3, false);
  odbc_.row({"2026-05-04 10:00:00"});
  // Both inserts within the second the first one measures the clock in: the second adds
  // the machine's seconds since.
  msstest::now_early_in_a_second();
  for (int native : {2627, 547}) {
    odbc_.expect(
        "INSERT INTO gisdb.vyr.VYR_states (state_id, owner, creation_time, closing_time, parent_state_id, "
        "lineage_name) VALUES (?, ?, ?, ?, ?, ?)");
    odbc_.binds({"0", "", "2026-05-04 10:00:00.0", "<null>", "0", "0"});
    odbc_.fail("23000", native, "The INSERT statement failed.");
    const int commits = odbc_.counts().commits;
    EXPECT_EQ(DB_states_def_insert(inst_, &base), native == 2627 ? 0 : QO_DB_IO_ERROR) << native;
    EXPECT_EQ(odbc_.counts().commits > commits, native == 2627) << native;
  }
}

// An existing table (or any failure of the CREATE) ends the create with its code, no
// row written.
TEST_F(MssStateTables, AFailedCreateWritesNoRow) {
  open_ready();
  odbc_.expect(vyr::core::narrow(vyr::sqlserver::db_sql_object_text(
                                     inst_, "VYR_states", {{"index_text", u"WITH FILLFACTOR = 75"}, {"table_text", u""}}))
                   .c_str());
  odbc_.fail("42S01", 2714, "There is already an object named 'VYR_states' in the database.");
  EXPECT_NE(DB_instance_states_table_create(inst_, nullptr), 0);
}

TEST_F(MssStateTables, VersionsGetTheDefaultVersion) {
  open_ready();
  odbc_.expect(vyr::core::narrow(vyr::sqlserver::db_sql_object_text(inst_, "VYR_versions",
                                                                     {{"index_text", u"WITH FILLFACTOR = 75"},
                                                                      {"unique_text", u""},
                                                                      {"table_text", u""}}))
                   .c_str());
  odbc_.expect("SELECT GETDATE() ");
  odbc_.column("now", SQL_TYPE_TIMESTAMP, 23, 3, false);
  odbc_.row({"2026-05-04 10:00:00"});
  odbc_.expect(
      "INSERT INTO gisdb.vyr.VYR_versions (name, owner, version_id, status, state_id, description, parent_name, "
      "parent_owner, parent_version_id, creation_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  odbc_.binds({"DEFAULT", "vyr", "1", "1", "0", "Instance default version.", "<null>", "<null>", "0", "2026-05-04 10:00:00.0"});
  odbc_.expect("CREATE index ver_state_ix on gisdb.vyr.VYR_versions (state_id)");
  odbc_.expect("GRANT SELECT ON vyr.VYR_versions TO PUBLIC");
  ASSERT_EQ(DB_instance_versions_table_create(inst_, nullptr), 0);
  const std::vector<std::string> lines = msstest::bound_values(odbc_);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("1=DEFAULT;2=vyr;3=1;4=1;5=0;6=Instance default version.;7=<null>;8=<null>;9=0;", 0), 0u)
      << lines[0];
}

// A taken name is -177; with unique names the first free suffix is taken and returned.
TEST_F(MssStateTables, ATakenVersionName) {
  open_ready();
  DB_VERSION_INFO v;
  std::memset(&v, 0, sizeof v);
  vyr::core::wcopy(v.name, DB_VERSION_NAME_LEN, u"parcels");
  vyr::core::wcopy(v.owner, DB_VERSION_OWNER_LEN, u"editor1");
  v.version_id = 7;
  v.creation_time = 1780000000;
  const char* kInsert =
      "INSERT INTO gisdb.vyr.VYR_versions (name, owner, version_id, status, state_id, description, parent_name, "
      "parent_owner, parent_version_id, creation_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
  odbc_.expect(kInsert);
  odbc_.binds({"parcels", "editor1", "7", "0", "0", "<null>", "<null>", "<null>", "0", "2026-05-28 20:26:40.0"});
  odbc_.fail("23000", 2627, "Violation of UNIQUE KEY constraint 'versions_uk'.");
  VYRWCHAR used[DB_VERSION_NAME_LEN] = {};
  EXPECT_EQ(DB_versions_def_insert(inst_, &v, 0, used, 0), QO_VERSION_EXISTS);
  for (int i = 0; i < 2; ++i) {
    odbc_.expect(kInsert);
    // the name taken, then the first name made from it
    odbc_.binds({i ? "parcels1" : "parcels", "editor1", "7", "0", "0", "<null>", "<null>", "<null>", "0",
                 "2026-05-28 20:26:40.0"});
    odbc_.fail("23000", 2627, "Violation of UNIQUE KEY constraint 'versions_uk'.");
  }
  odbc_.expect(kInsert);
  odbc_.binds({"parcels2", "editor1", "7", "0", "0", "<null>", "<null>", "<null>", "0", "2026-05-28 20:26:40.0"});
  ASSERT_EQ(DB_versions_def_insert(inst_, &v, 1, used, 0), 0);
  EXPECT_EQ(msstest::N(used), "parcels2");
  const std::vector<std::string> lines = msstest::bound_values(odbc_);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3].rfind("1=parcels2;", 0), 0u) << lines[3];
}

}  // namespace
