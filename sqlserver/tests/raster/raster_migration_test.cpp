// A raster column's move to ST_Raster storage over the scripted driver.
#include <map>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "catalog/mss_procedures.h"
#include "raster/mss_raster_migration.h"
#include "raster_script.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"

namespace {

using namespace rastertest;
namespace mss = vyr::sqlserver;

DB_REGINFO g_reg;

void expect_type_schema(vyr::odbc::ScriptedOdbc& odbc) {
  odbc.expect("SELECT SCHEMA_NAME(schema_id) FROM sys.types WHERE name = 'ST_Raster'");
  odbc.column("schema", SQL_WVARCHAR, 128, 0, true);
  odbc.row({"vyr"});
}

// The three triggers of an ST_Raster column on the business table.
void expect_st_triggers(vyr::odbc::ScriptedOdbc& odbc, DB_INSTANCE* inst) {
  odbc.expect(
      "SELECT c.name,t.name,c.is_nullable,c.max_length,c.precision,c.scale,t2.name     FROM sys.columns c INNER JOIN "
      "sys.types t ON t.user_type_id  = c.user_type_id     INNER JOIN sys.objects o ON o.object_id = c.object_id     LEFT "
      "OUTER JOIN sys.types t2 on t.system_type_id = t2.user_type_id     WHERE o.name = ? and  schema_name(o.schema_id) = "
      "?     ORDER BY c.column_id");
  for (const char* n : {"name", "type"}) odbc.column(n, SQL_WVARCHAR, 128, 0, true);
  for (const char* n : {"is_nullable", "max_length", "precision", "scale"}) odbc.column(n, SQL_INTEGER, 10, 0, true);
  odbc.column("base", SQL_WVARCHAR, 128, 0, true);
  odbc.row({"OBJECTID", "int", "0", "4", "10", "0", nullptr});
  odbc.row({"image", "ST_Raster", "1", "-1", "0", "0", "varbinary"});
  expect_type_schema(odbc);
  const std::map<std::string, std::u16string> names = {
      {"table", u"[EDITOR1].[parcels]"},
      {"column", u"[image]"},
      {"raster_column", u"[image]"},
      {"schema", u"[vyr]"},
      {"id", u"7"},
      {"reinsert", u"INSERT INTO [EDITOR1].[parcels] ([OBJECTID],[image]) SELECT [OBJECTID],@imgCol FROM inserted"}};
  for (const char* t : {"INS", "UPD"}) {
    std::map<std::string, std::u16string> v = names;
    v["trigger"] = u"RASTER_LAYER_" + vyr::core::widen(t) + u"_7";
    odbc.expect(vyr::core::narrow(mss::db_sql_object_text(
                                      inst, std::string(t) == "INS" ? "raster_st_insert_trigger" : "raster_st_update_trigger", v))
                    .c_str());
  }
  odbc.expect(
      "CREATE TRIGGER RASTER_LAYER_DEL_7 ON [EDITOR1].[parcels] FOR DELETE AS IF @@ROWCOUNT = 0 RETURN; BEGIN DECLARE "
      "@imgCol [vyr].ST_Raster; DECLARE del_cursor CURSOR FOR SELECT [image] FROM deleted; OPEN del_cursor; FETCH NEXT "
      "FROM del_cursor INTO @imgCol; WHILE @@FETCH_STATUS = 0 BEGIN IF @imgCol IS NOT NULL BEGIN EXEC "
      "[vyr].st_raster_triggerDelete @imgCol; END FETCH NEXT FROM del_cursor INTO @imgCol; END CLOSE del_cursor; "
      "DEALLOCATE del_cursor; END");
}

void expect_column_check(vyr::odbc::ScriptedOdbc& odbc, const char* count) {
  odbc.expect("SELECT COUNT(*) FROM sys.columns WHERE object_id = OBJECT_ID(?) AND name = ?");
  odbc.column("n", SQL_INTEGER, 10, 0, false);
  odbc.row({count});
}

// DB_table_drop_column of a column without default and index.
void expect_column_drop(vyr::odbc::ScriptedOdbc& odbc, const std::string& table, const std::string& column) {
  odbc.expect("SELECT o.name from sys.sysobjects o INNER JOIN sys.syscolumns c     ON o.id = c.cdefault WHERE c.id = "
              "OBJECT_ID(?) AND     c.name= ?");
  odbc.column("name", SQL_WVARCHAR, 128, 0, false);
  odbc.expect(
      "SELECT DISTINCT i.name, i.index_id FROM sys.indexes i INNER JOIN sys.index_columns ic ON i.object_id = "
      "ic.object_id AND i.index_id = ic.index_id INNER JOIN sys.columns c ON ic.object_id = c.object_id AND "
      "ic.column_id = c.column_id WHERE i.object_id = object_id(?) AND i.index_id > 0 AND c.name = ? ORDER BY "
      "i.index_id");
  odbc.column("name", SQL_WVARCHAR, 128, 0, false);
  odbc.column("index_id", SQL_INTEGER, 10, 0, false);
  odbc.expect(("ALTER TABLE " + table + " DROP COLUMN [" + column + "]").c_str());
}

// The drops of every trigger name a raster column can have; the binary column's two are
// there.
void expect_trigger_drops(vyr::odbc::ScriptedOdbc& odbc, bool binary = true) {
  for (const char* n : {"RASTER_LAYER_INS_7", "RASTER_LAYER_DEL_7", "RASTER_LAYER_UPD_7", "RASTER_LAYER_7",
                        "INSERT_RASTER_LAYER_7", "RASTER_LAYER_INS_7_a", "RASTER_LAYER_DEL_7_a", "RASTER_LAYER_UPD_7_a"}) {
    const std::string name = n;
    odbc.expect(("DROP TRIGGER " + name).c_str());
    if (!binary || (name != "RASTER_LAYER_7" && name != "INSERT_RASTER_LAYER_7"))
      odbc.fail("42S02", 3701, "Cannot drop the trigger, because it does not exist.");
  }
}

class MssRasterMigration : public RasterScripted {
 protected:
  void ready(int32_t flags) {
    open_ready();
    g_reg = raster_registration(12, u"parcels");
    g_reg.object_flags |= flags;
    inst_->common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR*, DB_REGINFO* out) -> int32_t {
      *out = g_reg;
      return 0;
    };
  }
};

TEST_F(MssRasterMigration, Discover) {
  ready(0);
  expect_keyword(odbc_, {{"ST", "RASTER_STORAGE", "ST_RASTER"}});
  expect_rastercolumn_rows(odbc_, select_from() + " WHERE  owner = ? AND table_name = ?  AND raster_column = ?",
                           {rastercolumn_row("7", "EDITOR1", false, "0")});
  odbc_.expect("ALTER TABLE [gisdb].[EDITOR1].[VYR_blk_7] ALTER COLUMN [block_data] VARBINARY(MAX)");
  odbc_.expect("{ ? = call gisdb.vyr.VYR_table_lock_def_insert (?,?,?) }");
  odbc_.output(1, "0");
  odbc_.expect("{ call gisdb.vyr.VYR_registry_def_update (?, ?, ?, ?, ?, ?, ?) }");
  expect_type_schema(odbc_);
  odbc_.expect("ALTER TABLE [gisdb].[EDITOR1].[parcels] ADD [VYR_CONVERSION] [vyr].ST_Raster NULL");
  odbc_.expect("SELECT raster_id,rasterband_id,sequence_nbr,band_types,band_width,band_height,eminx,eminy,emaxx,emaxy,"
      "block_origin_x,block_origin_y,block_width,block_height,band_flags FROM [gisdb].[EDITOR1].[VYR_bnd_7] b WHERE "
      "b.raster_id IN (SELECT [image] FROM [gisdb].[EDITOR1].[parcels]) ORDER BY RASTER_ID,RASTERBAND_ID");
  for (const char* c : {"raster_id", "rasterband_id", "sequence_nbr", "band_types", "band_width", "band_height"})
    odbc_.column(c, SQL_INTEGER, 10, 0, false);
  for (const char* c : {"eminx", "eminy", "emaxx", "emaxy", "block_origin_x", "block_origin_y"})
    odbc_.column(c, SQL_DOUBLE, 15, 0, false);
  for (const char* c : {"block_width", "block_height", "band_flags"}) odbc_.column(c, SQL_INTEGER, 10, 0, false);
  odbc_.row({"4", "40", "1", "5", "256", "128", "0", "0", "256", "128", "0", "128", "64", "64", "0"});
  odbc_.row({"4", "41", "2", "5", "256", "128", "0", "0", "256", "128", "0", "128", "64", "64", "0"});
  odbc_.row({"6", "60", "1", "5", "32", "32", "0", "0", "32", "32", "0", "32", "32", "32", "0"});
  odbc_.expect("UPDATE [gisdb].[EDITOR1].[parcels] SET [VYR_CONVERSION] = ? WHERE [image] = ?");
  odbc_.expect("{ call gisdb.vyr.VYR_rascol_def_update_migrate (?, ?, ?, ?, ?, ?) }");
  expect_trigger_drops(odbc_);
  expect_column_check(odbc_, "1");
  expect_column_drop(odbc_, "[EDITOR1].[PARCELS]", "image");
  odbc_.expect("{ call sp_rename (?, ?, 'COLUMN') }");
  odbc_.expect("{ call gisdb.vyr.VYR_rascol_def_update_migrate (?, ?, ?, ?, ?, ?) }");
  expect_st_triggers(odbc_, inst_);
  odbc_.expect("drop table [gisdb].[EDITOR1].[VYR_bnd_7]");
  odbc_.expect("drop table [gisdb].[EDITOR1].[VYR_ras_7]");
  odbc_.expect("{ call gisdb.vyr.VYR_registry_def_update (?, ?, ?, ?, ?, ?, ?) }");
  odbc_.expect("{ ? = call gisdb.vyr.VYR_table_lock_def_delete (?,?) }");
  odbc_.output(1, "0");
  int rc = DB_rastercolumn_migrate_storage(inst_, u"parcels", u"image", u"ST");
  std::printf("rc=%d\nPARAMS %s\n", rc, odbc_.params_log().c_str());
}

}  // namespace
