// A raster column's objects: its four tables with the keyword's storage (and " ORGANIZE BY
// ROW " on DB2 10.5), their drops ignoring what is gone, the triggers as DB2 takes them,
// the column added to a business table that holds no raster ids yet, and privileges on
// the business table and the four tables together.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "raster_store/raster_column_script.h"
#include "statement/db2_grantees.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_column_record.h"
#include "vyr/reginfo.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kKeywordRead =
    "SELECT keyword, parameter_name, config_string FROM GISDB.VYR.DBTUNE WHERE keyword = ? OR keyword = ? ORDER BY "
    "parameter_name";
constexpr const char* kGrantees =
    "SELECT DISTINCT auth.grantee, auth.ALTERAUTH || auth.DELETEAUTH || auth.INDEXAUTH || auth.INSERTAUTH || "
    "auth.SELECTAUTH || auth.REFAUTH || auth.UPDATEAUTH || auth.CONTROLAUTH, auth.granteetype FROM syscat.tabauth "
    "auth WHERE auth.tabschema = ? AND auth.tabname = ? AND auth.grantee != ? ORDER BY auth.grantee, "
    "auth.granteetype";

class Db2RasterTables : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("GIS", u"gis");
    before_ = vyr::db2::db_group_lookup_set(db2test::no_raster_groups);
    inst_->common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 7; };
    column_.rastercolumn_id = 4;
    vyr::core::wcopy(column_.database_name, 32, u"GISDB");
    vyr::core::wcopy(column_.owner, 32, u"GIS");
    vyr::core::wcopy(column_.table_name, 160, u"IMAGES");
    vyr::core::wcopy(column_.column_name, 32, u"RASTER");
    vyr::core::wcopy(column_.config_keyword, 32, u"RASTERS");
  }
  void TearDown() override {
    vyr::db2::db_group_lookup_set(before_);
    Db2OpenTest::TearDown();
  }
  static vyr::odbc::ScriptedOdbc& o() { return scripted_db2(); }
  void expect_keyword(const char* keyword, const std::vector<std::pair<const char*, const char*>>& rows) {
    o().expect(kKeywordRead);
    o().binds({keyword, "DEFAULTS"});
    o().column("KEYWORD", SQL_VARCHAR, 32, 0, false);
    o().column("PARAMETER_NAME", SQL_VARCHAR, 32, 0, false);
    o().column("CONFIG_STRING", SQL_VARCHAR, 2048, 0, true);
    for (const auto& [name, value] : rows) o().row({keyword, name, value});
  }
  // The business table's grants read for a copy: none beyond its owner's.
  void expect_no_grantees() {
    o().expect(kGrantees);
    o().binds({"GIS", "IMAGES", "GIS"});
    o().column("GRANTEE", SQL_VARCHAR, 128, 0, false);
    o().column("2", SQL_VARCHAR, 8, 0, false);
    o().column("GRANTEETYPE", SQL_CHAR, 1, 0, false);
  }
  void expect_ddl(const std::string& sql) {
    o().expect(sql.c_str());
    o().on_connection(primary_);
  }
  void expect_triggers() {
    expect_ddl("CREATE TRIGGER RL_upd_4a AFTER UPDATE OF RASTER ON IMAGES REFERENCING OLD AS pre NEW AS post FOR EACH "
               "ROW MODE DB2SQL WHEN ( post.RASTER IS NOT NULL AND pre.RASTER is NULL AND (SELECT RASTER_ID FROM "
               "GIS.VYR_RAS_4 WHERE RASTER_ID = post.RASTER) IS NULL OR post.RASTER IS NOT NULL AND pre.RASTER IS NOT "
               "NULL AND post.RASTER != pre.RASTER)   SIGNAL SQLSTATE 'QO746' ('Invalid raster ID')");
    expect_ddl("CREATE TRIGGER RL_upd_4b AFTER UPDATE OF RASTER ON IMAGES REFERENCING OLD AS pre NEW AS post FOR EACH "
               "ROW MODE DB2SQL WHEN ( post.RASTER IS NULL AND pre.RASTER IS NOT NULL )  UPDATE GIS.VYR_RAS_4 SET "
               "RASTER_FLAGS = RASTER_ID  WHERE RASTER_ID = pre.RASTER");
    expect_ddl("CREATE TRIGGER RL_ins_4 AFTER INSERT ON IMAGES REFERENCING NEW AS post FOR EACH ROW MODE DB2SQL WHEN ( "
               "post.RASTER IS NOT NULL AND (SELECT RASTER_ID FROM GIS.VYR_RAS_4 WHERE RASTER_ID = post.RASTER) IS "
               "NULL )  SIGNAL SQLSTATE 'QO746' ('Invalid raster ID')");
    expect_ddl("CREATE TRIGGER RL_del_4 AFTER DELETE ON IMAGES REFERENCING OLD AS pre FOR EACH ROW MODE DB2SQL UPDATE "
               "GIS.VYR_RAS_4 SET RASTER_FLAGS = RASTER_ID WHERE RASTER_ID = pre.RASTER");
  }
  QO_RASTERCOLUMN column_{};
  vyr::db2::Db2GroupLookup before_ = nullptr;
};

TEST_F(Db2RasterTables, TheFourTablesTakeTheKeywordsStorageAndTheReleasesRowOrganisation) {
  struct Case {
    int32_t major, minor;
    const char* org;
    const char* blob_option;  // BLK_BLOB_OPTION; null: the keyword sets it empty
  };
  const Case cases[] = {{10, 1, "", "LOGGED NOT COMPACT"}, {10, 5, " ORGANIZE BY ROW ", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minor);
    inst_->dbms_major = c.major;
    inst_->dbms_minor = c.minor;
    vyr::core::wcopy(column_.config_keyword, 32, c.minor == 1 ? u"RASTERS" : u"RASTERS2");
    const char* keyword = c.minor == 1 ? "RASTERS" : "RASTERS2";
    expect_keyword(keyword, {{"BLK_BLOB_OPTION", c.blob_option ? c.blob_option : ""},
                             {"RAS_STORAGE", "IN RASTERSPACE"},
                             {"BLK_INDEX_COMPOSITE", "INDEX IN BLKINDEX"}});
    const std::string org = c.org;
    expect_ddl("CREATE TABLE GIS.VYR_RAS_4 (raster_id INTEGER NOT NULL, raster_flags INTEGER, description "
               "VARCHAR(65), CONSTRAINT VYR_RAS_4_uk UNIQUE (raster_id))" +
               org + " IN RASTERSPACE");
    expect_no_grantees();
    expect_ddl("CREATE TABLE GIS.VYR_BND_4 (rasterband_id INTEGER NOT NULL, sequence_nbr INTEGER NOT NULL, raster_id "
               "INTEGER NOT NULL, name VARCHAR(65), band_flags INTEGER NOT NULL, band_width INTEGER NOT NULL, "
               "band_height INTEGER NOT NULL, band_types INTEGER NOT NULL, block_width INTEGER NOT NULL, block_height "
               "INTEGER NOT NULL, block_origin_x DOUBLE PRECISION NOT NULL, block_origin_y DOUBLE PRECISION NOT NULL, "
               "eminx DOUBLE PRECISION NOT NULL, eminy DOUBLE PRECISION NOT NULL, emaxx DOUBLE PRECISION NOT NULL, "
               "emaxy DOUBLE PRECISION NOT NULL, cdate INTEGER NOT NULL, mdate INTEGER NOT NULL, CONSTRAINT "
               "VYR_BND_4_uk1 UNIQUE (rasterband_id), CONSTRAINT VYR_BND_4_uk2 UNIQUE (raster_id, sequence_nbr))" +
               org);
    expect_no_grantees();
    expect_ddl("CREATE TABLE GIS.VYR_AUX_4 (rasterband_id INTEGER NOT NULL, type INTEGER NOT NULL, object BLOB(1M) "
               "NOT NULL, CONSTRAINT VYR_AUX_4_uk UNIQUE (rasterband_id, type))" +
               org);
    expect_no_grantees();
    // Without a blob option the column list ends in a blank before its parenthesis.
    expect_ddl(std::string("CREATE TABLE GIS.VYR_BLK_4 (rasterband_id INTEGER NOT NULL, rrd_factor INTEGER NOT NULL, "
                           "row_nbr INTEGER NOT NULL, col_nbr INTEGER NOT NULL, block_data BLOB(1M) NOT NULL ") +
               (c.blob_option ? c.blob_option : "") + ") " + org + " INDEX IN BLKINDEX");
    expect_no_grantees();
    expect_ddl("CREATE UNIQUE INDEX VYR_BLK_4_UK ON GIS.VYR_BLK_4 (rasterband_id, rrd_factor, row_nbr, col_nbr) ");
    ASSERT_EQ(DB_rastercolumn_create_tables(inst_, &column_), 0);
  }

  // A clause that could end the statement is refused before any table is made.
  vyr::core::wcopy(column_.config_keyword, 32, u"BROKEN");
  expect_keyword("BROKEN", {{"RAS_STORAGE", "IN X; DROP TABLE GIS.IMAGES"}});
  EXPECT_EQ(DB_rastercolumn_create_tables(inst_, &column_), QO_INVALID_PARAM_VALUE);
}

TEST_F(Db2RasterTables, DropsIgnoreWhatIsGoneAndTheViewsReadTheBaseColumnsTables) {
  for (const char* kind : {"TABLE", "VIEW"}) {
    SCOPED_TRACE(kind);
    for (const char* t : {"RAS", "BND", "BLK", "AUX"}) {
      expect_ddl(std::string("DROP ") + kind + " GIS.VYR_" + t + "_4");
      if (std::string(t) == "BLK") o().fail("42S02", -204, "SQL0204N  \"GIS.VYR_BLK_4\" is an undefined name.");
    }
    EXPECT_EQ(std::string(kind) == "TABLE" ? DB_rastercolumn_drop_tables(inst_, &column_)
                                           : DB_rastercolumn_drop_views(inst_, &column_),
              0);
    EXPECT_EQ(inst_->common.xerr.code, 0);
  }
  // Another failure ends the drops.
  expect_ddl("DROP TABLE GIS.VYR_RAS_4");
  o().fail("57011", -904, "SQL0904N  Unsuccessful execution caused by an unavailable resource.");
  EXPECT_EQ(DB_rastercolumn_drop_tables(inst_, &column_), QO_DB_IO_ERROR);

  column_.base_rastercolumn_id = 2;
  for (const char* t : {"RAS", "BND", "AUX", "BLK"}) {
    expect_ddl(std::string("CREATE VIEW GIS.VYR_") + t + "_4 AS SELECT * FROM GIS.VYR_" + t + "_2");
    expect_no_grantees();
  }
  EXPECT_EQ(DB_rastercolumn_create_views(inst_, &column_), 0);
}

TEST_F(Db2RasterTables, TheTriggersRefuseUnknownRasterIdsAndMarkTheRastersARowLetsGo) {
  expect_triggers();
  ASSERT_EQ(DB_rastercolumn_create_user_trigger(inst_, &column_), 0);

  // Triggers never made are dropped all the same; another failure ends the drops.
  for (const char* name : {"RL_ins_4", "RL_del_4", "RL_upd_4a", "RL_upd_4b"}) {
    expect_ddl(std::string("DROP TRIGGER ") + name);
    o().fail("42704", -204, "SQL0204N  is an undefined name.");
  }
  EXPECT_EQ(DB_rastercolumn_drop_user_trigger(inst_, 4), 0);
  expect_ddl("DROP TRIGGER RL_ins_4");
  o().fail("42501", -551, "SQL0551N  does not have the required authorization.");
  EXPECT_NE(DB_rastercolumn_drop_user_trigger(inst_, 4), 0);
}

TEST_F(Db2RasterTables, TheColumnIsAddedOnlyWhereNoRowHoldsARasterId) {
  DB_REGINFO reg{};
  reg.registration_id = 12;
  expect_keyword("RASTERS", {});
  // A table that holds raster ids in the column already: -193 and nothing changed.
  o().expect("SELECT COUNT(*) FROM GIS.IMAGES t WHERE t.RASTER IS NOT NULL");
  o().column("1", SQL_INTEGER, 10, 0, false);
  o().row({"3"});
  EXPECT_EQ(DB_rastercolumn_alter_user_table(inst_, &column_, &reg), QO_ROWID_IS_RASTER_COLUMN);

  // The column not there yet: added, registered (a refusal is no failure), indexed, its triggers made.
  expect_keyword("RASTERS", {});
  o().expect("SELECT COUNT(*) FROM GIS.IMAGES t WHERE t.RASTER IS NOT NULL");
  o().fail_prepare("42S22", -206, "SQL0206N  \"T.RASTER\" is not valid in the context where it is used.");
  expect_ddl("ALTER TABLE GIS.IMAGES ADD RASTER INTEGER DEFAULT NULL");
  o().expect("SELECT srs_name FROM GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS WHERE srs_id = ?");
  o().binds({"0"});
  o().column("1", SQL_VARCHAR, 128, 0, true);
  expect_ddl("CREATE INDEX VYR_RIX_4 ON GIS.IMAGES (RASTER)");
  expect_triggers();
  EXPECT_EQ(DB_rastercolumn_alter_user_table(inst_, &column_, &reg), 0);
  EXPECT_EQ(inst_->common.xerr.code, 0);

  // A multiversioned table whose column is there already and empty, in both tables: the
  // ALTERs' "42S21" is no failure, and the adds table gets its index.
  reg.object_flags = 0x8;
  expect_keyword("RASTERS", {});
  o().expect("SELECT COUNT(*) FROM (SELECT a.RASTER FROM GISDB.GIS.A12 a WHERE a.RASTER IS NOT NULL UNION SELECT "
             "b.RASTER FROM GIS.IMAGES b WHERE b.RASTER IS NOT NULL)");
  o().column("1", SQL_INTEGER, 10, 0, false);
  o().row({"0"});
  expect_ddl("ALTER TABLE GIS.IMAGES ADD RASTER INTEGER DEFAULT NULL");
  o().fail("42S21", -612, "SQL0612N  \"RASTER\" is a duplicate name.");
  o().expect("SELECT srs_name FROM GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS WHERE srs_id = ?");
  o().binds({"0"});
  o().column("1", SQL_VARCHAR, 128, 0, true);
  expect_ddl("CREATE INDEX VYR_RIX_4 ON GIS.IMAGES (RASTER)");
  expect_triggers();
  expect_ddl("ALTER TABLE GISDB.GIS.A12 ADD RASTER INTEGER DEFAULT NULL");
  o().fail("42S21", -612, "SQL0612N  \"RASTER\" is a duplicate name.");
  expect_ddl("CREATE INDEX VYR_RIX_4_a ON GISDB.GIS.A12 (RASTER)");
  EXPECT_EQ(DB_rastercolumn_alter_user_table(inst_, &column_, &reg), 0);
  EXPECT_EQ(inst_->common.xerr.code, 0);
}

TEST_F(Db2RasterTables, AGrantedUpdateGivesTheSideTablesInsertAndDeleteToo) {
  // The column's row, read by id once and cached for the revoke.
  const std::string full = db2test::kRasterColumnSelect;
  o().expect((full.substr(0, full.find(" WHERE database_name")) + " WHERE rastercolumn_id = ?").c_str());
  o().binds({"4"});
  db2test::raster_column_columns(o());
  db2test::raster_column_row(o(), "4", "GIS", "IMAGES", "RASTER", nullptr);
  // SELECT joins UPDATE on the business table; the side tables, whose rows an update
  // rewrites, take INSERT and DELETE as well.
  expect_ddl("GRANT UPDATE, SELECT  ON GIS.IMAGES TO EDITOR1");
  for (const char* t : {"RAS", "AUX", "BND", "BLK"})
    expect_ddl(std::string("GRANT UPDATE, INSERT, DELETE, SELECT  ON GIS.VYR_") + t + "_4 TO EDITOR1");
  EXPECT_EQ(DB_rastercolumn_grant_access(inst_, 4, 4, 0, u"EDITOR1"), 0);
  EXPECT_EQ(DB_rastercolumn_revoke_access(inst_, 4, 0, u"EDITOR1"), 0) << "nothing to revoke sends nothing";
  // A revoke takes the same from every table; one the grantee does not hold is no failure.
  for (const char* t : {"IMAGES", "VYR_RAS_4", "VYR_AUX_4", "VYR_BND_4", "VYR_BLK_4"}) {
    expect_ddl(std::string("REVOKE DELETE  ON GIS.") + t + " FROM EDITOR1");
    if (std::string(t) == "VYR_AUX_4") o().fail("42504", -556, "SQL0556N  An attempt to revoke a privilege was denied.");
  }
  EXPECT_EQ(DB_rastercolumn_revoke_access(inst_, 4, 16, u"EDITOR1"), 0);
}

TEST_F(Db2RasterTables, EmptyingSetsTheColumnNullAndRemovalDropsItFromBothTables) {
  DB_REGINFO reg{};
  reg.registration_id = 12;
  reg.object_flags = 0x8;  // multiversioned: the adds table holds the column too
  // A side table that is gone is empty already.
  for (const char* t : {"RAS", "BND", "AUX", "BLK"}) {
    expect_ddl(std::string("TRUNCATE TABLE GIS.VYR_") + t + "_4 IMMEDIATE");
    if (std::string(t) == "AUX") o().fail("42S02", -204, "SQL0204N  \"GIS.VYR_AUX_4\" is an undefined name.");
  }
  expect_ddl("UPDATE GIS.IMAGES SET RASTER = NULL");
  expect_ddl("UPDATE GISDB.GIS.A12 SET RASTER = NULL");
  const std::string before = o().transactions();
  EXPECT_EQ(DB_rastercolumn_truncate_tables(inst_, &column_, &reg), 0);
  // Each truncate ends a unit of work of its own (the refused one too); one commit follows
  // both updates.
  const std::string c = "commit " + std::to_string(primary_) + ";";
  EXPECT_EQ(o().transactions(), before + c + c + c + c + c);

  // The column goes from the business table and its adds table, each reorganised.
  for (const char* table : {"GIS.IMAGES", "GISDB.GIS.A12"}) {
    const std::string t = table, schema = "GIS", name = t.substr(t.rfind('.') + 1);
    expect_ddl("ALTER TABLE " + t + " DROP COLUMN RASTER ");
    o().expect("CALL SYSPROC.ADMIN_CMD(?)");
    o().binds({"REORG TABLE \"" + schema + "\".\"" + name + "\""});
    o().expect("CALL SYSPROC.ADMIN_CMD(?)");
    o().binds({"RUNSTATS ON TABLE \"" + schema + "\".\"" + name + "\" WITH DISTRIBUTION AND DETAILED INDEXES ALL"});
  }
  EXPECT_EQ(DB_rastercolumn_set_null(inst_, &column_, &reg), 0);
  // A column that is gone already: the drop's answer.
  expect_ddl("ALTER TABLE GIS.IMAGES DROP COLUMN RASTER ");
  o().fail("42703", -205, "SQL0205N  Column, attribute, or period \"RASTER\" is not defined.");
  EXPECT_NE(DB_rastercolumn_set_null(inst_, &column_, &reg), 0);
}

}  // namespace
