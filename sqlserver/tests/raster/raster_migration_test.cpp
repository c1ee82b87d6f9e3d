// A raster column's move to ST_Raster storage over the scripted driver: the whole move
// of a binary column (values, registry row, record, triggers, side tables, mark) and of a
// multiversioned table's, the refusals before any change, a copy that fails (the
// conversion column goes, the old column stays), a lock held or failing, and the next
// call after an interruption (a cut-short copy taken back, a replaced column finished,
// nothing dropped unless the conversion column is there, a column named back given its
// triggers).
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "catalog/mss_procedures.h"
#include "raster/mss_raster_migration.h"
#include "stream/mss_st_raster_value.h"
#include "raster_script.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"

namespace raster_migration_test {

using namespace rastertest;
namespace mss = vyr::sqlserver;

DB_REGINFO g_reg;
// The registry rows each read of the hook gives, in turn; the last stays.
std::vector<std::vector<DB_COLUMN_REGINFO>> g_rows;
std::vector<DB_COLUMN_REGINFO> g_given;

DB_COLUMN_REGINFO registry_row(const char16_t* column, int32_t flags) {
  DB_COLUMN_REGINFO r{};
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"gisdb");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  vyr::core::wcopy(r.column_name, DB_COLREG_COLUMN_LEN, column);
  r.vyr_type = std::u16string(column) == u"OBJECTID" ? DB_CT_INTEGER : DB_CT_RASTER;
  r.object_flags = flags;
  return r;
}

constexpr const char* kRecordWrite = "{ call gisdb.vyr.VYR_rascol_def_update_migrate (?, ?, ?, ?, ?, ?) }";
constexpr const char* kRegistryWrite = "{ call gisdb.vyr.VYR_registry_def_update (?, ?, ?, ?, ?, ?, ?) }";
constexpr const char* kColumnRegistryWrite =
    "{ call gisdb.vyr.VYR_col_registry_def_update (?, ?, ?, ?, ?, ?, ?, ?, ?, ?,?) }";
constexpr const char* kBandSelect =
    "SELECT raster_id,rasterband_id,sequence_nbr,band_types,band_width,band_height,eminx,eminy,emaxx,emaxy,"
    "block_origin_x,block_origin_y,block_width,block_height,band_flags FROM [gisdb].[EDITOR1].[VYR_bnd_7] b WHERE "
    "b.raster_id IN (SELECT [image] FROM [gisdb].[EDITOR1].[parcels]) ORDER BY RASTER_ID,RASTERBAND_ID";
constexpr const char* kValueUpdate = "UPDATE [gisdb].[EDITOR1].[parcels] SET [VYR_CONVERSION] = ? WHERE [image] = ?";
constexpr const char* kAddConversion = "ALTER TABLE [gisdb].[EDITOR1].[parcels] ADD [VYR_CONVERSION] [vyr].ST_Raster NULL";

// The exclusive lock of registration 12, taken or released by connection 0.
void expect_lock(vyr::odbc::ScriptedOdbc& odbc, bool take, const char* answer = "0") {
  if (take) {
    odbc.expect("{ ? = call gisdb.vyr.VYR_table_lock_def_insert (?,?,?) }");
    odbc.binds({"<out>", "0", "12", "E"});
  } else {
    odbc.expect("{ ? = call gisdb.vyr.VYR_table_lock_def_delete (?,?) }");
    odbc.binds({"<out>", "0", "12"});
  }
  odbc.output(1, answer);
}

// The registry row of registration 12 with these flags (the migration mark set or not).
void expect_registry_write(vyr::odbc::ScriptedOdbc& odbc, int32_t flags) {
  odbc.expect(kRegistryWrite);
  odbc.binds({"OBJECTID", "<null>", std::to_string(flags), "<null>", "0", "12", "<null>"});
}

// The raster column's registry row renamed between its name and the conversion column's,
// with the conversion mark (0x10000000) beside its flags.
void expect_column_registry_rename(vyr::odbc::ScriptedOdbc& odbc, const char* to, const char* from,
                                   const char* flags = "268435460") {
  odbc.expect(kColumnRegistryWrite);
  odbc.binds({"gisdb", "parcels", "EDITOR1", to, "9", "<null>", "<null>", "<null>", flags, "7", from});
}

// The record of column 7 written: to the conversion column with its old name kept, or
// back to its old name.
void expect_record_write(vyr::odbc::ScriptedOdbc& odbc, bool to_conversion) {
  odbc.expect(kRecordWrite);
  if (to_conversion) odbc.binds({"7", "image", "<null>", "1", "1245184", "VYR_CONVERSION"});
  else odbc.binds({"7", "<null>", "<null>", "1", "1245184", "image"});
}

// The band rows of rasters 4 (two bands) and 6.
void expect_band_rows(vyr::odbc::ScriptedOdbc& odbc) {
  odbc.expect(kBandSelect);
  for (const char* c : {"raster_id", "rasterband_id", "sequence_nbr", "band_types", "band_width", "band_height"})
    odbc.column(c, SQL_INTEGER, 10, 0, false);
  for (const char* c : {"eminx", "eminy", "emaxx", "emaxy", "block_origin_x", "block_origin_y"})
    odbc.column(c, SQL_DOUBLE, 15, 0, false);
  for (const char* c : {"block_width", "block_height", "band_flags"}) odbc.column(c, SQL_INTEGER, 10, 0, false);
  odbc.row({"4", "40", "1", "5", "256", "128", "0", "0", "256", "128", "0", "128", "64", "64", "0"});
  odbc.row({"4", "41", "2", "5", "256", "128", "0", "0", "256", "128", "0", "128", "64", "64", "0"});
  odbc.row({"6", "60", "1", "5", "32", "32", "0", "0", "32", "32", "0", "32", "32", "32", "0"});
}

// The value the move must write for a raster of those band rows: `count` bands from
// `first_band` on, each `width` x `height` in blocks of `block`.
std::string value_of_raster(int32_t raster, int32_t first_band, int count, int32_t width, int32_t height,
                            int32_t block) {
  std::vector<QO_RASTERBAND> bands(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    QO_RASTERBAND& b = bands[size_t(i)];
    b = QO_RASTERBAND{};
    b.raster_id = raster;
    b.rastercolumn_id = 7;
    b.rasterband_id = first_band + i;
    b.sequence_nbr = 1 + i;
    b.band_types = 5;
    b.band_width = width;
    b.band_height = height;
    b.emaxx = width;
    b.emaxy = height;
    b.block_origin_y = height;
    b.block_width = b.block_height = block;
  }
  std::vector<uint8_t> bytes;
  EXPECT_EQ(mss::db_st_raster_write_value(bands.data(), count, false, &bytes), 0);
  return std::string(bytes.begin(), bytes.end());
}
std::string value_of_raster_4() { return value_of_raster(4, 40, 2, 256, 128, 64); }
std::string value_of_raster_6() { return value_of_raster(6, 60, 1, 32, 32, 32); }

void expect_type_schema(vyr::odbc::ScriptedOdbc& odbc) {
  odbc.expect("SELECT SCHEMA_NAME(schema_id) FROM sys.types WHERE name = 'ST_Raster'");
  odbc.column("schema", SQL_WVARCHAR, 128, 0, true);
  odbc.row({"vyr"});
}

// The three triggers of an ST_Raster column on the business table.
void expect_st_triggers(vyr::odbc::ScriptedOdbc& odbc, DB_INSTANCE* inst) {
  // the table's columns come from the registry rows, its raster column from the
  // catalogue; then the type's schema
  expect_rastercolumn_rows(odbc, select_from() + " WHERE database_name = ? AND owner = ? AND table_name = ?",
                           {rastercolumn_row("7", "EDITOR1", false, "1245184")});
  odbc.binds({"GISDB", "EDITOR1", "PARCELS"});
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

// Whether the table (the business table, or the adds table a12) has the conversion column.
void expect_column_check(vyr::odbc::ScriptedOdbc& odbc, const char* count, const char* table = "parcels") {
  odbc.expect("SELECT COUNT(*) FROM sys.columns WHERE object_id = OBJECT_ID(?) AND name = ?");
  odbc.binds({std::string("gisdb.EDITOR1.") + table, "VYR_CONVERSION"});
  odbc.column("n", SQL_INTEGER, 10, 0, false);
  odbc.row({count});
}

// DB_table_drop_column of a column without default and index.
// The table and the column, folded, bind its default's and its indexes' look-ups.
void expect_column_drop(vyr::odbc::ScriptedOdbc& odbc, const std::string& table, const std::string& column) {
  std::string folded = column;
  for (char& c : folded) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  odbc.expect("SELECT o.name from sys.sysobjects o INNER JOIN sys.syscolumns c     ON o.id = c.cdefault WHERE c.id = "
              "OBJECT_ID(?) AND     c.name= ?");
  odbc.binds({table, folded});
  odbc.column("name", SQL_WVARCHAR, 128, 0, false);
  odbc.expect(
      "SELECT DISTINCT i.name, i.index_id FROM sys.indexes i INNER JOIN sys.index_columns ic ON i.object_id = "
      "ic.object_id AND i.index_id = ic.index_id INNER JOIN sys.columns c ON ic.object_id = c.object_id AND "
      "ic.column_id = c.column_id WHERE i.object_id = object_id(?) AND i.index_id > 0 AND c.name = ? ORDER BY "
      "i.index_id");
  odbc.binds({table, folded});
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

QO_RASTERCOLUMN raster_column_of_parcels() {
  QO_RASTERCOLUMN c = raster_column(0);
  vyr::core::wcopy(c.owner, QO_RASTERCOLUMN_NAME_LEN, u"EDITOR1");
  return c;
}

class MssRasterMigration : public RasterScripted {
 protected:
  void ready(int32_t flags = 0) {
    open_ready();
    g_reg = raster_registration(12, u"parcels");
    g_reg.object_flags |= flags;
    g_rows = {{registry_row(u"OBJECTID", 0), registry_row(u"image", 4)}};
    inst_->common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR*, DB_REGINFO* out) -> int32_t {
      *out = g_reg;
      return 0;
    };
    inst_->common.hooks.column_defs_hook = [](void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out,
                                              int16_t* count) -> int32_t {
      g_given = g_rows.front();
      if (g_rows.size() > 1) g_rows.erase(g_rows.begin());
      *out = g_given.data();
      *count = int16_t(g_given.size());
      return 0;
    };
  }
  // The export's reads before any change: the keyword and the record (by its name, or by
  // the conversion column's name after a replacement).
  void expect_reads(const char* mask, bool replaced = false) {
    expect_keyword(odbc_, {{"ST", "RASTER_STORAGE", "ST_RASTER"}}, "ST");
    const std::string where = select_from() + " WHERE  owner = ? AND table_name = ?  AND raster_column = ?";
    if (!replaced) {
      expect_rastercolumn_rows(odbc_, where, {rastercolumn_row("7", "EDITOR1", false, mask)});
      odbc_.binds({"EDITOR1", "PARCELS", "IMAGE"});
      return;
    }
    expect_rastercolumn_rows(odbc_, where, {});
    odbc_.binds({"EDITOR1", "PARCELS", "IMAGE"});
    std::vector<const char*> row = rastercolumn_row("7", "EDITOR1", false, mask);
    row[1] = "image";
    row[5] = "VYR_CONVERSION";
    expect_rastercolumn_rows(odbc_, where, {row});
    odbc_.binds({"EDITOR1", "PARCELS", "VYR_CONVERSION"});
  }
  // The conversion column's values: raster 4's two bands in one value, then raster 6's.
  void expect_value_updates() {
    odbc_.expect(kValueUpdate);
    odbc_.binds({value_of_raster_4(), "4"});
    odbc_.binds({value_of_raster_6(), "6"});
  }
  void expect_rename_back(const char* table) {
    odbc_.expect("{ call sp_rename (?, ?, 'COLUMN') }");
    odbc_.binds({std::string("[EDITOR1].[") + table + "].[VYR_CONVERSION]", "image"});
  }
  // From the conversion column holding every value on: the old column replaced by it,
  // the registry row and the record named back, the triggers of ST_Raster storage, the
  // side tables dropped and the mark cleared.
  void expect_completion(bool conversion_there) {
    expect_trigger_drops(odbc_, !conversion_there ? false : true);
    expect_column_check(odbc_, conversion_there ? "1" : "0");
    if (conversion_there) {
      expect_column_drop(odbc_, "[EDITOR1].[PARCELS]", "image");
      expect_rename_back("PARCELS");
    }
    expect_column_registry_rename(odbc_, "image", "VYR_CONVERSION");
    expect_record_write(odbc_, false);
    expect_st_triggers(odbc_, inst_);
    odbc_.expect("drop table [gisdb].[EDITOR1].[VYR_bnd_7]");
    odbc_.expect("drop table [gisdb].[EDITOR1].[VYR_ras_7]");
    expect_registry_write(odbc_, DB_REG_RASTER);  // the mark cleared
  }
};

TEST_F(MssRasterMigration, ABinaryColumnMovesWholeAndEndsWithoutTheMark) {
  ready();
  expect_reads("0");
  odbc_.expect("ALTER TABLE [gisdb].[EDITOR1].[VYR_blk_7] ALTER COLUMN [block_data] VARBINARY(MAX)");
  expect_lock(odbc_, true);
  expect_registry_write(odbc_, DB_REG_RASTER | mss::kRegMigrating);
  expect_type_schema(odbc_);
  odbc_.expect(kAddConversion);
  expect_band_rows(odbc_);
  expect_value_updates();
  expect_column_registry_rename(odbc_, "VYR_CONVERSION", "image");
  expect_record_write(odbc_, true);
  expect_completion(true);
  expect_lock(odbc_, false);
  // the second read finds the row the first rename wrote
  g_rows.push_back({registry_row(u"OBJECTID", 0), registry_row(u"VYR_CONVERSION", 0x10000004)});
  g_rows.push_back({registry_row(u"OBJECTID", 0), registry_row(u"image", 0x10000004)});
  EXPECT_EQ(DB_rastercolumn_migrate_storage(inst_, u"parcels", u"image", u"ST"), 0);
  const std::string log = odbc_.params_log();
  // the mark set, then cleared; DB_REG_RASTER kept
  EXPECT_NE(log.find("3=" + std::to_string(DB_REG_RASTER | mss::kRegMigrating) + ";"), std::string::npos) << log;
  EXPECT_NE(log.find("3=" + std::to_string(DB_REG_RASTER) + ";"), std::string::npos) << log;
  // raster 4's two bands in one value, then raster 6's
  EXPECT_NE(log.find(value_of_raster_4() + ";2=4;"), std::string::npos);
  EXPECT_NE(log.find(";2=6;"), std::string::npos);
  // the record names the conversion column (the old name kept) and then the old name
  EXPECT_NE(log.find("1=7;2=image;3=<null>;4=1;5=1245184;6=VYR_CONVERSION;"), std::string::npos) << log;
  EXPECT_NE(log.find("1=7;2=<null>;3=<null>;4=1;5=1245184;6=image;"), std::string::npos) << log;
  EXPECT_NE(log.find("1=[EDITOR1].[PARCELS].[VYR_CONVERSION];2=image;"), std::string::npos) << log;
  // the registry row named for the conversion column, then back
  EXPECT_NE(log.find("4=VYR_CONVERSION;5=9;6=<null>;7=<null>;8=<null>;9=268435460;10=7;11=image;"), std::string::npos);
  EXPECT_NE(log.find("4=image;5=9;6=<null>;7=<null>;8=<null>;9=268435460;10=7;11=VYR_CONVERSION;"), std::string::npos);
}

// A multiversioned table's adds table gets, loses and renames its column with the
// business table.
TEST_F(MssRasterMigration, TheAddsTableMovesWithItsTable) {
  ready(DB_REG_MULTIVERSION);
  expect_reads("0");
  odbc_.expect("ALTER TABLE [gisdb].[EDITOR1].[VYR_blk_7] ALTER COLUMN [block_data] VARBINARY(MAX)");
  expect_lock(odbc_, true);
  expect_registry_write(odbc_, DB_REG_RASTER | DB_REG_MULTIVERSION | mss::kRegMigrating);
  expect_type_schema(odbc_);
  odbc_.expect(kAddConversion);
  odbc_.expect("ALTER TABLE gisdb.EDITOR1.a12 ADD [VYR_CONVERSION] [vyr].ST_Raster NULL");
  expect_band_rows(odbc_);
  expect_value_updates();
  // no raster of the adds table has bands: nothing to write there
  odbc_.expect(
      "SELECT raster_id,rasterband_id,sequence_nbr,band_types,band_width,band_height,eminx,eminy,emaxx,emaxy,"
      "block_origin_x,block_origin_y,block_width,block_height,band_flags FROM [gisdb].[EDITOR1].[VYR_bnd_7] b WHERE "
      "b.raster_id IN (SELECT [image] FROM gisdb.EDITOR1.a12) ORDER BY RASTER_ID,RASTERBAND_ID");
  odbc_.column("raster_id", SQL_INTEGER, 10, 0, false);
  expect_column_registry_rename(odbc_, "VYR_CONVERSION", "image");
  expect_record_write(odbc_, true);
  expect_trigger_drops(odbc_);
  for (const char* table : {"PARCELS", "A12"}) {
    expect_column_check(odbc_, "1", std::string(table) == "A12" ? "a12" : "parcels");
    expect_column_drop(odbc_, std::string("[EDITOR1].[") + table + "]", "image");
    expect_rename_back(table);
  }
  expect_column_registry_rename(odbc_, "image", "VYR_CONVERSION");
  expect_record_write(odbc_, false);
  expect_st_triggers(odbc_, inst_);
  odbc_.expect("drop table [gisdb].[EDITOR1].[VYR_bnd_7]");
  odbc_.expect("drop table [gisdb].[EDITOR1].[VYR_ras_7]");
  expect_registry_write(odbc_, DB_REG_RASTER | DB_REG_MULTIVERSION);
  expect_lock(odbc_, false);
  g_rows.push_back({registry_row(u"OBJECTID", 0), registry_row(u"VYR_CONVERSION", 0x10000004)});
  g_rows.push_back({registry_row(u"OBJECTID", 0), registry_row(u"image", 0x10000004)});
  EXPECT_EQ(DB_rastercolumn_migrate_storage(inst_, u"parcels", u"image", u"ST"), 0);
  const std::string log = odbc_.params_log();
  EXPECT_NE(log.find("1=[EDITOR1].[A12].[VYR_CONVERSION];2=image;"), std::string::npos);
  EXPECT_NE(log.find("1=gisdb.EDITOR1.a12;2=VYR_CONVERSION;"), std::string::npos);
}

TEST_F(MssRasterMigration, RefusalsComeBeforeAnyChange) {
  struct Case {
    const char* what;
    const char16_t* table;
    const char16_t* keyword;
    const char* storage;  // the keyword's RASTER_STORAGE; null: the keyword has no rows
    const char* mask;     // the record's mask; null: not read
    int rc;
  };
  const Case cases[] = {
      {"another owner's table", u"gis.parcels", u"ST", nullptr, nullptr, QO_NOT_OWNER},
      {"a name that is no identifier", u"[parcels]]; drop table t --]", u"ST", nullptr, nullptr, QO_INVALID_NAME},
      {"a keyword without rows", u"parcels", u"ST", nullptr, nullptr, QO_DBTUNE_KEYWORD_NOTFOUND},
      {"block tables to block tables", u"parcels", u"ST", "BINARY", "0", QO_FUNCTION_NOT_SUPPORTED},
      {"ST_Raster to a target in another case", u"parcels", u"ST", "st_raster", "1245184", QO_FUNCTION_NOT_SUPPORTED},
      {"ST_Raster already, nothing pending, no history", u"parcels", u"ST", "ST_RASTER", "1245184", 0},
      {"no keyword: nothing to do", u"parcels", u"", nullptr, "0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ready();
    const std::u16string table = c.table;
    const bool named = table == u"parcels" && *c.keyword;
    if (named && !c.storage) expect_keyword(odbc_, {}, "ST");
    if (named && c.storage) expect_keyword(odbc_, {{"ST", "RASTER_STORAGE", c.storage}}, "ST");
    if (c.mask) {
      expect_rastercolumn_rows(odbc_, select_from() + " WHERE  owner = ? AND table_name = ?  AND raster_column = ?",
                               {rastercolumn_row("7", "EDITOR1", false, c.mask)});
      odbc_.binds({"EDITOR1", "PARCELS", "IMAGE"});
    }
    EXPECT_EQ(DB_rastercolumn_migrate_storage(inst_, c.table, u"image", c.keyword), c.rc);
    EXPECT_EQ(odbc_.statements().find("ALTER"), std::string::npos) << odbc_.statements();
    EXPECT_EQ(odbc_.statements().find("VYR_registry_def_update"), std::string::npos);
    close();
  }
}

// A copy that fails takes the conversion column back and leaves the old column alone;
// the mark is cleared and the lock released.
TEST_F(MssRasterMigration, AFailedCopyKeepsTheOldColumn) {
  ready();
  expect_reads("0");
  odbc_.expect("ALTER TABLE [gisdb].[EDITOR1].[VYR_blk_7] ALTER COLUMN [block_data] VARBINARY(MAX)");
  expect_lock(odbc_, true);
  expect_registry_write(odbc_, DB_REG_RASTER | mss::kRegMigrating);
  expect_type_schema(odbc_);
  odbc_.expect(kAddConversion);
  expect_band_rows(odbc_);
  expect_value_updates();
  odbc_.fail_execution(2, "42000", 8152, "String or binary data would be truncated.");
  expect_column_drop(odbc_, "[EDITOR1].[PARCELS]", "VYR_CONVERSION");
  expect_registry_write(odbc_, DB_REG_RASTER);
  expect_lock(odbc_, false);
  EXPECT_EQ(DB_rastercolumn_migrate_storage(inst_, u"parcels", u"image", u"ST"), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 8152) << "the copy's error survives the clean-up";
  const std::string sent = odbc_.statements();
  EXPECT_EQ(sent.find("DROP COLUMN [image]"), std::string::npos);
  EXPECT_EQ(sent.find("VYR_rascol_def_update_migrate"), std::string::npos);
  EXPECT_EQ(sent.find("drop table"), std::string::npos);
}

// The next call after an interruption that left the record naming the conversion column
// finishes the move; the old column is dropped only where the conversion column still is.
TEST_F(MssRasterMigration, AReplacedColumnIsFinishedByTheNextCall) {
  for (bool conversion_there : {true, false}) {
    SCOPED_TRACE(conversion_there ? "conversion column there" : "renamed already");
    odbc_.reset();
    ready(mss::kRegMigrating);
    g_rows = {{registry_row(u"OBJECTID", 0), registry_row(u"VYR_CONVERSION", 0x10000004)},
              {registry_row(u"OBJECTID", 0), registry_row(u"image", 0x10000004)}};
    // pending: the lock is free
    expect_lock(odbc_, true);
    expect_lock(odbc_, false);
    expect_reads("1245184", true);
    expect_lock(odbc_, true);
    expect_completion(conversion_there);
    expect_lock(odbc_, false);
    EXPECT_EQ(DB_rastercolumn_migrate_storage(inst_, u"parcels", u"image", u"ST"), 0);
    const std::string sent = odbc_.statements();
    EXPECT_EQ(sent.find("DROP COLUMN [image]") != std::string::npos, conversion_there) << sent;
    EXPECT_NE(odbc_.params_log().find("1=7;2=<null>;3=<null>;4=1;5=1245184;6=image;"), std::string::npos);
    close();
  }
}

// Cut short after the record got its old name back: the triggers are made again, the side
// tables dropped and the mark cleared; no column is touched.
TEST_F(MssRasterMigration, ARenamedBackColumnGetsItsTriggersAndLosesItsSideTables) {
  ready(mss::kRegMigrating);
  g_rows = {{registry_row(u"OBJECTID", 0), registry_row(u"image", 0x10000004)}};
  expect_lock(odbc_, true);
  expect_lock(odbc_, false);
  expect_reads("1245184");
  expect_lock(odbc_, true);
  expect_trigger_drops(odbc_, false);
  expect_st_triggers(odbc_, inst_);
  odbc_.expect("drop table [gisdb].[EDITOR1].[VYR_bnd_7]");
  odbc_.fail("42S02", 3701, "Cannot drop the table, because it does not exist.");
  odbc_.expect("drop table [gisdb].[EDITOR1].[VYR_ras_7]");
  odbc_.fail("42S02", 3701, "Cannot drop the table, because it does not exist.");
  expect_registry_write(odbc_, DB_REG_RASTER);
  expect_lock(odbc_, false);
  EXPECT_EQ(DB_rastercolumn_migrate_storage(inst_, u"parcels", u"image", u"ST"), 0);
  const std::string sent = odbc_.statements();
  EXPECT_EQ(sent.find("DROP COLUMN"), std::string::npos);
  EXPECT_EQ(sent.find("sp_rename"), std::string::npos);
  EXPECT_NE(odbc_.params_log().find("3=" + std::to_string(DB_REG_RASTER) + ";"), std::string::npos);
}

// A move still running elsewhere holds the lock: nothing is pending, and the move's own
// lock is refused; a failed lock call ends the call.
TEST_F(MssRasterMigration, AMoveThatHoldsTheLockIsLeftAlone) {
  ready(mss::kRegMigrating);
  expect_lock(odbc_, true, "-49");
  expect_reads("0");
  odbc_.expect("ALTER TABLE [gisdb].[EDITOR1].[VYR_blk_7] ALTER COLUMN [block_data] VARBINARY(MAX)");
  expect_lock(odbc_, true, "-49");
  EXPECT_EQ(DB_rastercolumn_migrate_storage(inst_, u"parcels", u"image", u"ST"), -49);
  EXPECT_EQ(odbc_.statements().find("ADD [VYR_CONVERSION]"), std::string::npos);
  // a lock call that fails is no answer about the lock: the call ends with its code
  odbc_.expect("{ ? = call gisdb.vyr.VYR_table_lock_def_insert (?,?,?) }");
  odbc_.binds({"<out>", "0", "12", "E"});
  odbc_.fail("42000", 2812, "Could not find stored procedure");
  EXPECT_EQ(DB_rastercolumn_migrate_storage(inst_, u"parcels", u"image", u"ST"), QO_DB_IO_ERROR);
}

// A reset gives the raster column's own registry row its name back when a cut-short move
// had renamed it, and deletes a row of the conversion column otherwise.
TEST_F(MssRasterMigration, AResetKeepsTheColumnsOwnRegistryRow) {
  for (bool renamed : {true, false}) {
    SCOPED_TRACE(renamed ? "own row renamed" : "own row kept");
    ready(mss::kRegMigrating);
    g_rows = {{registry_row(u"OBJECTID", 0), registry_row(u"VYR_CONVERSION", 0x10000004)}};
    if (!renamed) g_rows[0].push_back(registry_row(u"image", 4));
    expect_lock(odbc_, true);
    expect_column_drop(odbc_, "[EDITOR1].[PARCELS]", "VYR_CONVERSION");
    if (renamed) {
      // the row named back, its conversion mark gone
      expect_column_registry_rename(odbc_, "image", "VYR_CONVERSION", "4");
    } else {
      odbc_.expect("{ call gisdb.vyr.VYR_column_registry_def_delete (?, ?, ?, ?) }");
      odbc_.binds({"gisdb", "parcels", "EDITOR1", "VYR_CONVERSION"});
    }
    expect_registry_write(odbc_, DB_REG_RASTER);
    expect_lock(odbc_, false);
    const QO_RASTERCOLUMN column = raster_column_of_parcels();
    EXPECT_EQ(mss::db_rastercolumn_migrate_reset(inst_, &column), 0);
    const std::string log = odbc_.params_log();
    if (renamed) EXPECT_NE(log.find("4=image;5=9;"), std::string::npos) << log;
    EXPECT_NE(log.find("3=" + std::to_string(DB_REG_RASTER) + ";"), std::string::npos) << "the mark cleared: " << log;
    close();
  }
}

}  // namespace raster_migration_test
