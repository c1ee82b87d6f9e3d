// The upgrade of an older instance's per-table objects through the set-up's shared-state
// conversion: who may run it, the generators made or brought up to date, the keys of
// tables of releases before 8.11, a rerun that changes nothing, and a stop that leaves
// the connection in its own database.
#include <string>

#include "../layer_rows_script.h"
#include "../mss_scripted.h"
#include "../raster/raster_script.h"
#include "../versioning/registry_rows.h"
#include "catalog/mss_generators.h"
#include "catalog/mss_procedures.h"
#include "shared_state/mss_sm_store.h"
#include "vyr/core/wstring.h"

namespace upgrade_test {

using msstest::Scripted;
namespace mss = vyr::sqlserver;



constexpr const char* kRegistryScan =
    "SELECT registration_id, database_name, table_name, owner, rowid_column, description, object_flags, "
    "registration_date, config_keyword, minimum_id, imv_view_name FROM gisdb.vyr.VYR_table_registry";

const std::string kLayerByName =
    "SELECT " + msstest::kLayerColumns + msstest::kLayerFrom +
    "ly.srid = sr.srid AND ly.database_name = ? AND ly.table_name = ? AND ly.owner = ?";

constexpr const char* kRoles =
    "select distinct user_name(role_principal_id) from sys.database_role_members       where "
    "is_member(user_name(role_principal_id)) = 1";

constexpr const char* kPermissions =
    "select permission_name from  fn_my_permissions(?,'OBJECT')  where permission_name in "
    "('SELECT','INSERT','DELETE','UPDATE') and  subentity_name = ''";

constexpr const char* kKeywordRead =
    "SELECT keyword, parameter_name, config_string FROM gisdb.vyr.VYR_dbtune where keyword = ? OR keyword = ? ORDER BY "
    "parameter_name";

RELEASE_RECORD old_release(int32_t number) {
  RELEASE_RECORD r{};
  r.major = number / 10000;
  r.minor = number / 1000 % 10;
  r.bugfix = number % 1000 / 100;
  r.release = number;
  return r;
}

void expect_sysadmin(vyr::odbc::ScriptedOdbc& odbc, const char* answer) {
  odbc.expect("SELECT IS_SRVROLEMEMBER('sysadmin')");
  odbc.row({answer});
}

// A registry row: id 12, gisdb.<owner>.parcels with OBJECTID row ids.
std::vector<const char*> parcels_row(const char* flags, const char* owner = "vyr", const char* database = "gisdb",
                                     const char* minimum = "1") {
  return {"12", database, "parcels", owner, "OBJECTID", nullptr, flags, "1700000000", nullptr, minimum, nullptr};
}

class MssInstanceUpgrade : public Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    inst_->permission_threshold = -1;  // the scan reads every registration
  }
  // A global run up to the scan by a sysadmin: the grant in master, the layer count
  // and, from 9.0.2 on, the generator release check (form 3: nothing to upgrade).
  void expect_global_start(int32_t old) {
    expect_sysadmin(odbc_, "1");
    odbc_.expect("use [master]");
    odbc_.expect("grant VIEW SERVER STATE to vyr");
    odbc_.expect("use [gisdb]");
    expect_layer_count();
    if (old >= 90002) expect_generator_release("3", "3");
    odbc_.expect("SELECT USER_NAME()");
    odbc_.row({"editor1"});
  }
  void expect_layer_count() {
    odbc_.expect("SELECT COUNT(*) FROM gisdb.vyr.VYR_layers");
    odbc_.row({"3"});
  }
  void expect_generator_release(const char* release, const char* form) {
    odbc_.expect("{ call gisdb.vyr.VYR_generator_release }");
    odbc_.row({release});
    odbc_.expect("{call gisdb.vyr.VYR_get_primary_oid (?,?,?) }");
    odbc_.binds({"-1", "1", "<out>"});
    odbc_.output(3, form);
  }
  // The end of a run that upgraded generators: the release procedure replaced, the
  // object-id procedure checked.
  void expect_release_procedure_replaced() {
    odbc_.expect("{ call gisdb.vyr.VYR_generator_release }");
    odbc_.row({"3"});
    odbc_.expect(
        vyr::core::narrow(mss::db_sql_object_text(inst_, "VYR_generator_release", {{"verb", u"ALTER"}})).c_str());
    odbc_.expect("GRANT EXECUTE ON vyr.VYR_generator_release TO PUBLIC");
    expect_generator_release("3", "3");
  }
  void expect_scan(const std::vector<std::vector<const char*>>& rows) {
    odbc_.expect(kRegistryScan);
    msstest::registry_columns(odbc_, true);
    for (const auto& r : rows) odbc_.row(r);
  }
  // The generator probe of registration 12 in its database and owner schema: its base,
  // or the procedure missing.
  void expect_probe(bool exists, const std::string& at = "gisdb.vyr") {
    odbc_.expect(("{call " + at + ".i12_get_ids (?,?,?,?)}").c_str());
    if (exists) {
      odbc_.output(3, "741");
      odbc_.output(4, "0");
    } else {
      odbc_.fail("42000", 2812, ("Could not find stored procedure '" + at + ".i12_get_ids'.").c_str());
    }
  }
  // Layer 4 of parcels, read by name, and the privileges of it (the roles are read
  // once a connection).
  void expect_layer(bool roles = true) {
    odbc_.expect(kLayerByName.c_str());
    odbc_.binds({"gisdb", "parcels", "vyr"});
    msstest::describe_layer_columns(odbc_);
    odbc_.row(msstest::layer_row("4", "parcels", "SHAPE", "vyr", false));
    if (roles) {
      odbc_.expect(kRoles);
      odbc_.column("role", SQL_WVARCHAR, 128, 0, true);
    }
    odbc_.expect(kPermissions);
    odbc_.binds({"VYR.PARCELS"});
    odbc_.column("permission_name", SQL_WVARCHAR, 128, 0, true);
    for (const char* p : {"SELECT", "INSERT", "DELETE", "UPDATE"}) odbc_.row({p});
  }
  // Both generator procedures of registration 12 in the given form, made in the current
  // database (the registration's) under its owner.
  void expect_procedures(const char16_t* verb, const char16_t* type, const std::u16string& owner = u"vyr",
                         const std::u16string& database = u"gisdb") {
    const std::u16string schema = u"[" + owner + u"].";
    for (bool get : {true, false})
      odbc_.expect(vyr::core::narrow(mss::db_sql_object_text(
                                         inst_, get ? "i_get_ids" : "i_return_ids",
                                         {{"verb", verb},
                                          {"procedure", schema + (get ? u"[i12_get_ids]" : u"[i12_return_ids]")},
                                          {"table", u"[" + database + u"]." + schema + u"[i12]"},
                                          {"base_type", type}}))
                       .c_str());
  }
  int upgrade(int32_t whole, int32_t old) {
    const RELEASE_RECORD record = old_release(old);
    return mss::db_shared_state_store().shared_state_convert(inst_, whole, &record, log_);
  }
  // Statements that change the database.
  static size_t changes(const std::string& statements) {
    size_t n = 0;
    for (const char* verb : {"CREATE ", "ALTER ", "INSERT ", "DROP ", "UPDATE ", "DELETE "})
      for (size_t at = statements.find(verb); at != std::string::npos; at = statements.find(verb, at + 1)) ++n;
    return n;
  }
};

// A global upgrade is an administrator's: neither a sysadmin nor, on a single-database
// instance, a db_owner member may run it; the db_owner may, without the server grant.
TEST_F(MssInstanceUpgrade, AGlobalUpgradeNeedsSysadminOrDbOwner) {
  expect_sysadmin(odbc_, "0");
  odbc_.expect("SELECT IS_MEMBER('db_owner')");
  odbc_.row({"0"});
  EXPECT_EQ(upgrade(1, 93001), QO_NO_PERMISSIONS);
  EXPECT_NE(log_text().find("User is not sa or dbo or db_owner, and attempting to upgrade entire instance.\n"),
            std::string::npos);
  EXPECT_EQ(log_text().find("Upgrade Finish."), std::string::npos);
  EXPECT_EQ(odbc_.faults(), "");
  expect_sysadmin(odbc_, "0");
  odbc_.expect("SELECT IS_MEMBER('db_owner')");
  odbc_.row({"1"});
  expect_layer_count();
  expect_generator_release("3", "3");
  expect_scan({});
  EXPECT_EQ(upgrade(1, 93001), 0);
  EXPECT_NE(log_text().find("User is not sa or dbo.  Cannot grant 'VIEW SERVER STATE' permission to user vyr\n"),
            std::string::npos);
  EXPECT_NE(log_text().find("Upgrade Finish.\n"), std::string::npos);
}

// From 9.3.0 an instance whose generators are current and whose keys are in place: the
// run reads and reports, changes nothing, and a second run is the same.
TEST_F(MssInstanceUpgrade, AnInstanceInPlaceIsLeftAsItIsAndARerunChangesNothing) {
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const size_t from = odbc_.statements().size();
    expect_global_start(93001);
    expect_scan({parcels_row("6")});
    expect_probe(true);
    odbc_.binds({"2", "0", "<out>", "<out>"});
    expect_layer(run == 0);
    expect_probe(true);
    odbc_.binds({"1", "0", "<out>", "<out>"});
    if (run == 0) {
      odbc_.expect(kKeywordRead);  // then kept by the connection
      odbc_.binds({"DEFAULTS", "DEFAULTS"});
    }
    ASSERT_EQ(upgrade(1, 93001), 0);
    EXPECT_EQ(odbc_.faults(), "");
    EXPECT_EQ(changes(odbc_.statements().substr(from)), 0u) << odbc_.statements().substr(from);
  }
  const std::string log = log_text();
  EXPECT_NE(log.find("Old Release:    9.3.0 (93001)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Upgrade Type:   instance\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Scan found vyr.parcels (12): / VYR-maintained row ids / Layer"), std::string::npos) << log;
  EXPECT_NE(log.find("Row id generator gisdb.vyr.i12_get_ids for table gisdb.vyr.parcels (12) already exists.\n"),
            std::string::npos);
  EXPECT_NE(log.find("Fid generator gisdb.vyr.i12_get_ids for layer vyr,parcels (4) already exists.\n"),
            std::string::npos);
}


// A generator that is missing is made after the highest id in use, never below the
// registration's minimum id; a schema upgrade leaves other owners' tables alone.
TEST_F(MssInstanceUpgrade, MissingGeneratorsAreMadeAndOtherOwnersTablesLeftInASchemaRun) {
  expect_layer_count();
  expect_generator_release("3", "3");
  expect_scan({parcels_row("2", "editor1", "gisdb", "1000")});
  // the generator is the registration's own, beside its table
  expect_probe(false, "gisdb.editor1");
  odbc_.binds({"2", "0", "<out>", "<out>"});
  odbc_.expect("SELECT MAX(OBJECTID) FROM gisdb.editor1.parcels");
  odbc_.column("c", SQL_BIGINT, 19, 0, true);
  odbc_.row({"10"});
  odbc_.expect(
      "CREATE TABLE [gisdb].[editor1].[i12] ( id_type INTEGER NOT NULL, base_id INTEGER NOT NULL, num_ids INTEGER NOT "
      "NULL, last_id INTEGER, CONSTRAINT i12_pk PRIMARY KEY (id_type, num_ids, base_id))");
  expect_procedures(u"CREATE", u"INTEGER", u"editor1");
  odbc_.expect("INSERT INTO gisdb.editor1.i12 (id_type, base_id, num_ids, last_id) VALUES       (2, 1000, -1, 1000)");
  msstest::expect_generator_grants(odbc_, inst_, "editor1", 12, {{"clerk", "INSERT", "0"}}, {"clerk"}, "parcels");
  ASSERT_EQ(upgrade(0, 93001), 0);
  EXPECT_EQ(odbc_.faults(), "");
  EXPECT_NE(log_text().find("Upgrade Type:   schema"), std::string::npos);
  EXPECT_NE(log_text().find("Row id generator successfully created for table gisdb.editor1.parcels (12) with a "
                            "starting id of 1000.\n"),
            std::string::npos)
      << log_text();
  // another owner's table: reported, not touched
  const size_t from = odbc_.statements().size();
  expect_layer_count();
  expect_generator_release("3", "3");
  expect_scan({parcels_row("6", "vyr")});
  ASSERT_EQ(upgrade(0, 93001), 0);
  EXPECT_EQ(odbc_.faults(), "");
  EXPECT_EQ(changes(odbc_.statements().substr(from)), 0u);
  EXPECT_NE(log_text().find("Not upgrading gisdb.vyr.parcels (12), not owner and not performing global upgrade.\n"),
            std::string::npos);
}

// Below 9.0.2 the generator procedures are of an older form: each registration's are
// altered to the BIGINT form once (the layer's ids share them), then the release
// procedure is replaced and the object-id procedure checked.
TEST_F(MssInstanceUpgrade, OlderGeneratorFormsAreUpgradedOnce) {
  expect_global_start(90001);
  expect_scan({parcels_row("6")});
  expect_probe(true);
  odbc_.binds({"2", "0", "<out>", "<out>"});
  expect_procedures(u"ALTER", u"BIGINT");
  expect_layer();
  expect_probe(true);
  odbc_.binds({"1", "0", "<out>", "<out>"});
  odbc_.expect(kKeywordRead);
  odbc_.binds({"DEFAULTS", "DEFAULTS"});
  expect_release_procedure_replaced();
  ASSERT_EQ(upgrade(1, 90001), 0);
  EXPECT_EQ(odbc_.faults(), "");
  const std::string log = log_text();
  EXPECT_NE(log.find("Row id generator gisdb.vyr.i12_get_ids for table gisdb.vyr.parcels (12) has been upgraded.\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Fid generator gisdb.vyr.i12_get_ids for layer vyr,parcels (4) already exists.\n"),
            std::string::npos);
  EXPECT_NE(log.find("Upgrade Finish."), std::string::npos);
}

// A failure that stops the run closes the scan and leaves the connection in the database
// it was in, the failure kept; no finish line.
TEST_F(MssInstanceUpgrade, AStopGoesBackToTheFirstDatabase) {
  expect_global_start(93001);
  expect_scan({parcels_row("2", "vyr", "otherdb")});
  odbc_.expect("use [otherdb]");
  expect_probe(false, "otherdb.vyr");
  odbc_.binds({"2", "0", "<out>", "<out>"});
  odbc_.expect("SELECT MAX(OBJECTID) FROM otherdb.vyr.parcels");
  odbc_.fail("42000", 8645, "A timeout occurred while waiting for memory resources.");
  odbc_.expect("use [gisdb]");
  EXPECT_EQ(upgrade(1, 93001), QO_DB_IO_ERROR);
  EXPECT_EQ(odbc_.faults(), "");
  EXPECT_EQ(std::string(vyr::core::narrow(inst_->current_database)), "gisdb");
  EXPECT_EQ(inst_->common.xerr.dbms_code, 8645) << "the failure survives the switch back";
  EXPECT_NE(log_text().find("Error -51 in determining max row id (OBJECTID) for table otherdb.vyr.parcels (12)"),
            std::string::npos)
      << log_text();
  EXPECT_EQ(log_text().find("Upgrade Finish."), std::string::npos);
}

// Below 8.1.1 a layer's tables get their primary keys: one that is there already (1779)
// counts as made; a refused one leaves a unique index in its place and stops the run
// with the refusal.
TEST_F(MssInstanceUpgrade, OldLayerKeys) {
  expect_global_start(81000);
  expect_scan({parcels_row("4")});
  expect_layer();
  expect_probe(true);
  odbc_.binds({"1", "0", "<out>", "<out>"});
  expect_procedures(u"ALTER", u"BIGINT");
  odbc_.expect(kKeywordRead);
  odbc_.binds({"DEFAULTS", "DEFAULTS"});
  odbc_.expect("SELECT SCHEMA_NAME()");
  odbc_.row({"vyr"});
  odbc_.expect("DROP INDEX [f4_uk1] ON [VYR].[F4]");
  odbc_.fail("42S12", 3701, "Cannot drop the index 'gisdb.vyr.f4.f4_uk1', because it does not exist.");
  odbc_.expect("ALTER TABLE gisdb.vyr.f4 ADD CONSTRAINT f4_pk PRIMARY KEY CLUSTERED (fid) WITH FILLFACTOR = 75");
  odbc_.fail("42000", 1779, "Table 'f4' already has a primary key defined on it.");
  odbc_.expect("DROP INDEX [s4_ix1] ON [VYR].[S4]");
  const char* kSpatialKey =
      "ALTER TABLE gisdb.vyr.s4 ADD CONSTRAINT s4_pk PRIMARY KEY CLUSTERED (gx, gy, eminx, eminy, emaxx, emaxy, "
      "sp_fid) WITH FILLFACTOR = 75";
  odbc_.expect(kSpatialKey);
  odbc_.fail("23000", 1505, "The CREATE UNIQUE INDEX statement terminated because a duplicate key was found.");
  odbc_.expect(
      "CREATE UNIQUE CLUSTERED INDEX s4_ix1 ON gisdb.vyr.s4 (gx, gy, eminx, eminy, emaxx, emaxy, sp_fid) WITH "
      "FILLFACTOR = 75");
  EXPECT_EQ(upgrade(1, 81000), QO_DB_IO_ERROR);
  EXPECT_EQ(odbc_.faults(), "");
  EXPECT_EQ(inst_->common.xerr.dbms_code, 1505) << "the refused key's error, not the index's answer";
  EXPECT_EQ(log_text().find("Upgrade Finish."), std::string::npos);
}

// Below 9.4.2 the multiversioned view of an archiving table is dropped to be made again;
// a drop that is refused is logged and the run goes on without making it again.
TEST_F(MssInstanceUpgrade, AnArchivingTablesViewThatCannotBeDroppedIsReported) {
  expect_global_start(93001);
  std::vector<const char*> row = parcels_row("262144");
  row[10] = "v;DROP TABLE x";
  expect_scan({row});
  ASSERT_EQ(upgrade(1, 93001), 0);
  EXPECT_EQ(odbc_.faults(), "");
  const std::string log = log_text();
  EXPECT_NE(log.find("Table vyr.parcels (12) has multiversioned view vyr.v;DROP TABLE x\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Error -322 in deleting MV-view vyr.v;DROP TABLE x\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("recreat"), std::string::npos) << log;
  EXPECT_NE(log.find("Upgrade Finish."), std::string::npos);
}

// Below 8.1.1 a multiversioned table's adds and deletes tables get their keys: the old
// ones dropped, the adds key on the row id and state, the deletes key on its three
// columns; a deletes key that is there already counts as made.
TEST_F(MssInstanceUpgrade, OldVersioningKeys) {
  expect_global_start(81000);
  expect_scan({parcels_row("8")});
  odbc_.expect("ALTER TABLE gisdb.vyr.a12 DROP CONSTRAINT a12_pk");
  odbc_.fail("42000", 3728, "'a12_pk' is not a constraint.");
  odbc_.expect("SELECT SCHEMA_NAME()");
  odbc_.row({"vyr"});
  odbc_.expect("DROP INDEX [a12_rowid_ix1] ON [VYR].[A12]");
  odbc_.expect("ALTER TABLE gisdb.vyr.a12 DROP CONSTRAINT a12_rowid_ix1");
  odbc_.fail("42000", 3728, "'a12_rowid_ix1' is not a constraint.");
  odbc_.expect("ALTER TABLE gisdb.vyr.a12 ADD CONSTRAINT a12_rowid_ix1 PRIMARY KEY NONCLUSTERED (OBJECTID, VYR_STATE_ID)");
  odbc_.expect("DROP INDEX [d12_idx1] ON [VYR].[D12]");
  odbc_.fail("42S12", 3701, "Cannot drop the index 'd12.d12_idx1', because it does not exist.");
  odbc_.expect(
      "ALTER TABLE gisdb.vyr.d12 ADD CONSTRAINT d12_pk PRIMARY KEY NONCLUSTERED (VYR_STATE_ID, VYR_DELETES_ROW_ID, "
      "DELETED_AT)");
  odbc_.fail("42000", 1779, "Table 'd12' already has a primary key defined on it.");
  expect_release_procedure_replaced();
  ASSERT_EQ(upgrade(1, 81000), 0);
  EXPECT_EQ(odbc_.faults(), "");
}

// Below 8.1.1 a raster column's four tables get their keys: the old unique constraints
// dropped (one that is not there, or a table that is not, is fine), each key added by
// its DBTUNE clustering, one that is there counting as made.
TEST_F(MssInstanceUpgrade, OldRasterKeys) {
  expect_global_start(81000);
  expect_scan({parcels_row("64")});
  rastertest::expect_rastercolumn_rows(
      odbc_, rastertest::select_from() + " WHERE database_name = ? AND owner = ? AND table_name = ?",
      {rastertest::rastercolumn_row("7", "vyr")});
  odbc_.binds({"GISDB", "VYR", "PARCELS"});
  odbc_.expect(kRoles);
  odbc_.column("role", SQL_WVARCHAR, 128, 0, true);
  odbc_.expect(kPermissions);
  odbc_.binds({"VYR.PARCELS"});
  odbc_.column("permission_name", SQL_WVARCHAR, 128, 0, true);
  odbc_.row({"SELECT"});
  expect_probe(true);
  odbc_.binds({"4", "0", "<out>", "<out>"});
  expect_procedures(u"ALTER", u"BIGINT");
  odbc_.expect(kKeywordRead);
  odbc_.binds({"DEFAULTS", "DEFAULTS"});
  odbc_.expect("ALTER TABLE gisdb.vyr.VYR_ras_7 DROP CONSTRAINT VYR_ras_7_uk");
  odbc_.fail("42000", 3728, "'VYR_ras_7_uk' is not a constraint.");
  odbc_.expect(
      "ALTER TABLE gisdb.vyr.VYR_ras_7 ADD CONSTRAINT VYR_ras_7_pk PRIMARY KEY CLUSTERED (raster_id) WITH FILLFACTOR = "
      "75");
  odbc_.expect("ALTER TABLE gisdb.vyr.VYR_bnd_7 DROP CONSTRAINT VYR_bnd_7_uk1");
  odbc_.expect(
      "ALTER TABLE gisdb.vyr.VYR_bnd_7 ADD CONSTRAINT VYR_bnd_7_pk PRIMARY KEY NONCLUSTERED (rasterband_id) WITH "
      "FILLFACTOR = 75");
  odbc_.fail("42000", 1779, "Table 'VYR_bnd_7' already has a primary key defined on it.");
  odbc_.expect("ALTER TABLE gisdb.vyr.VYR_aux_7 DROP CONSTRAINT VYR_aux_7_uk");
  odbc_.fail("42S02", 208, "Invalid object name 'gisdb.vyr.VYR_aux_7'.");
  odbc_.expect(
      "ALTER TABLE gisdb.vyr.VYR_aux_7 ADD CONSTRAINT VYR_aux_7_pk PRIMARY KEY CLUSTERED (rasterband_id, type) WITH "
      "FILLFACTOR = 75");
  odbc_.expect("SELECT SCHEMA_NAME()");
  odbc_.row({"vyr"});
  odbc_.expect("DROP INDEX [VYR_blk_7_pk] ON [VYR].[VYR_BLK_7]");
  odbc_.expect(
      "ALTER TABLE gisdb.vyr.VYR_blk_7 ADD CONSTRAINT VYR_blk_7_pk PRIMARY KEY CLUSTERED (rasterband_id, rrd_factor, "
      "row_nbr, col_nbr) WITH FILLFACTOR = 75");
  expect_release_procedure_replaced();
  ASSERT_EQ(upgrade(1, 81000), 0);
  EXPECT_EQ(odbc_.faults(), "");
  EXPECT_NE(log_text().find("Raster band generator gisdb.vyr.i12_get_ids for table gisdb.vyr.parcels (12) has been "
                            "upgraded.\n"),
            std::string::npos)
      << log_text();
}

}  // namespace upgrade_test
