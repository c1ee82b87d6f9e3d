// A raster column in its business table over the scripted driver: the checks of a new
// column (database, owner, names, existing column, storage kind), the column with its
// index and set-based triggers (history and multiversioned tables differ), a column that
// already holds values, the index that falls back when a clustered one exists, and the
// triggers dropped with missing ones passed over.
#include <map>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "catalog/mss_procedures.h"
#include "raster_script.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::expect_version;
using msstest::N;
using msstest::Scripted;
using namespace rastertest;
namespace mss = vyr::sqlserver;

using MssRasterBusiness = Scripted;

// Text expected for the insert trigger of an INTEGER raster column. The trigger runs after the
// insert, so the table already holds the new rows: an id 5 that one old row and one new row share
// gives COUNT(*) = 2 in its group, and @doubled becomes 1. Two new rows with the same id are
// caught in the same way. Rows with a NULL image pass both checks, since IS NOT NULL leaves them
// out of the first and IN does not match NULL in the second.
constexpr const char* kInsertTrigger =
    "CREATE TRIGGER INSERT_RASTER_LAYER_7 ON [gis].[parcels] FOR INSERT AS BEGIN DECLARE @rowc INT; SELECT @rowc = "
    "@@ROWCOUNT; IF @rowc = 0 RETURN; SET NOCOUNT ON; DECLARE @missing INT, @doubled INT; SELECT @missing = COUNT(*) "
    "FROM inserted i WHERE i.[image] IS NOT NULL AND i.[image] NOT IN (SELECT r.raster_id FROM [gisdb].[gis].[VYR_ras_7] "
    "r); IF @missing > 0 BEGIN RAISERROR ('Integrity error ...', 16, -1); ROLLBACK TRANSACTION; RETURN; END; SELECT "
    "@doubled = COUNT(*) FROM (SELECT t.[image] AS raster_id FROM [gis].[parcels] t WHERE t.[image] IN (SELECT i.[image] "
    "FROM inserted i) GROUP BY t.[image] HAVING COUNT(*) > 1) dup; IF @doubled > 0 BEGIN RAISERROR ('Duplicate key in "
    "Raster column.', 16, -1); ROLLBACK TRANSACTION; RETURN; END; END";

// Expands the back-end's own templates in two steps: the names fill raster_value_checks, and that
// text then goes as value_checks into raster_delete_update_trigger. The alter cases compare
// against this result, so they show which variant is chosen and with which names; the wording of
// the trigger itself is pinned only by the test that follows. The instance must be open before the
// call.
std::string update_trigger(DB_INSTANCE* inst, bool check_values) {
  const std::map<std::string, std::u16string> names = {{"trigger", u"RASTER_LAYER_7"},
                                                        {"table", u"[gis].[parcels]"},
                                                        {"column", u"[image]"},
                                                        {"raster_table", u"[gisdb].[gis].[VYR_ras_7]"}};
  std::map<std::string, std::u16string> values = names;
  // The key is set in both variants; a history table gets an empty text in the place of the
  // checks.
  values["value_checks"] = check_values ? mss::db_sql_object_text(inst, "raster_value_checks", names) : u"";
  return vyr::core::narrow(mss::db_sql_object_text(inst, "raster_delete_update_trigger", values));
}

// One trigger serves updates and deletes, because both leave the old ids in deleted. If a row
// changes from raster 7 to 8, raster 7 is marked by setting its flags to its own id, unless
// another row still holds 7. The IS NOT NULL in the NOT IN subquery matters: a single NULL image
// there would make the comparison unknown for each raster, and none would be marked.
TEST_F(MssRasterBusiness, TheUpdateTriggerMarksOnlyRastersNoRowHolds) {
  open_ready();
  const std::string text = update_trigger(inst_, true);
  // every deleted row's id, not one row's; and only when no row still holds it
  EXPECT_NE(text.find("UPDATE r SET r.raster_flags = r.raster_id FROM [gisdb].[gis].[VYR_ras_7] r WHERE r.raster_id IN "
                      "(SELECT d.[image] FROM deleted d WHERE d.[image] IS NOT NULL) AND r.raster_id NOT IN (SELECT "
                      "t.[image] FROM [gis].[parcels] t WHERE t.[image] IS NOT NULL);"),
            std::string::npos)
      << text;
  // @@ROWCOUNT is reset by the statements that follow, so the trigger has to copy it first and
  // test the copy.
  EXPECT_NE(text.find("SELECT @rowc = @@ROWCOUNT; IF @rowc = 0 RETURN;"), std::string::npos) << "the saved count tested";
  EXPECT_NE(text.find("RAISERROR ('Integrity error ...', 16, -1); ROLLBACK TRANSACTION;"), std::string::npos);
  // A delete leaves inserted empty and must go on to the marking, although UPDATE([image]) is not
  // true for it; hence the count beside it. An update of some other column has rows in inserted
  // but does not touch the image, and returns before the checks.
  EXPECT_NE(text.find("SET NOCOUNT ON; DECLARE @inserted INT; SELECT @inserted = COUNT(*) FROM inserted; IF @inserted "
                      "> 0 AND NOT UPDATE([image]) RETURN; DECLARE @missing INT, @doubled INT;"),
            std::string::npos)
      << text;
  EXPECT_EQ(update_trigger(inst_, false).find("RAISERROR"), std::string::npos) << "no checks on a history table";
}

// Scripts the statements in the order the call issues them: the keyword, the count of held values,
// then the DDL of the table's kind. Each case opens its own connection, because the keyword is
// read once per connection and each case expects that read.
TEST_F(MssRasterBusiness, AlterAddsTheColumnIndexAndTriggersByTableKind) {
  struct Case {
    const char* what;
    int32_t flags;
    // Zero lets the count succeed with the answer 0, which means the column is there and empty, so
    // no ALTER TABLE is expected.
    int count_native;  // 207: the column is missing
    // "U1" and "U0" stand for the update trigger with and without value checks. Its text needs an
    // open instance, which does not exist yet when this table is built, so the loop puts it in
    // later.
    std::vector<std::string> ddl;
  };
  // This one query answers two questions: native error 207 says that the column is missing, and a
  // number says whether an existing column already holds values.
  const std::string count = "SELECT COUNT(*) FROM [gisdb].[gis].[parcels] WHERE [image] IS NOT NULL";
  const Case cases[] = {
      {"plain table, column missing",
       0,
       207,
       {"ALTER TABLE [gisdb].[gis].[parcels] ADD [image] INTEGER NULL",
        "CREATE INDEX vyr_rix_7 on [gisdb].[gis].[parcels] ([image])  WITH FILLFACTOR = 75", kInsertTrigger, "U1"}},
      {"history table, empty column: no insert trigger, no value checks",
       DB_REG_HISTORY,
       0,
       {"CREATE INDEX vyr_rix_7 on [gisdb].[gis].[parcels] ([image])  WITH FILLFACTOR = 75", "U0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open_ready();
    DB_REGINFO reg{};
    // The registration id and the raster column id are different numbers: 7 names the index and
    // the triggers, while 12 names the adds table a12 of a versioned table.
    reg.registration_id = 12;
    reg.object_flags = c.flags;
    if (c.flags & DB_REG_HISTORY) {
      // the archive keyword has no rows: DEFAULTS serves
      odbc_.expect("SELECT COUNT(*) FROM gisdb.vyr.VYR_dbtune WHERE keyword = ?");
      odbc_.binds({"DEFAULTS_ARCHIVE"});
      odbc_.column("n", SQL_INTEGER, 10, 0, true);
      odbc_.row({"0"});
    }
    // No rows are given for the keyword here, and the index is still expected with FILLFACTOR =
    // 75.
    expect_keyword(odbc_, {}, "DEFAULTS");
    odbc_.expect(count.c_str());
    if (c.count_native) odbc_.fail("42S22", c.count_native, "Invalid column name 'image'.");
    else odbc_.row({"0"});
    for (const std::string& s : c.ddl) {
      const std::string sql = s == "U1" ? update_trigger(inst_, true) : s == "U0" ? update_trigger(inst_, false) : s;
      odbc_.expect(sql.c_str());
    }
    QO_RASTERCOLUMN col = raster_column(0);
    EXPECT_EQ(DB_rastercolumn_alter_user_table(inst_, &col, &reg), 0);
    close();
  }
}

// The column's own keyword: its rows shape the index; a keyword without rows is refused
// before any DDL, where the general keyword cache would have taken DEFAULTS.
TEST_F(MssRasterBusiness, AlterReadsTheColumnKeywordAndRefusesOneWithoutRows) {
  struct Case {
    const char* what;
    std::vector<std::vector<const char*>> rows;
    int rc;
    const char* index;  // nullptr: no DDL
  };
  const Case cases[] = {
      {"keyword without rows", {{"DEFAULTS", "B_INDEX_RASTER", "WITH FILLFACTOR = 75"}}, QO_KEYWORD_NO_ROWS, nullptr},
      {"keyword with its own index clause",
       {{"DEFAULTS", "B_INDEX_RASTER", "WITH FILLFACTOR = 75"}, {"RASTER_KW", "B_INDEX_RASTER", "WITH FILLFACTOR = 90"}},
       0,
       "CREATE INDEX vyr_rix_7 on [gisdb].[gis].[parcels] ([image])  WITH FILLFACTOR = 90"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open_ready();
    DB_REGINFO reg{};
    reg.registration_id = 12;
    expect_keyword(odbc_, c.rows, "RASTER_KW");
    // Without an index text the script ends after the keyword read, so the refusal has to come
    // before the count query too, not merely before the first DDL statement.
    if (c.index) {
      odbc_.expect("SELECT COUNT(*) FROM [gisdb].[gis].[parcels] WHERE [image] IS NOT NULL");
      odbc_.fail("42S22", 207, "Invalid column name 'image'.");
      odbc_.expect("ALTER TABLE [gisdb].[gis].[parcels] ADD [image] INTEGER NULL");
      odbc_.expect(c.index);
      odbc_.expect(kInsertTrigger);
      odbc_.expect(update_trigger(inst_, true).c_str());
    }
    QO_RASTERCOLUMN col = raster_column(0);
    // The record holds the keyword in lower case while the rows are listed under RASTER_KW: the
    // lookup folds it to upper case.
    vyr::core::wcopy(col.config_keyword, QO_RASTERCOLUMN_NAME_LEN, u"raster_kw");
    EXPECT_EQ(DB_rastercolumn_alter_user_table(inst_, &col, &reg), c.rc);
    close();
  }
}

// Calls the function twice on one connection, first with values in the column and then with none.
// The keyword is scripted for the first call only, as the second uses what was read.
TEST_F(MssRasterBusiness, AlterOfAVersionedTableValuesAndAClusteredIndexThere) {
  open_ready();
  DB_REGINFO reg{};
  reg.registration_id = 12;
  reg.object_flags = DB_REG_MULTIVERSION;
  // A versioned table keeps rows in the adds table a12 as well as in the base table, so both are
  // searched. UNION drops duplicates, so an id present in both counts once; the only thing that
  // matters to the caller is whether the result is zero.
  const std::string count =
      "SELECT COUNT(*) FROM   (SELECT [image] FROM [gisdb].[gis].[a12] WHERE [image] IS NOT NULL   UNION   SELECT "
      "[image] FROM [gisdb].[gis].[parcels] WHERE [image] IS NOT NULL) R__12";
  // values held already: nothing changes
  expect_keyword(odbc_, {{"DEFAULTS", "B_CLUSTER_RASTER", "1"}}, "DEFAULTS");
  odbc_.expect(count.c_str());
  odbc_.row({"3"});
  QO_RASTERCOLUMN col = raster_column(0);
  // The count of 3 stops the call: no index or trigger statement is scripted after it.
  EXPECT_EQ(DB_rastercolumn_alter_user_table(inst_, &col, &reg), -193);
  // empty: the clustered index falls back, the adds table gets its index, no triggers
  odbc_.expect(count.c_str());
  odbc_.row({"0"});
  // B_CLUSTER_RASTER = 1 asks for a clustered index, and a table can have only one. Error 1902 is
  // therefore not a failure of the call: the same index name is tried again as an ordinary index,
  // without the FILLFACTOR clause.
  odbc_.expect("CREATE CLUSTERED INDEX vyr_rix_7 on [gisdb].[gis].[parcels] ([image])  WITH FILLFACTOR = 75");
  odbc_.fail("42000", 1902, "Cannot create more than one clustered index on table 'parcels'.");
  odbc_.expect("CREATE INDEX vyr_rix_7 on [gisdb].[gis].[parcels] ([image]) ");
  // The adds table gets an ordinary index under the suffix _a, even though the keyword asked for a
  // clustered one, and it keeps the configured clause.
  odbc_.expect("CREATE INDEX vyr_rix_7_a on [gisdb].[gis].[a12] ([image])  WITH FILLFACTOR = 75");
  EXPECT_EQ(DB_rastercolumn_alter_user_table(inst_, &col, &reg), 0);
}

TEST_F(MssRasterBusiness, VerifyRefusesBeforeAnyDdl) {
  struct Case {
    const char* what;
    const char16_t* table;
    const char16_t* owner;
    const char16_t* column;
    int rc;
  };
  // The order of the cases matters because they share one connection. The first two are refused
  // without a statement, the third is the first to reach the keyword and version reads, and the
  // fourth needs no statement of its own. The third also shows that table and column names are
  // compared without regard to case.
  const Case cases[] = {
      {"another database", u"otherdb.editor1.parcels", u"", u"image", QO_INVALID_DATABASE},
      {"another owner", u"parcels", u"gis", u"image", QO_NOT_OWNER},
      {"named like its table", u"parcels", u"", u"PARCELS", QO_TABLE_NAMED_LIKE_COLUMN},
      {"a column name that is no identifier", u"parcels", u"", u"image]; DROP TABLE x --", QO_INVALID_PARAM_VALUE},
  };
  open_ready();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QO_RASTERCOLUMN col{};
    vyr::core::wcopy(col.database_name, QO_RASTERCOLUMN_NAME_LEN, u"gisdb");
    vyr::core::wcopy(col.table_name, QO_RASTERCOLUMN_TABLE_LEN, c.table);
    vyr::core::wcopy(col.owner, QO_RASTERCOLUMN_NAME_LEN, c.owner);
    vyr::core::wcopy(col.column_name, QO_RASTERCOLUMN_NAME_LEN, c.column);
    col.rastercolumn_mask = QO_RASTERCOLUMN_MAY_EXIST;
    // the keyword is read once for the connection, by the first check that gets there
    if (c.rc == QO_TABLE_NAMED_LIKE_COLUMN) {
      expect_keyword(odbc_, {}, "DEFAULTS");
      expect_version(odbc_, inst_);
    }
    EXPECT_EQ(DB_rastercolumn_verify_table(inst_, &col), c.rc);
  }
}

TEST_F(MssRasterBusiness, VerifyTakesAnExistingColumnOrRefusesIt) {
  struct Case {
    const char* what;
    const char* type;
    const char* nullable;
    int rc;
  };
  const Case cases[] = {
    {"no such column: it will be added", nullptr, nullptr, 0},
    {"an INTEGER column allowing NULL", "int", "1", 0},
    {"an INTEGER column without NULL", "int", "0", QO_COLUMN_NOT_NULLABLE},
    {"a column of another type", "nvarchar", "1", QO_INVALID_COLUMN_TYPE},
  };
  open_ready();
  // The keyword and the version are read by the first case and kept for the rest, so they are
  // scripted once.
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (first) {
      expect_keyword(odbc_, {}, "DEFAULTS");
      expect_version(odbc_, inst_);
      first = false;
    }
    odbc_.expect(
        "SELECT c.name,t.name,c.is_nullable,c.max_length,c.precision,c.scale,t2.name     FROM sys.columns c INNER "
        "JOIN sys.types t ON t.user_type_id  = c.user_type_id     INNER JOIN sys.objects o ON o.object_id = "
        "c.object_id     LEFT OUTER JOIN sys.types t2 on t.system_type_id = t2.user_type_id     WHERE o.name = ? and  "
        "schema_name(o.schema_id) = ?     ORDER BY c.column_id");
    odbc_.binds({"PARCELS", "EDITOR1"});  // the bare table and the connected user, folded
    for (const char* n : {"name", "type"}) odbc_.column(n, SQL_WVARCHAR, 128, 0, true);
    for (const char* n : {"is_nullable", "max_length", "precision", "scale"}) odbc_.column(n, SQL_INTEGER, 10, 0, true);
    odbc_.column("base", SQL_WVARCHAR, 128, 0, true);
    // The table has at least this column in each case, so the first case is a table that lacks the
    // image column, not a table that was not found.
    odbc_.row({"OBJECTID", "int", "0", "4", "10", "0", nullptr});
    // The catalogue gives IMAGE and the caller asks for image; they have to match without regard
    // to case for the last three cases to find the column.
    if (c.type) odbc_.row({"IMAGE", c.type, c.nullable, "4", "10", "0", nullptr});
    QO_RASTERCOLUMN col{};
    vyr::core::wcopy(col.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"parcels");
    vyr::core::wcopy(col.column_name, QO_RASTERCOLUMN_NAME_LEN, u"image");
    EXPECT_EQ(DB_rastercolumn_verify_table(inst_, &col), c.rc);
    // These three checks run for the refused cases as well: the names are filled in even when the
    // column is then turned down.
    EXPECT_EQ(N(col.database_name), "gisdb") << "the current database filled in";
    EXPECT_EQ(N(col.owner), "editor1") << "the connected user becomes the owner";
    EXPECT_EQ(N(col.table_name), "PARCELS") << "the bare table name in the database's case";
  }
}

// The rows come in column_id order, and the column list of the triggers' reinsert statement
// follows it.
constexpr const char* kDescribe =
    "SELECT c.name,t.name,c.is_nullable,c.max_length,c.precision,c.scale,t2.name     FROM sys.columns c INNER JOIN "
    "sys.types t ON t.user_type_id  = c.user_type_id     INNER JOIN sys.objects o ON o.object_id = c.object_id     LEFT "
    "OUTER JOIN sys.types t2 on t.system_type_id = t2.user_type_id     WHERE o.name = ? and  schema_name(o.schema_id) = "
    "?     ORDER BY c.column_id";

// Storage kind 3 makes the column an ST_Raster instead of an INTEGER. The type may live in any
// schema, so its schema is looked up first and then qualifies the type in the column definition
// and in the triggers.
TEST_F(MssRasterBusiness, StRasterColumnWithItsTriggersOnBothTablesOfAVersionedTable) {
  open_ready();
  DB_REGINFO reg{};
  reg.registration_id = 12;
  reg.object_flags = DB_REG_MULTIVERSION;
  QO_RASTERCOLUMN col = raster_column(3);
  const char* schema = "SELECT SCHEMA_NAME(schema_id) FROM sys.types WHERE name = 'ST_Raster'";
  const std::string count =
      "SELECT COUNT(*) FROM   (SELECT [image] FROM [gisdb].[gis].[a12] WHERE [image] IS NOT NULL   UNION   SELECT "
      "[image] FROM [gisdb].[gis].[parcels] WHERE [image] IS NOT NULL) R__12";
  // the type is not installed: refused before any DDL
  expect_keyword(odbc_, {}, "DEFAULTS");
  // Error 207 only tells that the column has to be added; the refusal comes from the empty answer
  // to the schema query after it.
  odbc_.expect(count.c_str());
  odbc_.fail("42S22", 207, "Invalid column name 'image'.");
  odbc_.expect(schema);
  odbc_.column("schema", SQL_WVARCHAR, 128, 0, true);
  EXPECT_EQ(DB_rastercolumn_alter_user_table(inst_, &col, &reg), QO_UNSUPPORTED);
  EXPECT_NE(log_text().find("ST_Raster type does not exist"), std::string::npos);
  // installed: the column, the three triggers over the table's columns, the adds table's column
  odbc_.expect(count.c_str());
  odbc_.fail("42S22", 207, "Invalid column name 'image'.");
  odbc_.expect(schema);
  odbc_.column("schema", SQL_WVARCHAR, 128, 0, true);
  odbc_.row({"vyr"});
  odbc_.expect("ALTER TABLE [gisdb].[gis].[parcels] ADD [image] [vyr].ST_Raster NULL");
  // The columns are read after the ALTER TABLE, so the list that the triggers use already includes
  // the new one.
  odbc_.expect(kDescribe);
  odbc_.binds({"PARCELS", "GIS"});
  for (const char* n : {"name", "type"}) odbc_.column(n, SQL_WVARCHAR, 128, 0, true);
  for (const char* n : {"is_nullable", "max_length", "precision", "scale"}) odbc_.column(n, SQL_INTEGER, 10, 0, true);
  odbc_.column("base", SQL_WVARCHAR, 128, 0, true);
  odbc_.row({"OBJECTID", "int", "0", "4", "10", "0", nullptr});
  odbc_.row({"IMAGE", "int", "1", "4", "10", "0", nullptr});
  // The reinsert text copies a row with [IMAGE] replaced by the variable @imgCol and the other
  // columns taken from inserted. A table with more columns would have to list them all there, or
  // their values would be lost.
  const std::map<std::string, std::u16string> names = {
      {"table", u"[gis].[parcels]"},
      {"column", u"[image]"},
      {"raster_column", u"[IMAGE]"},
      {"schema", u"[vyr]"},
      {"id", u"7"},
      {"reinsert", u"INSERT INTO [gis].[parcels] ([OBJECTID],[IMAGE]) SELECT [OBJECTID],@imgCol FROM inserted"}};
  // The expected texts come from the back-end's templates, so this checks the chosen template, the
  // names and the order; the delete trigger is spelled out in full below.
  for (const char* t : {"INS", "UPD"}) {
    std::map<std::string, std::u16string> v = names;
    v["trigger"] = u"RASTER_LAYER_" + vyr::core::widen(t) + u"_7";
    odbc_.expect(vyr::core::narrow(mss::db_sql_object_text(
                                       inst_, std::string(t) == "INS" ? "raster_st_insert_trigger" : "raster_st_update_trigger", v))
                     .c_str());
  }
  // A delete of many rows fires the trigger once, so a cursor walks deleted and hands each raster
  // that is not NULL to the procedure. @@ROWCOUNT is tested in the very first statement, before
  // anything can reset it.
  odbc_.expect(
      "CREATE TRIGGER RASTER_LAYER_DEL_7 ON [gis].[parcels] FOR DELETE AS IF @@ROWCOUNT = 0 RETURN; BEGIN DECLARE "
      "@imgCol [vyr].ST_Raster; DECLARE del_cursor CURSOR FOR SELECT [image] FROM deleted; OPEN del_cursor; FETCH NEXT "
      "FROM del_cursor INTO @imgCol; WHILE @@FETCH_STATUS = 0 BEGIN IF @imgCol IS NOT NULL BEGIN EXEC "
      "[vyr].st_raster_triggerDelete @imgCol; END FETCH NEXT FROM del_cursor INTO @imgCol; END CLOSE del_cursor; "
      "DEALLOCATE del_cursor; END");
  odbc_.expect("ALTER TABLE [gisdb].[gis].[a12] ADD [image] [vyr].ST_Raster NULL");
  EXPECT_EQ(DB_rastercolumn_alter_user_table(inst_, &col, &reg), 0);
}

// The names cover both kinds of column and the _a triggers, because the function gets only the
// raster column id and tries them all. Here just the two set-based triggers exist; the other six
// answer 3701, and the result is still 0.
TEST_F(MssRasterBusiness, DropTriggersPassesOverMissingOnes) {
  open_ready();
  const char* names[] = {"RASTER_LAYER_INS_7",   "RASTER_LAYER_DEL_7",   "RASTER_LAYER_UPD_7",  "RASTER_LAYER_7",
                         "INSERT_RASTER_LAYER_7", "RASTER_LAYER_INS_7_a", "RASTER_LAYER_DEL_7_a", "RASTER_LAYER_UPD_7_a"};
  for (const char* n : names) {
    odbc_.expect(("DROP TRIGGER " + std::string(n)).c_str());
    if (std::string(n) != "RASTER_LAYER_7" && std::string(n) != "INSERT_RASTER_LAYER_7")
      odbc_.fail("42S02", 3701, "Cannot drop the trigger, because it does not exist.");
  }
  EXPECT_EQ(DB_rastercolumn_drop_user_trigger(inst_, 7), 0);
  odbc_.expect("DROP TRIGGER RASTER_LAYER_INS_7");
  // Error 3704 is a real failure, unlike 3701: the call stops at the first name, and the other
  // seven drops are not attempted.
  odbc_.fail("42000", 3704, "User does not have permission to perform this operation on the trigger.");
  EXPECT_EQ(DB_rastercolumn_drop_user_trigger(inst_, 7), QO_DB_IO_ERROR);
  QO_RASTERCOLUMN col = raster_column(0);
  col.rastercolumn_mask |= QO_RASTERCOLUMN_TAKEN_OVER;
  EXPECT_EQ(DB_rastercolumn_set_null(inst_, &col, nullptr), 0) << "a taken-over column: nothing to remove";
  // the business table is gone: -37 without the export's failure line
  odbc_.expect("select 1 from [gisdb].[gis].[parcels]");
  odbc_.fail("42S02", 208, "Invalid object name 'gis.parcels'.");
  QO_RASTERCOLUMN gone = raster_column(0);
  EXPECT_EQ(DB_rastercolumn_set_null(inst_, &gone, nullptr), QO_TABLE_NOEXIST);
  EXPECT_EQ(log_text().find("DB_rastercolumn_set_null error"), std::string::npos);
}

}  // namespace
