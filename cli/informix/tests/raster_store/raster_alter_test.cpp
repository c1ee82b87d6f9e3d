// A raster column added to an Informix business table: refused while rows hold values in
// a column of that name; else the column with its index and its triggers, and for a
// multiversioned table the same column and index on its adds table; a failing step ends
// the add with its code and sends nothing after it. The side tables or views dropped,
// one already gone no failure.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_column_record.h"
#include "vyr/reginfo.h"

namespace ifx_raster_alter_test {

constexpr const char* kCount = "SELECT COUNT(*) FROM editor1.images t WHERE t.raster IS NOT NULL";
constexpr const char* kAlter = "ALTER TABLE editor1.images ADD raster INTEGER DEFAULT NULL";
constexpr const char* kIndex = "CREATE INDEX VYR_RIX_7 ON editor1.images (raster)";

class InformixRasterAlter : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    column_.rastercolumn_id = 7;
    vyr::core::wcopy(column_.database_name, QO_RASTERCOLUMN_NAME_LEN, u"VYRSCRIPT");
    vyr::core::wcopy(column_.owner, QO_RASTERCOLUMN_NAME_LEN, u"editor1");
    vyr::core::wcopy(column_.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"images");
    vyr::core::wcopy(column_.column_name, QO_RASTERCOLUMN_NAME_LEN, u"raster");
    reg_.registration_id = 5;
    vyr::core::wcopy(reg_.database_name, DB_REGINFO_NAME_LEN, u"VYRSCRIPT");
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"editor1");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"images");
  }
  void count(const char* sql, const char* held) {
    expect(sql);
    odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
    odbc_.row({held});
  }
  // The procedure and its three triggers, as the trigger export makes them.
  void triggers() {
    expect(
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
        "END PROCEDURE");
    expect("CREATE TRIGGER RASTER_LAYER_upd_7 UPDATE OF raster ON VYRSCRIPT:editor1.images REFERENCING OLD AS pre "
           "NEW AS post FOR EACH ROW (EXECUTE PROCEDURE RASTER_LAYER_sp_7(post.raster, pre.raster, 'UPDATE'))");
    expect("CREATE TRIGGER RASTER_LAYER_ins_7 INSERT ON VYRSCRIPT:editor1.images REFERENCING NEW AS post FOR EACH "
           "ROW (EXECUTE PROCEDURE RASTER_LAYER_sp_7(post.raster, NULL, 'INSERT'))");
    expect("CREATE TRIGGER RASTER_LAYER_del_7 DELETE ON VYRSCRIPT:editor1.images REFERENCING OLD AS pre FOR EACH "
           "ROW (EXECUTE PROCEDURE RASTER_LAYER_sp_7(NULL, pre.raster, 'DELETE'))");
  }
  QO_RASTERCOLUMN column_{};
  DB_REGINFO reg_{};
};

TEST_F(InformixRasterAlter, TheColumnItsIndexAndItsTriggersAreAddedToTheTableAndItsAddsTable) {
  // A plain table whose column is not there yet.
  expect(kCount);
  odbc_.fail_prepare("42S22", -217, "Column (raster) not found in any table in the query (or SLV is undefined).");
  expect(kAlter);
  expect(kIndex);
  triggers();
  EXPECT_EQ(DB_rastercolumn_alter_user_table(inst_, &column_, &reg_), 0) << odbc_.faults();
  EXPECT_EQ(inst_->common.xerr.code, 0) << "the missing column is no failure";

  // A multiversioned table: the adds table takes the column too; a column there already
  // is taken as it is.
  odbc_.reset();
  reg_.object_flags |= DB_REG_MULTIVERSION;
  count("SELECT COUNT(*) FROM (SELECT a.raster FROM VYRSCRIPT:'editor1'.a5 a WHERE a.raster IS NOT NULL UNION "
        "SELECT b.raster FROM editor1.images b WHERE b.raster IS NOT NULL)",
        "0");
  expect(kAlter);
  odbc_.fail("42S21", -328, "Column (raster) already exists in the table.");
  expect(kIndex);
  triggers();
  expect("ALTER TABLE VYRSCRIPT:'editor1'.a5 ADD raster INTEGER DEFAULT NULL");
  expect("CREATE INDEX VYR_RIX_7_a ON VYRSCRIPT:'editor1'.a5 (raster)");
  EXPECT_EQ(DB_rastercolumn_alter_user_table(inst_, &column_, &reg_), 0) << odbc_.faults();
}

TEST_F(InformixRasterAlter, HeldValuesOrAFailingStepEndTheAddWithItsCode) {
  // Rows holding values would name rasters the new tables lack: nothing is altered.
  count(kCount, "2");
  EXPECT_EQ(DB_rastercolumn_alter_user_table(inst_, &column_, &reg_), QO_ROWID_IS_RASTER_COLUMN) << odbc_.faults();

  // The index fails: no trigger is made.
  odbc_.reset();
  count(kCount, "0");
  expect(kAlter);
  expect(kIndex);
  odbc_.fail("HY000", -908, "the server is gone");
  EXPECT_EQ(DB_rastercolumn_alter_user_table(inst_, &column_, &reg_), QO_DB_IO_ERROR) << odbc_.faults();
  EXPECT_EQ(inst_->common.xerr.dbms_code, -908);

  // A name that would change the statements reaches none.
  odbc_.reset();
  vyr::core::wcopy(column_.column_name, QO_RASTERCOLUMN_NAME_LEN, u"r;drop table x");
  EXPECT_EQ(DB_rastercolumn_alter_user_table(inst_, &column_, &reg_), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_rastercolumn_alter_user_table(inst_, &column_, nullptr), QO_INVALID_POINTER);
}

TEST_F(InformixRasterAlter, SideTablesOrViewsAreDroppedAndAMissingOneIsGone) {
  struct Case {
    int (*run)(DB_INSTANCE*, const QO_RASTERCOLUMN*);
    const char* kind;
  } cases[] = {{DB_rastercolumn_drop_tables, "DROP TABLE "}, {DB_rastercolumn_drop_views, "DROP VIEW "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    odbc_.reset();
    for (const char* t : {"vyr_ras_7", "vyr_bnd_7", "vyr_blk_7", "vyr_aux_7"}) {
      expect((std::string(c.kind) + "VYRSCRIPT:editor1." + t).c_str());
      // The bands' object is gone already: no failure.
      if (std::string(t) == "vyr_bnd_7")
        odbc_.fail("42S02", -206, "The specified table (vyr_bnd_7) is not in the database.");
    }
    EXPECT_EQ(c.run(inst_, &column_), 0) << odbc_.faults();
    EXPECT_EQ(inst_->common.xerr.code, 0);
  }
  // Another failure ends the drops with its code.
  odbc_.reset();
  expect("DROP TABLE VYRSCRIPT:editor1.vyr_ras_7");
  odbc_.fail("HY000", -908, "the server is gone");
  EXPECT_EQ(DB_rastercolumn_drop_tables(inst_, &column_), QO_DB_IO_ERROR) << odbc_.faults();
  // An owner that would change the statement reaches none.
  odbc_.reset();
  vyr::core::wcopy(column_.owner, QO_RASTERCOLUMN_NAME_LEN, u"x;drop");
  EXPECT_EQ(DB_rastercolumn_drop_tables(inst_, &column_), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_rastercolumn_drop_views(inst_, nullptr), QO_INVALID_POINTER);
}

}  // namespace ifx_raster_alter_test
