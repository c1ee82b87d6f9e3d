// A raster column's DBMS objects over the scripted client: the side tables per storage
// kind with their keyword clauses and re-issued grants, a create failing midway leaving
// nothing behind, the business table's column, index and trigger per kind (the GeoRaster
// trigger's arguments bound), the verification's refusals, truncation and drops with a
// busy table refused before anything goes, views, and grants widened to the side tables.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "raster_store/ora_raster_column.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registry.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/raster_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "../statement/ora_test_instance.h"
#include "ora_raster_script.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace {

using namespace vyr::ora;
using oraraster::bind;
using oraraster::outputs;
using oraraster::values;

// One read asks for the rows of the column's keyword and of DEFAULTS together, so a single
// execution supplies both a keyword's own settings and the fallbacks.
const char* kKeywordRead =
    "SELECT keyword, parameter_name, UPPER(config_string) FROM VYR.dbtune where keyword = :upper_lyr_keyword  OR keyword "
    "= :default_keyword";
const char* kGrantsMade =
    "SELECT DISTINCT grantee,privilege,grantable FROM user_tab_privs_made WHERE table_name = :table_name ORDER BY "
    "grantee";


// One step of a script: a statement and the Oracle error it answers (0 none).
using Step = std::pair<std::string, int>;

// Runs as user GIS with VYR as the administration schema, on raster column 5, GIS.IMAGES.IMG. The
// helpers queue the statements an operation should send, with their answers, so they have to be
// called before the operation under test. An empty script.faults() afterwards confirms the
// exchange.
class OraRasterTablesTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.common.backend = services();
    // Tests that don't replace rec work on kind 1, the one with BLOB blocks in four side tables.
    rec = column(1);
  }
  // Both caches hang on inst, so they are released before the base class takes its turn.
  void TearDown() override {
    vyr::common::db_dbtune_cache_free(&inst);
    db_rastercolumn_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  // Builds the record from which the object names derive: id 5 gives VYR_RAS_5, vyr_rix_5 and
  // RASTER_LAYER_5. The storage kind sits in the mask from bit 16 up: 0 is LONG RAW, 1 BLOB, 2
  // GeoRaster and 3 ST_Raster, so kind 2 gives 0x20000. Flags such as QO_RASTERCOLUMN_TAKEN_OVER
  // are or-ed in through extra_mask.
  static QO_RASTERCOLUMN column(int32_t kind, int32_t extra_mask = 0) {
    QO_RASTERCOLUMN c{};
    c.rastercolumn_id = 5;
    vyr::core::wcopy(c.owner, QO_RASTERCOLUMN_NAME_LEN, u"GIS");
    vyr::core::wcopy(c.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"IMAGES");
    vyr::core::wcopy(c.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
    vyr::core::wcopy(c.config_keyword, QO_RASTERCOLUMN_NAME_LEN, u"RASTERS");
    c.rastercolumn_mask = (kind << 16) | extra_mask;
    return c;
  }
  // The keyword's own rows (parameter, value); DEFAULTS gives the rest.
  void keyword(const std::vector<std::pair<const char*, const char*>>& rows) {
    script.expect(kKeywordRead);
    // The number after the slash is the bound length in bytes at two bytes a character: RASTERS
    // has 7 characters and binds 14, DEFAULTS has 8 and binds 16.
    script.binds({":upper_lyr_keyword 1/14=RASTERS", ":default_keyword 1/16=DEFAULTS"});
    script.column("KEYWORD", SQLT_CHR, 64);
    script.column("PARAMETER_NAME", SQLT_CHR, 64);
    script.column("CONFIG_STRING", SQLT_CHR, 2048);
    for (const auto& [p, v] : rows) script.row({"RASTERS", p, v});
    // An empty list still answers one row, under a parameter name that replaces no clause, so the
    // keyword is found and the built-in clauses stay in force.
    if (rows.empty()) script.row({"RASTERS", "UNUSED", "x"});
  }
  // Describes the columns of the grants read but gives no rows, so the table has no grants to
  // issue again and the next expected statement is the following CREATE.
  void grants_made() {
    script.expect(kGrantsMade);
    script.binds({bind(":table_name", "IMAGES")});
    script.column("GRANTEE", SQLT_CHR, 128);
    script.column("PRIVILEGE", SQLT_CHR, 40);
    script.column("GRANTABLE", SQLT_CHR, 3);
  }
  // Queues the steps in list order. The word "grants" is no SQL: it stands for the grants read
  // with its bind and columns, and its error number is ignored. A non-zero number on another step
  // makes that statement fail with that Oracle error.
  void play(const std::vector<Step>& steps) {
    for (const auto& [sql, ora] : steps) {
      if (sql == "grants") {
        grants_made();
        continue;
      }
      script.expect(sql.c_str());
      if (ora) script.fail(ora, "ORA-failure");
    }
  }
  QO_RASTERCOLUMN rec{};
};

// The storage text appears twice: inside the constraint for its index, with NOLOGGING, and after
// the closing parenthesis for the table itself.
const std::string kRas =
    "CREATE TABLE GIS.VYR_RAS_5 (raster_id INTEGER NOT NULL, raster_flags INTEGER NULL, description NVARCHAR2(65) "
    "NULL, CONSTRAINT VYR_RAS_5_uk UNIQUE (raster_id) USING INDEX PCTFREE 0 INITRANS 4 NOLOGGING) PCTFREE 0 "
    "INITRANS 4";
// Two unique constraints guard a band: its id alone, and its sequence number within the raster.
const std::string kBnd =
    "CREATE TABLE GIS.VYR_BND_5 (rasterband_id INTEGER NOT NULL, sequence_nbr INTEGER NOT NULL, raster_id INTEGER NOT "
    "NULL, name NVARCHAR2(65) NULL, band_flags INTEGER NOT NULL, band_width INTEGER NOT NULL, band_height INTEGER NOT "
    "NULL, band_types INTEGER NOT NULL, block_width INTEGER NOT NULL, block_height INTEGER NOT NULL, block_origin_x "
    "FLOAT(64) NOT NULL, block_origin_y FLOAT(64) NOT NULL, eminx FLOAT(64) NOT NULL, eminy FLOAT(64) NOT NULL, emaxx "
    "FLOAT(64) NOT NULL, emaxy FLOAT(64) NOT NULL, cdate INTEGER NOT NULL, mdate INTEGER NOT NULL, CONSTRAINT "
    "VYR_BND_5_uk1 UNIQUE (rasterband_id) USING INDEX PCTFREE 0 INITRANS 4 NOLOGGING, CONSTRAINT VYR_BND_5_uk2 UNIQUE "
    "(raster_id, sequence_nbr) USING INDEX PCTFREE 0 INITRANS 4 NOLOGGING) PCTFREE 0 INITRANS 4";
// Takes the type of the object column, the one part of this table that differs between kinds: LONG
// RAW for kind 0, BLOB for kinds 1 and 3.
std::string aux(const char* t) {
  return std::string("CREATE TABLE GIS.VYR_AUX_5 (rasterband_id INTEGER NOT NULL, type INTEGER NOT NULL, object ") +
         t +
         " NOT NULL, CONSTRAINT VYR_AUX_5_uk UNIQUE (rasterband_id, type) USING INDEX PCTFREE 0 INITRANS 4 NOLOGGING) "
         "PCTFREE 0 INITRANS 4";
}
// Takes the type of block_data, as aux() does for its object column. The constraint over band,
// level, row and column also names the index that the tile queries hint at, VYR_BLK_5_UK.
std::string blk(const char* t) {
  return std::string(
             "CREATE TABLE GIS.VYR_BLK_5 (rasterband_id INTEGER NOT NULL, rrd_factor INTEGER NOT NULL, row_nbr INTEGER "
             "NOT NULL, col_nbr INTEGER NOT NULL, block_data ") +
         t +
         " NOT NULL, CONSTRAINT VYR_BLK_5_UK UNIQUE (rasterband_id, rrd_factor, row_nbr, col_nbr) USING INDEX PCTFREE "
         "0 INITRANS 4 NOLOGGING) PCTFREE 0 INITRANS 4";
}

// The tables of each kind with the built-in clauses, grants re-issued after each; a
// clause the keyword empties leaves its piece out.
TEST_F(OraRasterTablesTest, TablesPerKind) {
  // params are the keyword's own rows and steps the statements that must follow the keyword read.
  // An empty params list tests the built-in clauses.
  struct Case {
    const char* what;
    int32_t kind, extra;
    std::vector<std::pair<const char*, const char*>> params;
    std::vector<Step> steps;
  } cases[] = {
      {"BLOB blocks", 1, 0, {}, {{kRas, 0}, {"grants", 0}, {kBnd, 0}, {"grants", 0}, {aux("BLOB"), 0}, {"grants", 0},
                                  {blk("BLOB"), 0}, {"grants", 0}}},
      {"LONG RAW blocks", 0, 0, {}, {{kRas, 0}, {"grants", 0}, {kBnd, 0}, {"grants", 0}, {aux("LONG RAW"), 0},
                                      {"grants", 0}, {blk("LONG RAW"), 0}, {"grants", 0}}},
      {"ST_Raster: the auxiliary and blocks tables only", 3, 0, {},
       {{aux("BLOB"), 0}, {"grants", 0}, {blk("BLOB"), 0}, {"grants", 0}}},
      {"GeoRaster's raster data table", 2, 0, {},
       {{"CREATE TABLE GIS.VYR_RDT_5 OF MDSYS.SDO_RASTER (CONSTRAINT VYR_RDT_5_pk PRIMARY KEY (rasterId, pyramidLevel, "
         "bandBlockNumber, rowBlockNumber, columnBlockNumber) USING INDEX PCTFREE 0 INITRANS 4 NOLOGGING) PCTFREE 0 "
         "INITRANS 4",
         0},
        {"grants", 0}}},
      {"empty clauses", 2, 0, {{"RDT_STORAGE", ""}, {"RDT_INDEX_COMPOSITE", ""}},
       {{"CREATE TABLE GIS.VYR_RDT_5 OF MDSYS.SDO_RASTER (CONSTRAINT VYR_RDT_5_pk PRIMARY KEY (rasterId, pyramidLevel, "
         "bandBlockNumber, rowBlockNumber, columnBlockNumber)) ",
         0},
        {"grants", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The keyword's rows stay cached on the instance once read. Without this the second case would
    // send no keyword read, and its own params would never take effect.
    vyr::common::db_dbtune_cache_free(&inst);
    rec = column(c.kind, c.extra);
    keyword(c.params);
    play(c.steps);
    EXPECT_EQ(DB_rastercolumn_create_tables(&inst, &rec), 0);
    EXPECT_EQ(script.faults(), "");
    // The operation makes no commit call of its own, whatever Oracle does implicitly around DDL.
    EXPECT_EQ(script.counts().commits, 0);
    // Clears the expectations and the counters too, which the check for zero executions after the
    // loop relies on.
    script.reset();
  }
  // A column taken over makes nothing, nor reads a keyword.
  rec = column(2, QO_RASTERCOLUMN_TAKEN_OVER);
  EXPECT_EQ(DB_rastercolumn_create_tables(&inst, &rec), 0);
  EXPECT_EQ(script.counts().executes, 0);
}

// A step failing midway drops every table made before it (and the one whose grants
// failed), and answers the failure's code with its DBMS error.
TEST_F(OraRasterTablesTest, FailedCreateLeavesNothing) {
  keyword({});
  // The third create fails, so the two tables made before it are dropped, in the order they were
  // made. The auxiliary table was never created and gets no DROP.
  play({{kRas, 0}, {"grants", 0}, {kBnd, 0}, {"grants", 0}, {aux("BLOB"), 1658},
        {"DROP TABLE GIS.VYR_RAS_5", 0}, {"DROP TABLE GIS.VYR_BND_5", 0}});
  EXPECT_EQ(DB_rastercolumn_create_tables(&inst, &rec), QO_DB_IO_ERROR);
  // The successful drops that follow must not overwrite the error of the failed create, so 1658
  // has to survive the cleanup.
  EXPECT_EQ(inst.common.xerr.dbms_code, 1658);
  EXPECT_EQ(script.faults(), "");
  EXPECT_NE(log_text().find("DB_rastercolumn_create_tables()"), std::string::npos);
  script.reset();
  // The table whose grants could not be re-issued goes too.
  play({{kRas, 0}});
  // No keyword read is queued for this second attempt, because the first one left the keyword in
  // the cache. The table itself is created and the grants read after it fails, so the table in
  // hand has to be dropped as well.
  script.expect(kGrantsMade);
  script.fail(1031, "insufficient privileges");
  play({{"DROP TABLE GIS.VYR_RAS_5", 0}});
  // Checks for a failure without fixing its code; the DROP in the script is what matters here.
  EXPECT_NE(DB_rastercolumn_create_tables(&inst, &rec), 0);
  EXPECT_EQ(script.faults(), "");
}

// The trigger for kinds 0 and 1, whose column holds a plain raster id. Setting an id requires a
// matching row in VYR_RAS_5. Deleting the row or setting the id to NULL marks the raster by
// putting its own id into raster_flags. Changing one id directly into another is refused with
// -20015.
const std::string kIdTrigger =
    "CREATE OR REPLACE TRIGGER RASTER_LAYER_5 AFTER INSERT OR DELETE OR UPDATE OF IMG ON IMAGES FOR EACH ROW DECLARE "
    "CURSOR rasterID_cursor (newID NUMBER) IS SELECT raster_id FROM GIS.VYR_RAS_5 WHERE newID = raster_id; rid "
    "NUMBER; e EXCEPTION; BEGIN IF INSERTING AND (:new.IMG IS NOT NULL) OR UPDATING AND (:new.IMG IS NOT NULL AND "
    ":old.IMG IS NULL) THEN OPEN rasterID_cursor (:new.IMG); FETCH rasterID_cursor INTO rid; IF "
    "rasterID_cursor%NOTFOUND THEN RAISE e; END IF; CLOSE rasterID_cursor; END IF; IF DELETING OR UPDATING AND "
    "(:new.IMG IS NULL AND :old.IMG IS NOT NULL) THEN UPDATE GIS.VYR_RAS_5 SET raster_flags = raster_id WHERE "
    "raster_id = :old.IMG; END IF; IF UPDATING AND (:new.IMG IS NOT NULL AND :old.IMG IS NOT NULL AND :new.IMG != "
    ":old.IMG) THEN RAISE e; END IF; EXCEPTION WHEN e THEN raise_application_error (-20015, 'Invalid raster ID "
    "'||TO_CHAR(:new.IMG)); END;";
// The ST_Raster trigger fires before the change and leaves the work to the st_raster_util package.
// Insert and update pass the raster column id 5 along; delete passes just the old value.
const std::string kStTrigger =
    "create or replace trigger RASTER_LAYER_5 before insert or delete or update of IMG on IMAGES for each row begin "
    "if inserting then vyr.st_raster_util.triggerInsert (:new.IMG, 5); end if; if updating then "
    "vyr.st_raster_util.triggerUpdate (:new.IMG, :old.IMG, 5); end if; if deleting then "
    "vyr.st_raster_util.triggerDelete (:old.IMG); end if; end;";
const char* kGeorTrigger = "BEGIN MDSYS.SDO_GEOR_UTL.createDMLTrigger (:table_name, :column_name); END;";

// The business table per kind, with the adds table of a multiversioned registration; a
// history table's index is not unique; an existing INTEGER column is kept.
TEST_F(OraRasterTablesTest, BusinessTablePerKind) {
  // Begins with a space so that it can be appended directly, both after CREATE INDEX and after
  // USING INDEX inside a constraint.
  const std::string idx = " PCTFREE 0 INITRANS 4 NOLOGGING";
  struct Case {
    const char* what;
    // Flag 0x8 brings the adds table into the steps, and 0x100000 marks the history table, whose
    // index is created without UNIQUE.
    int32_t kind, reg_flags;
    // Error 1430 means that the column exists already. For the binary kinds that is accepted and
    // the index and trigger follow. For ST_Raster the existing column is probed through its
    // raster_id attribute, and error 904 there shows that it is another type, which ends the
    // operation.
    std::vector<Step> steps;
    int rc;
  } cases[] = {
      {"binary, multiversioned", 1, 0x8,
       {{"ALTER TABLE GIS.IMAGES ADD (IMG INTEGER DEFAULT NULL)", 0},
        {"CREATE UNIQUE INDEX vyr_rix_5 ON GIS.IMAGES (IMG)" + idx, 0}, {kIdTrigger, 0},
        {"ALTER TABLE GIS.A31 ADD (IMG INTEGER DEFAULT NULL)", 1430},
        {"CREATE INDEX vyr_rix_5_a ON GIS.A31 (IMG)" + idx, 0}},
       0},
      {"binary on a history table, the column there already", 0, 0x100000,
       {{"ALTER TABLE GIS.IMAGES ADD (IMG INTEGER DEFAULT NULL)", 1430},
        {"CREATE INDEX vyr_rix_5 ON GIS.IMAGES (IMG)" + idx, 0}, {kIdTrigger, 0}},
       0},
      {"binary: the index fails", 1, 0,
       {{"ALTER TABLE GIS.IMAGES ADD (IMG INTEGER DEFAULT NULL)", 0},
        {"CREATE UNIQUE INDEX vyr_rix_5 ON GIS.IMAGES (IMG)" + idx, 1452}},
       QO_DB_IO_ERROR},
      {"ST_Raster, multiversioned", 3, 0x8,
       {{"ALTER TABLE GIS.IMAGES ADD (IMG VYR.ST_RASTER DEFAULT NULL, CONSTRAINT vyr_rix_5 UNIQUE (IMG.raster_id) "
         "USING INDEX" + idx + ")",
         0},
        {kStTrigger, 0},
        {"ALTER TABLE GIS.A31 ADD (IMG VYR.ST_RASTER DEFAULT NULL, CONSTRAINT vyr_rix_5_a UNIQUE (IMG.raster_id) "
         "USING INDEX" + idx + ")",
         0}},
       0},
      {"ST_Raster: an existing column that is none", 3, 0,
       {{"ALTER TABLE GIS.IMAGES ADD (IMG VYR.ST_RASTER DEFAULT NULL, CONSTRAINT vyr_rix_5 UNIQUE (IMG.raster_id) "
         "USING INDEX" + idx + ")",
         1430},
        {"SELECT t.IMG.raster_id FROM GIS.IMAGES t", 904}},
       QO_INVALID_COLUMN_TYPE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vyr::common::db_dbtune_cache_free(&inst);
    rec = column(c.kind);
    DB_REGINFO reg{};
    // The adds table takes its name from this id: 31 gives GIS.A31.
    reg.registration_id = 31;
    reg.object_flags = c.reg_flags;
    keyword({});
    play(c.steps);
    EXPECT_EQ(DB_rastercolumn_alter_user_table(&inst, &rec, &reg), c.rc);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  // GeoRaster: the DBMS's trigger, table and column bound as values.
  vyr::common::db_dbtune_cache_free(&inst);
  rec = column(2);
  DB_REGINFO reg{};
  reg.registration_id = 31;
  reg.object_flags = 0x8;
  keyword({});
  play({{"ALTER TABLE GIS.IMAGES ADD (IMG SDO_GEORASTER DEFAULT NULL, CONSTRAINT vyr_rix_5 UNIQUE (IMG.rasterid) "
         "USING INDEX" + idx + ")",
         0}});
  // The table and column travel as bind values here, not inside the statement text as in the other
  // two triggers. The table is bound without its owner.
  script.expect(kGeorTrigger);
  script.binds({bind(":table_name", "IMAGES"), bind(":column_name", "IMG")});
  // The adds table differs from the ST_Raster case: the column comes without a constraint, a
  // separate index that is not unique follows, and no trigger is created for it.
  play({{"ALTER TABLE GIS.A31 ADD (IMG SDO_GEORASTER DEFAULT NULL)", 0},
        {"CREATE INDEX vyr_rix_5_a ON GIS.A31 (IMG)" + idx, 0}});
  EXPECT_EQ(DB_rastercolumn_alter_user_table(&inst, &rec, &reg), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // A name that is no identifier reaches no statement.
  vyr::core::wcopy(rec.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG); DROP TABLE X --");
  // The column name goes into the DDL text itself, where a bind is impossible, so it has to be
  // refused before the text is sent. The counter was cleared just before, so zero executions
  // covers both calls.
  EXPECT_EQ(DB_rastercolumn_alter_user_table(&inst, &rec, &reg), QO_INVALID_NAME);
  EXPECT_EQ(DB_rastercolumn_create_user_trigger(&inst, &rec), QO_INVALID_NAME);
  EXPECT_EQ(script.counts().executes, 0);
}

// The triggers alone: per kind, the adds table's ST_Raster trigger named "_a", and the
// drop passing over a missing trigger.
TEST_F(OraRasterTablesTest, Triggers) {
  // No keyword read is queued, since a trigger has no storage clause.
  play({{kIdTrigger, 0}});
  EXPECT_EQ(DB_rastercolumn_create_user_trigger(&inst, &rec), 0);
  rec = column(3);
  play({{kStTrigger, 0}});
  EXPECT_EQ(DB_rastercolumn_create_user_trigger(&inst, &rec), 0);
  // This variant is given the table by name. For GIS.A31 the trigger becomes RASTER_LAYER_5_a and
  // its ON clause keeps the owner, while the column id passed to the package stays 5.
  play({{"create or replace trigger RASTER_LAYER_5_a before insert or delete or update of IMG on GIS.A31 for each row "
         "begin if inserting then vyr.st_raster_util.triggerInsert (:new.IMG, 5); end if; if updating then "
         "vyr.st_raster_util.triggerUpdate (:new.IMG, :old.IMG, 5); end if; if deleting then "
         "vyr.st_raster_util.triggerDelete (:old.IMG); end if; end;",
         0}});
  EXPECT_EQ(db_rastercolumn_create_user_trigger(&inst, &rec, u"GIS.A31"), 0);
  // Error 4080 says that the trigger does not exist, which counts as dropped. Another error, here
  // 1031 for missing privileges, is answered as a failure. The drop needs just the column id to
  // form the name.
  play({{"DROP TRIGGER RASTER_LAYER_5", 4080}, {"DROP TRIGGER RASTER_LAYER_6", 1031}});
  EXPECT_EQ(DB_rastercolumn_drop_user_trigger(&inst, 5), 0);
  EXPECT_EQ(DB_rastercolumn_drop_user_trigger(&inst, 6), QO_DB_IO_ERROR);
  EXPECT_EQ(script.faults(), "");
}

// The verification: the owner and the column name, the storage kind from the keyword,
// and the existing column's type.
TEST_F(OraRasterTablesTest, Verification) {
  // Selecting the column shows whether it exists and, if it does, its type and whether it takes
  // NULL.
  const char* probe = "SELECT t.IMG FROM GIS.IMAGES t";
  struct Case {
    const char* what;
    const char16_t* table;
    const char16_t* owner;
    const char16_t* column;
    // The mask as it goes in. With 0 the kind comes from the keyword's RASTER_STORAGE; with a kind
    // already set no keyword is read. In the INTEGER NULL case 0x110000 goes in and 0x10000 comes
    // out, so bit 0x100000 is cleared and the kind stays.
    int32_t mask;
    const char* storage;  // the keyword's RASTER_STORAGE, null: not read
    // Error 904 means that the column does not exist yet, which is fine for a new one. A value of
    // -1 means that no probe is expected, because the names are refused before a statement is
    // sent.
    int probe_ora;        // 0: the column described as below
    int type;             // SQLT of the described column; 0 none described
    bool nullable;
    int rc;
    // Compared just for accepted columns; the refused cases carry 0 as a filler.
    int32_t mask_after;
  } cases[] = {
      {"a new column, ST_Raster by keyword", u"images", u"", u"img", 0, "st_raster", 904, 0, true, 0, 0x30000},
      {"a new column, BLOB by keyword", u"GIS.IMAGES", u"gis", u"IMG", 0, "BLOB", 904, 0, true, 0, 0x10000},
      {"an unknown storage leaves long raw", u"IMAGES", u"", u"IMG", 0, "LONG RAW", 904, 0, true, 0, 0},
      {"an existing INTEGER NULL column", u"IMAGES", u"", u"IMG", 0x110000, nullptr, 0, SQLT_NUM, true, 0, 0x10000},
      {"an existing INTEGER NOT NULL column", u"IMAGES", u"", u"IMG", 0x10000, nullptr, 0, SQLT_NUM, false,
       QO_COLUMN_NOT_NULLABLE, 0},
      {"an existing text column", u"IMAGES", u"", u"IMG", 0x10000, nullptr, 0, SQLT_CHR, true, QO_INVALID_COLUMN_KIND, 0},
      {"another owner's table", u"MAPS.IMAGES", u"", u"IMG", 0x10000, nullptr, -1, 0, true, QO_NOT_OWNER, 0},
      {"another owner named", u"IMAGES", u"MAPS", u"IMG", 0x10000, nullptr, -1, 0, true, QO_NOT_OWNER, 0},
      {"the column named like its table", u"IMAGES", u"", u"images", 0x10000, nullptr, -1, 0, true,
       QO_TABLE_NAMED_LIKE_COLUMN, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vyr::common::db_dbtune_cache_free(&inst);
    // The verification rewrites the record it is given, so each case starts from a fresh one.
    QO_RASTERCOLUMN r{};
    r.rastercolumn_id = 5;
    vyr::core::wcopy(r.table_name, QO_RASTERCOLUMN_TABLE_LEN, c.table);
    vyr::core::wcopy(r.owner, QO_RASTERCOLUMN_NAME_LEN, c.owner);
    vyr::core::wcopy(r.column_name, QO_RASTERCOLUMN_NAME_LEN, c.column);
    vyr::core::wcopy(r.config_keyword, QO_RASTERCOLUMN_NAME_LEN, u"RASTERS");
    r.rastercolumn_mask = c.mask;
    if (c.storage) keyword({{"RASTER_STORAGE", c.storage}});
    if (c.probe_ora >= 0) {
      script.expect(probe);
      if (c.probe_ora) script.fail(c.probe_ora, "invalid identifier");
      else script.column("IMG", c.type, 22, 10, 0, c.nullable);
    }
    EXPECT_EQ(DB_rastercolumn_verify_table(&inst, &r), c.rc);
    if (c.rc == 0) {
      EXPECT_EQ(r.rastercolumn_mask, c.mask_after);
      // Whatever form the names came in, they leave separated and in upper case. Both "images"
      // with no owner and "GIS.IMAGES" with owner "gis" end as GIS and IMAGES, and the empty owner
      // is filled with the current user.
      EXPECT_EQ(vyr::core::narrow(r.owner), "GIS");
      EXPECT_EQ(vyr::core::narrow(r.table_name), "IMAGES");
      EXPECT_EQ(vyr::core::narrow(r.column_name), "IMG");
    }
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

// Truncation and drops: a busy table refuses the whole operation before anything is
// emptied or dropped; missing tables pass; the column's values go NULL, in the adds
// table too.
TEST_F(OraRasterTablesTest, TruncateAndDrop) {
  // One statement asks for all four tables, and NOWAIT makes a busy one answer error 54 at once,
  // before the first TRUNCATE or DROP. If a table is missing the statement fails with 942; the
  // operation then goes on and meets the missing tables one by one.
  const std::string lock4 =
      "LOCK TABLE GIS.VYR_RAS_5, GIS.VYR_BND_5, GIS.VYR_BLK_5, GIS.VYR_AUX_5 IN EXCLUSIVE MODE NOWAIT";
  DB_REGINFO reg{};
  reg.registration_id = 31;
  // Marks the table as multiversioned, which is why the truncations also set the column to NULL in
  // GIS.A31.
  reg.object_flags = 0x8;
  struct Case {
    const char* what;
    int32_t kind;
    std::vector<Step> steps;
    // Selects the function under test: true truncates the side tables and clears the values, false
    // drops the side tables and leaves the business table alone.
    bool truncate;
    int rc;
  } cases[] = {
      {"truncate binary", 1,
       {{lock4, 0}, {"TRUNCATE TABLE GIS.VYR_RAS_5 DROP STORAGE", 0}, {"TRUNCATE TABLE GIS.VYR_BND_5 DROP STORAGE", 0},
        {"TRUNCATE TABLE GIS.VYR_BLK_5 DROP STORAGE", 0}, {"TRUNCATE TABLE GIS.VYR_AUX_5 DROP STORAGE", 0},
        {"UPDATE GIS.IMAGES SET IMG = NULL", 0}, {"UPDATE GIS.A31 SET IMG = NULL", 0}},
       true, 0},
      {"truncate ST_Raster: its missing tables passed over", 3,
       {{lock4, 942}, {"TRUNCATE TABLE GIS.VYR_RAS_5 DROP STORAGE", 942},
        {"TRUNCATE TABLE GIS.VYR_BND_5 DROP STORAGE", 942}, {"TRUNCATE TABLE GIS.VYR_BLK_5 DROP STORAGE", 0},
        {"TRUNCATE TABLE GIS.VYR_AUX_5 DROP STORAGE", 0}, {"UPDATE GIS.IMAGES SET IMG = NULL", 0},
        {"UPDATE GIS.A31 SET IMG = NULL", 0}},
       true, 0},
      {"truncate GeoRaster: the values only", 2,
       {{"UPDATE GIS.IMAGES SET IMG = NULL", 0}, {"UPDATE GIS.A31 SET IMG = NULL", 0}}, true, 0},
      {"truncate while busy", 1, {{lock4, 54}}, true, QO_RASTER_TABLES_IN_USE},
      {"drop binary, tables gone already", 0,
       {{lock4, 942}, {"DROP TABLE GIS.VYR_RAS_5", 942}, {"DROP TABLE GIS.VYR_BND_5", 942},
        {"DROP TABLE GIS.VYR_BLK_5", 942}, {"DROP TABLE GIS.VYR_AUX_5", 942}},
       false, 0},
      {"drop while busy drops nothing", 1, {{lock4, 54}}, false, QO_RASTER_TABLES_IN_USE},
      {"drop ST_Raster", 3,
       {{"LOCK TABLE GIS.VYR_AUX_5, GIS.VYR_BLK_5 IN EXCLUSIVE MODE NOWAIT", 0}, {"DROP TABLE GIS.VYR_AUX_5", 0},
        {"DROP TABLE GIS.VYR_BLK_5", 0}},
       false, 0},
      {"drop GeoRaster", 2,
       {{"LOCK TABLE GIS.VYR_RDT_5 IN EXCLUSIVE MODE NOWAIT", 0}, {"DROP TABLE GIS.VYR_RDT_5", 0}}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rec = column(c.kind);
    play(c.steps);
    EXPECT_EQ(c.truncate ? DB_rastercolumn_truncate_tables(&inst, &rec, &reg) : DB_rastercolumn_drop_tables(&inst, &rec),
              c.rc);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  // A taken-over column keeps everything.
  rec = column(2, QO_RASTERCOLUMN_TAKEN_OVER);
  EXPECT_EQ(DB_rastercolumn_truncate_tables(&inst, &rec, &reg), 0);
  EXPECT_EQ(DB_rastercolumn_drop_tables(&inst, &rec), 0);
  EXPECT_EQ(DB_rastercolumn_set_null(&inst, &rec, &reg), 0);
  EXPECT_EQ(script.counts().executes, 0);
  // The column's drop: the adds table's too except for GeoRaster; a gone table is -37.
  rec = column(1);
  // DB_rastercolumn_set_null removes the column itself from the table. Setting the values to NULL
  // is part of the truncation above.
  play({{"ALTER TABLE GIS.IMAGES DROP COLUMN IMG", 0}, {"ALTER TABLE GIS.A31 DROP COLUMN IMG", 0}});
  EXPECT_EQ(DB_rastercolumn_set_null(&inst, &rec, &reg), 0);
  rec = column(2);
  // The registration is still the multiversioned one, yet for GeoRaster no statement for GIS.A31
  // may follow.
  play({{"ALTER TABLE GIS.IMAGES DROP COLUMN IMG", 0}});
  EXPECT_EQ(DB_rastercolumn_set_null(&inst, &rec, &reg), 0);
  play({{"ALTER TABLE GIS.IMAGES DROP COLUMN IMG", 942}});
  // Without a registration there is no adds table to consider, and the missing business table is
  // reported, unlike a missing side table, which is passed over.
  EXPECT_EQ(DB_rastercolumn_set_null(&inst, &rec, nullptr), QO_TABLE_NOEXIST);
  EXPECT_EQ(script.faults(), "");
}

// A view's column gets views over its base column's tables, with the view's grants;
// dropping passes over missing views. A failing view drops the ones made before it.
TEST_F(OraRasterTablesTest, Views) {
  // The hook returns the same stamp, 1, with which the record is added to the cache below, so the
  // base column is found there and the script needs no catalogue read.
  inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
  QO_RASTERCOLUMN base = column(1);
  // The base column has another id and another owner, so the expected text shows which side each
  // name comes from: GIS.VYR_RAS_5 selects from MAPS.VYR_RAS_4.
  base.rastercolumn_id = 4;
  vyr::core::wcopy(base.owner, QO_RASTERCOLUMN_NAME_LEN, u"MAPS");
  ASSERT_EQ(db_rastercolumn_cache_add(&inst, &base, 1), 0);
  rec = column(1, QO_RASTERCOLUMN_OF_VIEW);
  // The link through which the view's column finds its base column in the cache.
  rec.base_rastercolumn_id = 4;
  play({{"CREATE VIEW GIS.VYR_RAS_5 AS SELECT * FROM MAPS.VYR_RAS_4", 0}, {"grants", 0},
        {"CREATE VIEW GIS.VYR_BND_5 AS SELECT * FROM MAPS.VYR_BND_4", 0}, {"grants", 0},
        {"CREATE VIEW GIS.VYR_AUX_5 AS SELECT * FROM MAPS.VYR_AUX_4", 0}, {"grants", 0},
        {"CREATE VIEW GIS.VYR_BLK_5 AS SELECT * FROM MAPS.VYR_BLK_4", 0}, {"grants", 0}});
  EXPECT_EQ(DB_rastercolumn_create_views(&inst, &rec), 0);
  EXPECT_EQ(script.faults(), "");
  // The second view fails, so the first one is dropped again; the failed one was never made and
  // gets no DROP.
  play({{"CREATE VIEW GIS.VYR_RAS_5 AS SELECT * FROM MAPS.VYR_RAS_4", 0}, {"grants", 0},
        {"CREATE VIEW GIS.VYR_BND_5 AS SELECT * FROM MAPS.VYR_BND_4", 1031}, {"DROP VIEW GIS.VYR_RAS_5", 0}});
  EXPECT_EQ(DB_rastercolumn_create_views(&inst, &rec), QO_DB_IO_ERROR);
  EXPECT_EQ(script.faults(), "");
  // The drop goes through the blocks view before the auxiliary view, the reverse of the creation
  // order for these two, and error 942 for the bands view does not stop it.
  play({{"DROP VIEW GIS.VYR_RAS_5", 0}, {"DROP VIEW GIS.VYR_BND_5", 942}, {"DROP VIEW GIS.VYR_BLK_5", 0},
        {"DROP VIEW GIS.VYR_AUX_5", 0}});
  EXPECT_EQ(DB_rastercolumn_drop_views(&inst, &rec), 0);
  // A GeoRaster column has one side object, so a single view is dropped.
  rec = column(2, QO_RASTERCOLUMN_OF_VIEW);
  play({{"DROP VIEW GIS.VYR_RDT_5", 0}});
  EXPECT_EQ(DB_rastercolumn_drop_views(&inst, &rec), 0);
  EXPECT_EQ(script.faults(), "");
}

// Grants: SELECT comes with any change privilege; the side tables get INSERT and DELETE
// with UPDATE; a taken-over column stops after the business table; a revoke takes the
// same privileges everywhere; a grantee that is no identifier reaches no statement.
TEST_F(OraRasterTablesTest, Grants) {
  inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
  QO_RASTERCOLUMN st = column(3);
  ASSERT_EQ(db_rastercolumn_cache_add(&inst, &st, 1), 0);
  // Privilege 4 is UPDATE, and SELECT is added to it. The side tables also get INSERT and DELETE,
  // since changing a raster writes and removes rows there. The grantee is put into upper case.
  // ST_Raster has just the auxiliary and blocks tables to grant on.
  play({{"GRANT UPDATE, SELECT ON GIS.IMAGES to  VIEWER", 0},
        {"GRANT UPDATE, INSERT, DELETE, SELECT ON GIS.VYR_AUX_5 to  VIEWER", 0},
        {"GRANT UPDATE, INSERT, DELETE, SELECT ON GIS.VYR_BLK_5 to  VIEWER", 0}});
  EXPECT_EQ(DB_rastercolumn_grant_access(&inst, 5, 4, 0, u"viewer"), 0);
  // Privilege 2 is SELECT alone, and it is revoked on the business table and on both side tables.
  play({{"REVOKE SELECT ON GIS.IMAGES from VIEWER", 0}, {"REVOKE SELECT ON GIS.VYR_AUX_5 from VIEWER", 0},
        {"REVOKE SELECT ON GIS.VYR_BLK_5 from VIEWER", 0}});
  EXPECT_EQ(DB_rastercolumn_revoke_access(&inst, 5, 2, u"viewer"), 0);
  // An empty set of privileges succeeds without a statement; one that was sent would find no
  // expectation in the script.
  EXPECT_EQ(DB_rastercolumn_revoke_access(&inst, 5, 0, u"viewer"), 0);
  EXPECT_EQ(script.faults(), "");
  // The next record has the same column id 5, so the ST_Raster record has to leave the cache
  // before the GeoRaster one goes in.
  db_rastercolumn_cache_free(&inst);
  QO_RASTERCOLUMN geor = column(2, QO_RASTERCOLUMN_TAKEN_OVER);
  ASSERT_EQ(db_rastercolumn_cache_add(&inst, &geor, 1), 0);
  // The last number of the call, 1, adds WITH GRANT OPTION. The raster data table of a taken-over
  // column gets no grant.
  play({{"GRANT SELECT ON GIS.IMAGES to  VIEWER WITH GRANT OPTION", 0}});
  EXPECT_EQ(DB_rastercolumn_grant_access(&inst, 5, 2, 1, u"viewer"), 0);
  EXPECT_EQ(script.faults(), "");
  // The script was not reset after the earlier grants, so the refusal is measured against the
  // count so far and not against zero.
  const int executed = script.counts().executes;
  EXPECT_EQ(DB_rastercolumn_grant_access(&inst, 5, 2, 0, u"x\" to y"), QO_INVALID_NAME);
  EXPECT_EQ(script.counts().executes, executed);
}

// A registered table of a raster column takes a grant on its side tables too, as the
// column's own grant gives it; a table that is no raster column's keeps the catalogue's
// refusal.
TEST_F(OraRasterTablesTest, ARegisteredTablesGrantReachesItsRasterColumn) {
  inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
  // The registration below names the same owner and table as this record and carries
  // DB_REG_RASTER; through that the grant on the table reaches the column.
  QO_RASTERCOLUMN blob = column(1);
  ASSERT_EQ(db_rastercolumn_cache_add(&inst, &blob, 1), 0);
  DB_REGINFO reg{};
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"IMAGES");
  // Differs from the raster column's id on purpose of the names: the side tables expected below
  // carry 5, the column's id, not 3.
  reg.registration_id = 3;
  reg.object_flags = DB_REG_RASTER;
  // A plain SELECT stays SELECT on the side tables. The binary kind has all four of them, granted
  // after the business table.
  play({{"GRANT SELECT ON GIS.IMAGES to  VIEWER", 0}, {"GRANT SELECT ON GIS.VYR_RAS_5 to  VIEWER", 0},
        {"GRANT SELECT ON GIS.VYR_AUX_5 to  VIEWER", 0}, {"GRANT SELECT ON GIS.VYR_BND_5 to  VIEWER", 0},
        {"GRANT SELECT ON GIS.VYR_BLK_5 to  VIEWER", 0}});
  EXPECT_EQ(DB_registered_table_grant_access(&inst, &reg, 2, 0, u"viewer"), 0);
  EXPECT_EQ(script.faults(), "");
  db_rastercolumn_cache_free(&inst);
}

}  // namespace
