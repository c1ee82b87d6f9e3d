// A raster column on Informix: its catalogue row written through the admin procedures
// with every value bound, inside the update transaction (a duplicate is -194, rolled
// back); a new coordinate reference moving the column to another SRID while its own is
// shared (a layer's secondary SRID included), else rewriting its text; the row read by
// table name; the four tables with their checked DBTUNE clauses and the business table's
// grants; the trigger procedure and triggers, made whole or not at all, dropped quietly;
// band and block statements naming their table in AVOID_FULL, a stream's set-aside block
// statement prepared once; a view column's side views, grants and revokes on the column's
// five tables, and the tables emptied with the rows' raster ids.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "raster_column_script.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_column_record.h"
#include "vyr/raster_records.h"
#include "vyr/reginfo.h"

namespace ifx_raster_columns_test {

constexpr const char* kKeywordRows =
    "SELECT keyword, parameter_name, config_string FROM VYRSCRIPT:vyr.dbtune WHERE keyword = ? OR keyword = ? ORDER "
    "BY parameter_name";
constexpr const char* kGrants =
    "SELECT auth.grantee, auth.tabauth FROM informix.systabauth auth, informix.systables tab WHERE tab.owner = ? AND "
    "tab.tabname = ? AND auth.tabid = tab.tabid ORDER BY 1";
constexpr const char* kSelect = ifxtest::kRasterColumnSelect;
constexpr const char* kShared =
    "SELECT COUNT (DISTINCT a.rastercolumn_id) FROM VYRSCRIPT:vyr.raster_columns a, OUTER VYRSCRIPT:vyr.layers b "
    "WHERE (a.srid = b.srid OR a.srid = b.secondary_srid) AND  a.srid = (SELECT srid FROM "
    "VYRSCRIPT:vyr.raster_columns WHERE rastercolumn_id = ?) UNION ALL SELECT COUNT (DISTINCT b.layer_id) FROM "
    "VYRSCRIPT:vyr.raster_columns a, OUTER VYRSCRIPT:vyr.layers b WHERE (a.srid = b.srid OR a.srid = "
    "b.secondary_srid) AND  a.srid = (SELECT srid FROM VYRSCRIPT:vyr.raster_columns WHERE rastercolumn_id = ?)";
// The reference's values as the SRID find binds them.
const std::vector<std::string> kFound = {"-400", "-400", "1000000000", "-100000", "10000", "-100000", "10000",
                                         "GEOGCS[\"x\"]", "2", "0", "0", "0"};

// The catalogue row of column 7 without a coordinate reference, as the select answers it.
void script_column_row(vyr::odbc::ScriptedOdbc& odbc) {
  ifxtest::raster_column_columns(odbc);
  odbc.row({"7", nullptr, "VYRSCRIPT", "editor1", "images", "raster", "1700000000", nullptr, "40", "0", "65536",
             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
             nullptr});
}

class InformixRasterColumns : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    column_.rastercolumn_id = 7;
    std::memcpy(column_.database_name, u"VYRSCRIPT", 20);
    std::memcpy(column_.owner, u"editor1", 16);
    std::memcpy(column_.table_name, u"images", 14);
    std::memcpy(column_.column_name, u"raster", 14);
    column_.minimum_id = 40;
    column_.rastercolumn_mask = 65536;
  }
  std::string commit() const { return "commit " + std::to_string(first_) + ";"; }
  std::string rollback() const { return "rollback " + std::to_string(first_) + ";"; }
  void keyword(const std::vector<std::pair<const char*, const char*>>& rows) {
    expect(kKeywordRows);
    odbc_.binds({"DEFAULTS", "DEFAULTS"});
    for (const auto& [param, text] : rows) odbc_.row({"DEFAULTS", param, text});
  }
  void grants(const char* table) {
    expect(kGrants);
    odbc_.binds({"editor1", "images"});
    odbc_.column("grantee", SQL_WVARCHAR, 128, 0, false);
    odbc_.column("tabauth", SQL_WVARCHAR, 10, 0, false);
    odbc_.row({"alice", "s--------"});
    expect((std::string("GRANT SELECT ON ") + table + " TO alice").c_str());
  }
  void shared_counts(const char* columns, const char* layers) {
    expect(kShared);
    odbc_.binds({"7", "7"});
    odbc_.column("(count)", SQL_INTEGER, 10, 0, false);
    odbc_.row({columns});
    odbc_.row({layers});
  }
  void column_row() { script_column_row(odbc_); }
  // Column 7 read by its id (once: the connection's cache keeps it).
  void column_by_id() {
    expect((std::string(kSelect) + "WHERE rastercolumn_id = ? ").c_str());
    odbc_.binds({"7"});
    column_row();
  }
  QO_RASTERCOLUMN column_{};
};

TEST_F(InformixRasterColumns, CatalogueWritesBindEveryValueAndEndWithTheUpdate) {
  struct Case {
    const char* what;
    int (*run)(DB_INSTANCE*, QO_RASTERCOLUMN*);
    const char* sql;
    std::vector<std::string> binds;
  } cases[] = {
      {"insert, empty texts NULL",
       [](DB_INSTANCE* i, QO_RASTERCOLUMN* c) { return DB_sp_rastercolumn_def_insert(i, c); },
       "{CALL vyr.insert_rastercolumn(?,?,?,?,?,?,?,?,?,?,?,?)}",
       {"7", "<null>", "VYRSCRIPT", "editor1", "images", "raster", "<now>", "<null>", "40", "0", "65536", "<null>"}},
      {"delete", [](DB_INSTANCE* i, QO_RASTERCOLUMN* c) { return DB_sp_rastercolumn_def_delete(i, c->rastercolumn_id); },
       "{CALL vyr.delete_rastercolumn(?)}", {"7"}},
      {"rename: the id first",
       [](DB_INSTANCE* i, QO_RASTERCOLUMN* c) { return DB_sp_rastercolumn_def_rename(i, c->rastercolumn_id, u"photos"); },
       "{CALL vyr.rename_rastercolumn(?,?)}", {"7", "photos"}},
      {"update", [](DB_INSTANCE* i, QO_RASTERCOLUMN* c) { return DB_sp_rastercolumn_def_update(i, c); },
       "{CALL vyr.update_rastercolumn(?,?,?,?,?)}", {"7", "<null>", "<null>", "40", "65536"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    odbc_.reset();
    expect(c.sql);
    odbc_.binds(c.binds);
    EXPECT_EQ(c.run(inst_, &column_), 0) << odbc_.faults();
    EXPECT_EQ(odbc_.transactions(), commit() + commit()) << "a clean start, then the write's end";
  }
  // A column registered already: -194, nothing kept.
  odbc_.reset();
  expect("{CALL vyr.insert_rastercolumn(?,?,?,?,?,?,?,?,?,?,?,?)}");
  odbc_.binds({"7", "<null>", "VYRSCRIPT", "editor1", "images", "raster", "<now>", "<null>", "40", "0", "65536",
               "<null>"});
  odbc_.fail("23000", -268, "Unique constraint (vyr.rascol_pk) violated.");
  EXPECT_EQ(DB_sp_rastercolumn_def_insert(inst_, &column_), QO_RASTER_COLUMN_REGISTERED);
  EXPECT_EQ(odbc_.transactions(), commit() + rollback());
  // A name wider than the catalogue's column reaches no procedure.
  odbc_.reset();
  const std::u16string wide(161, u'a');
  EXPECT_EQ(DB_sp_rastercolumn_def_rename(inst_, 7, wide.c_str()), QO_INVALID_PARAM_VALUE);
}

TEST_F(InformixRasterColumns, ANewReferenceMovesASharedColumnElseRewritesItsOwnText) {
  ifxtest::TextCoordRef ref;
  ASSERT_EQ(KxCoordRefSetOriginsUnits(ref.ref, -400, -400, 1e9, -100000, 10000, -100000, 10000), 0);
  std::strcpy(ref.text, "GEOGCS[\"x\"]");
  column_.coordref = ref.ref;
  const char* update = "{CALL vyr.update_rastercolumn(?,?,?,?,?)}";
  // One raster column and one layer (by its secondary SRID): shared, the column moves.
  expect(update);
  odbc_.binds({"7", "<null>", "<null>", "40", "65536"});
  shared_counts("1", "1");
  expect(ifxtest::kSridFind);
  odbc_.binds(kFound);
  odbc_.column("srid", SQL_INTEGER, 10, 0, false);
  odbc_.row({"9"});
  expect("{CALL vyr.update_rastercolumn_srid(?,?)}");
  odbc_.binds({"7", "9"});
  EXPECT_EQ(DB_sp_rastercolumn_def_update(inst_, &column_), 0) << odbc_.faults();
  // The column alone: its own reference's text.
  odbc_.reset();
  expect(update);
  odbc_.binds({"7", "<null>", "<null>", "40", "65536"});
  shared_counts("1", "0");
  expect("{CALL vyr.update_rastercolumn_spatial_ref(?,?)}");
  odbc_.binds({"7", "GEOGCS[\"x\"]"});
  EXPECT_EQ(DB_sp_rastercolumn_def_update(inst_, &column_), 0) << odbc_.faults();
  // A failing count ends the update rolled back.
  odbc_.reset();
  expect(update);
  odbc_.binds({"7", "<null>", "<null>", "40", "65536"});
  expect(kShared);
  odbc_.binds({"7", "7"});
  odbc_.fail("HY000", -908, "the server is gone");
  EXPECT_EQ(DB_sp_rastercolumn_def_update(inst_, &column_), QO_DB_IO_ERROR);
  EXPECT_EQ(odbc_.transactions(), commit() + rollback());
}

TEST_F(InformixRasterColumns, ATableNamesColumnIsReadBoundByItsSplitNameAndLowerCaseColumn) {
  expect((std::string(kSelect) + "WHERE database_name = ? AND owner = ? AND table_name = ? AND raster_column = ?")
             .c_str());
  odbc_.binds({"VYRSCRIPT", "editor1", "images", "raster"});
  column_row();
  QO_RASTERCOLUMN out{};
  ASSERT_EQ(DB_rastercolumn_get_info_by_name(inst_, nullptr, u"images", u"RASTER", nullptr, &out), 0) << odbc_.faults();
  EXPECT_EQ(out.rastercolumn_id, 7);
  EXPECT_EQ(out.permissions, 30) << "the connected user's own table in the current database";
  EXPECT_EQ(out.coordref, nullptr);
  EXPECT_EQ(vyr::core::wstr(out.description), u"");
  EXPECT_EQ(DB_rastercolumn_get_info_by_name(inst_, nullptr, u"", nullptr, nullptr, &out), QO_INVALID_POINTER);
}

TEST_F(InformixRasterColumns, TablesTakeTheirClausesAndTheBusinessTablesGrants) {
  keyword({{"AUX_STORAGE", ""},
           {"BLK_LOB_STORAGE", ""},
           {"BLK_STORAGE", "IN blkspace"},
           {"BND_STORAGE", ""},
           {"RAS_STORAGE", "EXTENT SIZE 32"}});
  const std::string ras = "VYRSCRIPT:editor1.vyr_ras_7", bnd = "VYRSCRIPT:editor1.vyr_bnd_7",
                    aux = "VYRSCRIPT:editor1.vyr_aux_7", blk = "VYRSCRIPT:editor1.vyr_blk_7";
  expect(("CREATE TABLE " + ras +
          " (raster_id INTEGER NOT NULL, raster_flags INTEGER, description VARCHAR(65), UNIQUE (raster_id) CONSTRAINT "
          "vyr_ras_7_uk) EXTENT SIZE 32")
             .c_str());
  grants(ras.c_str());
  expect(("CREATE TABLE " + bnd +
          " (rasterband_id INTEGER NOT NULL, sequence_nbr INTEGER NOT NULL, raster_id INTEGER NOT NULL, name "
          "VARCHAR(65), band_flags INTEGER NOT NULL, band_width INTEGER NOT NULL, band_height INTEGER NOT NULL, "
          "band_types INTEGER NOT NULL, block_width INTEGER NOT NULL, block_height INTEGER NOT NULL, block_origin_x "
          "DOUBLE PRECISION NOT NULL, block_origin_y DOUBLE PRECISION NOT NULL, eminx DOUBLE PRECISION NOT NULL, eminy "
          "DOUBLE PRECISION NOT NULL, emaxx DOUBLE PRECISION NOT NULL, emaxy DOUBLE PRECISION NOT NULL, cdate INTEGER "
          "NOT NULL, mdate INTEGER NOT NULL, UNIQUE (rasterband_id) CONSTRAINT vyr_bnd_7_uk1, UNIQUE (raster_id, "
          "sequence_nbr) CONSTRAINT vyr_bnd_7_uk2)")
             .c_str());
  grants(bnd.c_str());
  expect(("CREATE TABLE " + aux +
          " (rasterband_id INTEGER NOT NULL, type INTEGER NOT NULL, object BYTE NOT NULL, UNIQUE (rasterband_id, type) "
          "CONSTRAINT vyr_aux_7_uk)")
             .c_str());
  grants(aux.c_str());
  // An empty large-object clause: two blanks between BYTE and NOT NULL.
  expect(("CREATE TABLE " + blk +
          " (rasterband_id INTEGER NOT NULL, rrd_factor INTEGER NOT NULL, row_nbr INTEGER NOT NULL, col_nbr INTEGER "
          "NOT NULL, block_data BYTE  NOT NULL ) IN blkspace")
             .c_str());
  grants(blk.c_str());
  expect(("CREATE UNIQUE INDEX vyr_blk_7_uk ON " + blk + " (rasterband_id, rrd_factor, row_nbr, col_nbr) ").c_str());
  EXPECT_EQ(DB_rastercolumn_create_tables(inst_, &column_), 0) << odbc_.faults();
}

// A view's raster column reads its base column's four tables through views of its own,
// each given the view's business table's grants.
TEST_F(InformixRasterColumns, AViewColumnsSideViewsReadTheBaseColumnsTables) {
  QO_RASTERCOLUMN view = column_;
  view.rastercolumn_id = 9;
  view.base_rastercolumn_id = 7;
  std::memcpy(view.table_name, u"images_v", 18);
  for (const char* stem : {"ras", "bnd", "aux", "blk"}) {
    const std::string name = std::string("VYRSCRIPT:editor1.vyr_") + stem;
    expect(("CREATE VIEW " + name + "_9 AS SELECT * FROM " + name + "_7").c_str());
    expect(kGrants);
    odbc_.binds({"editor1", "images_v"});
    odbc_.column("grantee", SQL_WVARCHAR, 128, 0, false);
    odbc_.column("tabauth", SQL_WVARCHAR, 10, 0, false);
    odbc_.row({"alice", "s--------"});
    expect(("GRANT SELECT ON " + name + "_9 TO alice").c_str());
  }
  EXPECT_EQ(DB_rastercolumn_create_views(inst_, &view), 0) << odbc_.faults();
  // A column without a base column makes nothing.
  odbc_.reset();
  view.base_rastercolumn_id = 0;
  EXPECT_EQ(DB_rastercolumn_create_views(inst_, &view), QO_INVALID_PARAM_VALUE) << odbc_.faults();
}

// Privileges on a raster column reach its business table and its four tables: a grant of
// UPDATE gives SELECT with it, and the side tables INSERT and DELETE too, as an update
// rewrites their rows; a revoke takes the mask from all five. A grantee that is no name
// reaches no statement.
TEST_F(InformixRasterColumns, GrantsAndRevokesReachTheBusinessTableAndTheFourTables) {
  column_by_id();
  expect("GRANT UPDATE, SELECT   ON editor1.images TO editor2");
  for (const char* stem : {"ras", "aux", "bnd", "blk"})
    expect((std::string("GRANT UPDATE, INSERT, DELETE, SELECT   ON VYRSCRIPT:editor1.vyr_") + stem + "_7 TO editor2")
               .c_str());
  EXPECT_EQ(DB_rastercolumn_grant_access(inst_, 7, 4, 0, u"editor2"), 0) << odbc_.faults();
  expect("REVOKE UPDATE   ON editor1.images FROM editor2");
  for (const char* stem : {"ras", "aux", "bnd", "blk"})
    expect((std::string("REVOKE UPDATE   ON VYRSCRIPT:editor1.vyr_") + stem + "_7 FROM editor2").c_str());
  EXPECT_EQ(DB_rastercolumn_revoke_access(inst_, 7, 4, u"editor2"), 0) << odbc_.faults();
  EXPECT_EQ(DB_rastercolumn_revoke_access(inst_, 7, 0, u"editor2"), 0) << "nothing to revoke";
  EXPECT_NE(DB_rastercolumn_grant_access(inst_, 7, 2, 0, u"editor2 WITH GRANT OPTION"), 0);
  EXPECT_NE(DB_rastercolumn_revoke_access(inst_, 7, 2, u"x; DROP TABLE y"), 0);
  EXPECT_EQ(odbc_.faults(), "");
}

// Emptying a raster column's tables sets the business table's raster ids NULL with them,
// the adds table's too for a multiversioned table, in one unit of work.
TEST_F(InformixRasterColumns, EmptyingTheTablesClearsTheRowsRasterIdsInOneUnitOfWork) {
  for (const char* stem : {"ras", "bnd", "aux", "blk"})
    expect((std::string("DELETE FROM VYRSCRIPT:editor1.vyr_") + stem + "_7").c_str());
  expect("UPDATE editor1.images SET raster = NULL");
  expect("UPDATE VYRSCRIPT:'editor1'.a3 SET raster = NULL");
  DB_REGINFO reg{};
  reg.registration_id = 3;
  reg.object_flags = DB_REG_MULTIVERSION | DB_REG_RASTER;
  std::memcpy(reg.database_name, u"VYRSCRIPT", 20);
  std::memcpy(reg.owner, u"editor1", 16);
  std::memcpy(reg.table_name, u"images", 14);
  EXPECT_EQ(DB_rastercolumn_truncate_tables(inst_, &column_, &reg), 0) << odbc_.faults();
  EXPECT_EQ(odbc_.transactions(), commit()) << "one unit of work";
}

TEST_F(InformixRasterColumns, TheLargeObjectClauseSitsInsideAndNoClauseOrNameChangesTheStatement) {
  // A clause that would add a statement: nothing is made.
  keyword({{"AUX_STORAGE", ""}, {"BLK_LOB_STORAGE", "IN blobsp; DROP TABLE x"}, {"BLK_STORAGE", ""},
           {"BND_STORAGE", ""}, {"RAS_STORAGE", ""}});
  EXPECT_EQ(DB_rastercolumn_create_tables(inst_, &column_), QO_INVALID_PARAM_VALUE) << odbc_.faults();
  // A column name that is no plain name: nothing is sent.
  odbc_.reset();
  std::memcpy(column_.column_name, u"r;x", 8);
  EXPECT_EQ(DB_rastercolumn_create_user_trigger(inst_, &column_), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_rastercolumn_create_tables(inst_, &column_), QO_INVALID_PARAM_VALUE);
}

TEST_F(InformixRasterColumns, TriggersAreMadeWholeOrNotAtAllAndDroppedQuietly) {
  const std::string procedure =
      "CREATE PROCEDURE RASTER_LAYER_sp_7 (new_id INT, old_id INT, operation CHAR(10))\n"
      "  DEFINE raster_count INT;\n"
      "  IF new_id IS NOT NULL AND (operation = 'INSERT' OR (operation = 'UPDATE' AND old_id IS NULL)) THEN\n"
      "    SELECT COUNT(*) INTO raster_count FROM VYRSCRIPT:editor1.vyr_ras_7 WHERE raster_id = new_id;\n"
      "    IF raster_count = 0 THEN\n"
      "      RAISE EXCEPTION -746, 0, 'Invalid raster ID';\n"
      "    END IF;\n"
      "  ELIF old_id IS NOT NULL AND (operation = 'DELETE' OR (operation = 'UPDATE' AND new_id IS NULL)) THEN\n"
      "    UPDATE VYRSCRIPT:editor1.vyr_ras_7 SET raster_flags = raster_id WHERE raster_id = old_id;\n"
      "  ELIF operation = 'UPDATE' AND new_id <> old_id THEN\n"
      "    RAISE EXCEPTION -746, 0, 'Invalid raster ID';\n"
      "  END IF;\n"
      "END PROCEDURE";
  const char* upd =
      "CREATE TRIGGER RASTER_LAYER_upd_7 UPDATE OF raster ON VYRSCRIPT:editor1.images REFERENCING OLD AS pre NEW AS "
      "post FOR EACH ROW (EXECUTE PROCEDURE RASTER_LAYER_sp_7(post.raster, pre.raster, 'UPDATE'))";
  const char* ins =
      "CREATE TRIGGER RASTER_LAYER_ins_7 INSERT ON VYRSCRIPT:editor1.images REFERENCING NEW AS post FOR EACH ROW "
      "(EXECUTE PROCEDURE RASTER_LAYER_sp_7(post.raster, NULL, 'INSERT'))";
  const char* del =
      "CREATE TRIGGER RASTER_LAYER_del_7 DELETE ON VYRSCRIPT:editor1.images REFERENCING OLD AS pre FOR EACH ROW "
      "(EXECUTE PROCEDURE RASTER_LAYER_sp_7(NULL, pre.raster, 'DELETE'))";
  const char* drops[] = {"DROP TRIGGER RASTER_LAYER_ins_7", "DROP TRIGGER RASTER_LAYER_del_7",
                         "DROP TRIGGER RASTER_LAYER_upd_7", "DROP PROCEDURE RASTER_LAYER_sp_7"};
  for (const char* sql : {procedure.c_str(), upd, ins, del}) expect(sql);
  EXPECT_EQ(DB_rastercolumn_create_user_trigger(inst_, &column_), 0) << odbc_.faults();

  // The insert trigger fails: what was made goes again, the failure is the answer.
  odbc_.reset();
  for (const char* sql : {procedure.c_str(), upd, ins}) expect(sql);
  odbc_.fail("HY000", -908, "the server is gone");
  for (const char* sql : drops) expect(sql);
  odbc_.fail("HY000", -674, "Routine (raster_layer_sp_7) can not be resolved.");
  EXPECT_EQ(DB_rastercolumn_create_user_trigger(inst_, &column_), QO_DB_IO_ERROR) << odbc_.faults();
  EXPECT_EQ(inst_->common.xerr.dbms_code, -908) << "the failure that ended the make";

  // None there: every drop still runs, no error.
  odbc_.reset();
  for (const char* sql : drops) {
    expect(sql);
    odbc_.fail("HY000", -634, "Object does not exist.");
  }
  EXPECT_EQ(DB_rastercolumn_drop_user_trigger(inst_, 7), 0) << odbc_.faults();
}

TEST_F(InformixRasterColumns, ABandUpdateNamesItsTableInAvoidFullAndAnEmptyNameIsNull) {
  column_by_id();
  QO_RASTERBAND band{};
  band.rastercolumn_id = 7;
  band.rasterband_id = 12;
  band.sequence_nbr = 1;
  band.raster_id = 3;
  band.band_flags = 4;
  band.eminx = 0;
  band.eminy = 0;
  band.emaxx = 255;
  band.emaxy = 127;
  band.band_width = 256;
  band.band_height = 128;
  band.band_types = 8;
  band.block_width = band.block_height = 128;
  band.block_origin_x = 0.5;
  band.block_origin_y = -0.5;
  expect(
      "UPDATE /*+AVOID_FULL(VYRSCRIPT:editor1.vyr_bnd_7)*/VYRSCRIPT:editor1.vyr_bnd_7 SET sequence_nbr = ?, raster_id "
      "= ?, band_flags = ?, eminx = ?, eminy = ?, emaxx = ?, emaxy = ?, mdate = ?, name = ?, band_width = ?, "
      "band_height = ?, band_types = ?, block_width = ?, block_height = ?, block_origin_x = ?, block_origin_y = ? "
      "WHERE rasterband_id = ?");
  odbc_.binds({"1", "3", "4", "0", "0", "255", "127", "<now>", "<null>", "256", "128", "8", "128", "128", "0.5", "-0.5",
               "12"});
  EXPECT_EQ(DB_rasterband_def_update(inst_, &band), 0) << odbc_.faults();
  EXPECT_EQ(odbc_.transactions(), commit());
}

TEST_F(InformixRasterColumns, SettingABlockRangeAsideAndRestoringItNegatesTheSameIdsTwice) {
  column_by_id();
  QO_RASTERBAND band{};
  band.rastercolumn_id = 7;
  band.rasterband_id = 12;
  QO_TILE_WINDOW window{};
  window.min_col = 2;
  window.min_row = 0;
  window.max_col = 5;
  window.max_row = 3;
  const char* negate =
      "UPDATE /*+AVOID_FULL(VYRSCRIPT:editor1.vyr_blk_7)*/VYRSCRIPT:editor1.vyr_blk_7 SET rasterband_id = "
      "-rasterband_id WHERE rasterband_id = ? AND rrd_factor = ? AND row_nbr >= ? AND row_nbr <= ? AND col_nbr >= ? "
      "AND col_nbr <= ?";
  // Level 0 over the window, level 1 over its bounds halved; each level committed.
  for (const char* id : {"12", "-12"}) {
    SCOPED_TRACE(id);
    if (id[0] == '-') odbc_.reset();  // the column's row is cached from the first read
    expect(negate);
    odbc_.binds({id, "0", "0", "3", "2", "5"});
    odbc_.binds({id, "1", "0", "1", "1", "2"});
    const int rc = id[0] == '-' ? DB_rasterband_restore_pyramid(inst_, &band, &window, 0, 1)
                                : DB_rasterband_save_pyramid(inst_, &band, &window, 0, 1);
    EXPECT_EQ(rc, 0) << odbc_.faults();
    EXPECT_EQ(odbc_.transactions(), commit() + commit());
  }
  // Deleting the range names the table in the directive too.
  odbc_.reset();
  expect("DELETE /*+AVOID_FULL(VYRSCRIPT:editor1.vyr_blk_7)*/ FROM VYRSCRIPT:editor1.vyr_blk_7 WHERE rasterband_id = "
         "? AND rrd_factor = ? AND row_nbr >= ? AND row_nbr <= ? AND col_nbr >= ? AND col_nbr <= ?");
  odbc_.binds({"12", "0", "0", "3", "2", "5"});
  EXPECT_EQ(DB_rasterband_delete_tiles(inst_, &band, &window), 0) << odbc_.faults();
}

class InformixStreamRaster : public ifxtest::ScriptedStream {
 protected:
  void expect(const char* sql) {
    odbc_.expect(sql);
    odbc_.on_connection(first_);
  }
};

TEST_F(InformixStreamRaster, AConflictingWriteSetsLevelZeroBlocksAsideOnOneStatement) {
  odbc_.reset();
  expect((std::string(kSelect) + "WHERE rastercolumn_id = ? ").c_str());
  odbc_.binds({"7"});
  script_column_row(odbc_);
  ASSERT_EQ(DB_stream_set_rastercolumn_id(stream_, 7), 0) << odbc_.faults();
  int32_t id = 0;
  ASSERT_EQ(DB_stream_get_rastercolumn_id(stream_, &id), 0);
  EXPECT_EQ(id, 7);
  expect(
      "UPDATE /*+AVOID_FULL(VYRSCRIPT:editor1.vyr_blk_7)*/VYRSCRIPT:editor1.vyr_blk_7 SET rasterband_id = "
      "-rasterband_id WHERE rasterband_id = ? AND rrd_factor = ? AND row_nbr = ? AND col_nbr = ?");
  odbc_.binds({"12", "0", "2", "3"});
  odbc_.binds({"12", "0", "4", "5"});
  QO_RASTERTILE tile{};
  tile.rasterband_id = 12;
  tile.level = 3;  // a conflict is always the full-resolution block
  tile.row = 2;
  tile.column = 3;
  EXPECT_EQ(DB_stream_save_conflict_tile(stream_, &tile), 0) << odbc_.faults();
  tile.row = 4;
  tile.column = 5;
  EXPECT_EQ(DB_stream_save_conflict_tile(stream_, &tile), 0) << odbc_.faults();
  EXPECT_EQ(odbc_.transactions(), "") << "the conflicting write's transaction holds them";
}

}  // namespace ifx_raster_columns_test
