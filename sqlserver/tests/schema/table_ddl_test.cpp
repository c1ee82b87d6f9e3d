// Business-table DDL over the scripted driver: the type text of every client column type
// as one table of cases, CREATE TABLE with a DBTUNE keyword's storage, XML schema and
// out-of-row option, added columns, drops of plain and registered tables, renames with
// their names as values, identity values and a table's owner.
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "schema/mss_table_ddl.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::expect_version;
using msstest::N;
using msstest::Scripted;
using namespace vyr::sqlserver;

DB_COLUMN_DEF column(const char16_t* name, int32_t type, int32_t size, int32_t digits, int32_t nullable = 1) {
  // Value initialisation sets the fields not assigned below to zero, so a test column carries
  // nothing but its name, type, size, digits and nullability.
  DB_COLUMN_DEF d{};
  vyr::core::wcopy(d.name, DB_COLUMN_NAME_LEN, name);
  d.type = type;
  d.size = size;
  d.decimal_digits = digits;
  d.nullable = nullable;
  return d;
}

TEST(MssNativeType, EveryClientColumnType) {
  DB_INSTANCE inst{};
  inst.case_rule = 2;
  // One case is a column type with its size and digits, the server level and string options it
  // meets, and the expected code and text. A refused case expects an empty text.
  struct Case {
    int32_t type, size, digits;
    int level;
    bool generic;
    const char16_t* collation;
    const char16_t* storage;
    int rc;
    const char* text;
  };
  // Size 0 selects a default, such as VARCHAR(255) or REAL. A DOUBLE of 12 digits becomes
  // NUMERIC(12,0), while 40 digits, or 30 at level 1, become FLOAT(53). Strings of 9000 turn into
  // MAX types. An INTEGER of size 4 is refused where 10 passes, and INT64 is refused at level 1. A
  // wide string without a collation keeps the trailing blank in its text.
  const Case cases[] = {
      {DB_CT_INTEGER, 4, 0, 7, false, u"", u"", QO_NAME_TOO_LONG, ""},
      {DB_CT_INTEGER, 0, 0, 7, false, u"", u"", 0, " INTEGER"},
      {DB_CT_INTEGER, 10, 0, 7, false, u"", u"", 0, " INTEGER"},
      {DB_CT_SMALLINT, 6, 0, 7, false, u"", u"", QO_NAME_TOO_LONG, ""},
      {DB_CT_FLOAT, 0, 0, 7, false, u"", u"", 0, " REAL"},
      {DB_CT_FLOAT, 6, 2, 7, false, u"", u"", 0, " NUMERIC(6,2)"},
      {DB_CT_DOUBLE, 0, 0, 7, false, u"", u"", 0, " FLOAT(53)"},
      {DB_CT_DOUBLE, 40, 0, 7, false, u"", u"", 0, " FLOAT(53)"},
      {DB_CT_DOUBLE, 30, 0, 1, false, u"", u"", 0, " FLOAT(53)"},
      {DB_CT_DOUBLE, 12, 0, 7, false, u"", u"", 0, " NUMERIC(12,0)"},
      {DB_CT_DOUBLE, 8, 0, 7, false, u"", u"", QO_NAME_TOO_LONG, ""},
      {DB_CT_STRING, 0, 0, 7, false, u"", u"", 0, " VARCHAR(255)"},
      {DB_CT_STRING, 9000, 0, 7, false, u"", u"", 0, " VARCHAR(MAX)"},
      {DB_CT_STRING, -1, 0, 7, false, u"", u"", QO_NAME_TOO_LONG, ""},
      {DB_CT_STRING, 0, 0, 7, true, u"Latin1_General_CI_AS", u"", 0, " NVARCHAR(255) COLLATE Latin1_General_CI_AS"},
      {DB_CT_STRING, 9000, 0, 7, true, u"", u"", 0, " NVARCHAR(MAX) "},
      {DB_CT_NSTRING, 50, 0, 7, false, u"", u"", 0, " NVARCHAR(50) "},
      {DB_CT_NSTRING, 5000, 0, 7, false, u"X_CS", u"", 0, " NVARCHAR(MAX) COLLATE X_CS"},
      {DB_CT_BLOB, 0, 0, 7, false, u"", u"", 0, " VARBINARY(MAX)"},
      {DB_CT_DATE, 0, 0, 4, false, u"", u"", 0, " DATETIME"},
      {DB_CT_INT64, 0, 0, 7, false, u"", u"", 0, " BIGINT"},
      {DB_CT_INT64, 0, 0, 1, false, u"", u"", QO_NAME_TOO_LONG, ""},
      {DB_CT_UUID, 0, 0, 7, false, u"", u"", 0, " uniqueidentifier"},
      {DB_CT_XML, 0, 0, 7, false, u"", u"", 0, " XML"},
      {DB_CT_SHAPE, 0, 0, 7, false, u"", u"GEOMETRY", QO_INVALID_COLUMN_TYPE, ""},
      {31, 0, 0, 7, false, u"", u"geography", 0, " geography"},
      {31, 0, 0, 7, false, u"", u"VYRBINARY", QO_UNSUPPORTED_STORAGE, ""},
      {DB_CT_RASTER, 0, 0, 7, false, u"", u"", QO_INVALID_COLUMN_TYPE, ""},
  };
  for (const Case& c : cases) {
    // The instance is shared by the whole loop, so the flag is set again for each case. With it, a
    // DB_CT_STRING of size 0 becomes NVARCHAR(255) instead of VARCHAR(255).
    inst.generic_string_type = c.generic ? 1 : 0;
    NativeTypeOptions o;
    o.server_level = c.level;
    o.collation = c.collation;
    o.geometry_storage = c.storage;
    std::u16string text;
    const std::string what = std::to_string(c.type) + "/" + std::to_string(c.size) + "," + std::to_string(c.digits);
    EXPECT_EQ(db_native_type_text(&inst, column(u"c", c.type, c.size, c.digits), o, &text), c.rc) << what;
    // The text is compared after refusals too, so a mapping that fails must leave no half-built
    // type behind.
    EXPECT_EQ(N(text.c_str()), c.text) << what;
  }
}

using MssTableDdl = Scripted;

// The two markers take the wanted keyword and DEFAULTS, so one statement fetches the rows of both.
constexpr const char* kKeywordRows =
    "SELECT keyword, parameter_name, config_string FROM gisdb.vyr.VYR_dbtune where keyword = ? OR keyword = ? ORDER "
    "BY parameter_name";

TEST_F(MssTableDdl, CreateWithAKeywordsStorageSchemaAndOutOfRowOption) {
  open_ready();
  const DB_COLUMN_DEF columns[] = {column(u"OBJECTID", DB_CT_INTEGER, 10, 0, 0), column(u"NAME", DB_CT_NSTRING, 40, 0),
                                   column(u"DOC", DB_CT_XML, 0, 0), column(u"PHOTO", DB_CT_BLOB, 0, 0)};
  expect_version(odbc_, inst_);
  // Statements are scripted in the order the create sends them: the keyword's rows, the CREATE
  // TABLE, then the table option.
  odbc_.expect(kKeywordRows);
  odbc_.binds({"PARCELS", "DEFAULTS"});
  // This text ends up behind the closing bracket of the column list. The XML schema below goes
  // into the DOC column as CONTENT, and the collation lands on NAME alone, the one character
  // column.
  odbc_.row({"PARCELS", "B_STORAGE", "ON [USERDATA]"});
  odbc_.row({"PARCELS", "XML_COLUMN_SCHEMA", "gis.parcel_docs"});
  // This row is what leads to the sp_tableoption call after the CREATE.
  odbc_.row({"PARCELS", "B_OUT_OF_ROW", "1"});
  odbc_.row({"PARCELS", "COLLATION_NAME", "Latin1_General_CI_AS"});
  const char* create =
      "CREATE TABLE [PARCELS] ( [OBJECTID] INTEGER NOT NULL,  [NAME] NVARCHAR(40) COLLATE Latin1_General_CI_AS NULL,  "
      "[DOC] XML (CONTENT gis.parcel_docs)  NULL,  [PHOTO] VARBINARY(MAX) NULL)  ON [USERDATA]";
  odbc_.expect(create);
  odbc_.expect("sp_tableoption ?,'large value types out of row','1' ");
  odbc_.binds({"PARCELS"});
  // Native error 15386 from the option counts as success: the create returns 0 and no drop
  // follows.
  odbc_.fail("42000", 15386, "option already set");
  ASSERT_EQ(DB_table_create(inst_, u"gis.parcels", 4, columns, u"PARCELS", DB_TABLE_KIND_BUSINESS), 0);
  EXPECT_NE(odbc_.params_log().find("1=PARCELS;"), std::string::npos);

  // Any other failure of the option takes the new table away and keeps the option's error.
  odbc_.expect(create);
  // The script has no keyword query for this second create, so the rows read by the first one must
  // serve again and give the same CREATE text.
  odbc_.expect("sp_tableoption ?,'large value types out of row','1' ");
  odbc_.binds({"PARCELS"});
  odbc_.fail("HY000", 4902, "cannot set the option");
  // The cleanup names the owner as well as the table, while the CREATE names the table alone.
  odbc_.expect("drop table [GIS].[PARCELS]");
  EXPECT_EQ(DB_table_create(inst_, u"gis.parcels", 4, columns, u"PARCELS", DB_TABLE_KIND_BUSINESS), QO_DB_IO_ERROR);
  // The drop runs after the failed option and succeeds, so the error record must not be
  // overwritten by it: 4902 is still there when the caller looks.
  EXPECT_EQ(inst_->common.xerr.dbms_code, 4902);

  // Refused before the CREATE: a keyword without rows, another database, a shape column,
  // a name that is no identifier.
  odbc_.expect(kKeywordRows);
  odbc_.binds({"NOSUCH", "DEFAULTS"});
  // The query is sent and answers no row, not even for DEFAULTS, and the create stops there. The
  // refusals after this one have no statement scripted.
  EXPECT_EQ(DB_table_create(inst_, u"gis.parcels", 4, columns, u"NOSUCH", 0), QO_DBTUNE_KEYWORD_NOTFOUND);
  EXPECT_EQ(DB_table_create(inst_, u"other.gis.parcels", 4, columns, nullptr, 0), QO_INVALID_DATABASE);
  const DB_COLUMN_DEF shape[] = {column(u"SHAPE", DB_CT_SHAPE, 0, 0)};
  EXPECT_EQ(DB_table_create(inst_, u"gis.parcels", 1, shape, nullptr, 0), QO_INVALID_COLUMN_TYPE);
  // The closing bracket in this name would end a [quoted] identifier early and let the rest run as
  // SQL, so the name is refused before a statement is built from it.
  const DB_COLUMN_DEF odd[] = {column(u"a]; drop table x --", DB_CT_INTEGER, 0, 0)};
  EXPECT_EQ(DB_table_create(inst_, u"gis.parcels", 1, odd, nullptr, 0), QO_INVALID_NAME);
}

TEST_F(MssTableDdl, ColumnsDropsRenamesIdentityAndOwner) {
  open_ready();
  expect_version(odbc_, inst_);
  // SQL Server needs a default to add a NOT NULL column to a table that already has rows, which is
  // why the ALTER carries one for the column built with nullable 0.
  odbc_.expect(
      "ALTER TABLE [GIS].[PARCELS] ADD [GUID] uniqueidentifier NOT NULL DEFAULT '{00000000-0000-0000-0000-000000000000}'");
  const DB_COLUMN_DEF uuid = column(u"GUID", DB_CT_UUID, 38, 0, 0);
  ASSERT_EQ(DB_table_add_column(inst_, u"gis.parcels", &uuid, nullptr), 0);

  // An unregistered table: dropped by its three parts.
  odbc_.expect(
      "SELECT registration_id, table_name, owner, database_name, rowid_column, description, object_flags, "
      "registration_date, config_keyword, minimum_id, imv_view_name FROM gisdb.vyr.VYR_table_registry WHERE table_name = "
      "N'PLAIN' AND owner = N'GIS' AND database_name = N'GISDB'");
  // The registry answers its columns but no row, which is how a table counts as unregistered. The
  // drop that follows spells out database, owner and table.
  odbc_.column("registration_id", SQL_INTEGER, 10, 0, false);
  odbc_.expect("drop table [GISDB].[GIS].[PLAIN]");
  ASSERT_EQ(DB_table_drop(inst_, u"gis.plain"), 0);

  // A rename sends both names as values; the DBMS's two answers of a rename have codes.
  struct Rename {
    int native, rc;
  };
  // Native 0 stands for a rename that succeeds. 15225 must come back as QO_TABLE_NOEXIST and 15335
  // as QO_OBJECT_EXISTS.
  for (const Rename& r : {Rename{0, 0}, Rename{15225, QO_TABLE_NOEXIST}, Rename{15335, QO_OBJECT_EXISTS}}) {
    odbc_.expect("{ call sp_rename (?, ?) }");
    // The old name is qualified and bracketed, but the new one goes bare, because sp_rename takes
    // it literally and brackets would become part of the table's name.
    odbc_.binds({"[GIS].[PARCELS]", "parcels_old"});
    // The failure belongs to the statement scripted just before it, so it has to come after that
    // expect.
    if (r.native) odbc_.fail("42000", r.native, "rename refused");
    EXPECT_EQ(DB_table_rename(inst_, u"gis.parcels", u"parcels_old"), r.rc) << r.native;
  }
  EXPECT_NE(odbc_.params_log().find("1=[GIS].[PARCELS];2=parcels_old;"), std::string::npos) << odbc_.params_log();
  // A new name that is no identifier is refused although it would travel as a bound value. No
  // statement is scripted for it.
  EXPECT_EQ(DB_table_rename(inst_, u"gis.parcels", u"x'); drop table y --"), QO_INVALID_NAME);
  // The third argument makes sp_rename treat the first name as a column. The column's own name
  // keeps its case here, while owner and table are in capitals.
  odbc_.expect("{ call sp_rename (?, ?, 'COLUMN') }");
  odbc_.binds({"[GIS].[PARCELS].[name]", "label"});
  odbc_.fail("42000", 15248, "no such column");
  EXPECT_EQ(DB_table_rename_column(inst_, u"gis.parcels", u"name", u"label"), QO_COLUMN_RENAME_FAILED);
  EXPECT_NE(odbc_.params_log().find("1=[GIS].[PARCELS].[name];2=label;"), std::string::npos);

  // Identity values: the seed before any value was taken, then the current one plus the
  // increment; the identity is reseeded past the value handed out (a table that never held
  // a row numbers its next row with the reseed value itself), and a refused reseed hands
  // out nothing.
  constexpr const char* kIdentity =
      "SELECT CAST(IDENT_SEED(?) AS BIGINT), CAST(IDENT_INCR(?) AS BIGINT), CAST(IDENT_CURRENT(?) AS BIGINT), "
      "CAST((SELECT last_value FROM sys.identity_columns WHERE object_id = OBJECT_ID(?)) AS BIGINT)";
  // The four strings of row answer seed, increment, current value and last value. A null last
  // value means that no value has been taken, and a null reseed means that no DBCC statement is
  // expected.
  struct Identity {
    std::vector<const char*> row;
    const char* reseed;
    int reseed_native;
    int rc;
    int64_t next;
  };
  // With nothing taken, the seed 100 is handed out and the reseed is 100 + 5 = 105, which the
  // first row will get. With 135 taken, 135 + 5 = 140 is both handed out and reseeded, so the next
  // insert gets 145. Four nulls mean that the table has no identity column.
  for (const Identity& c :
       {Identity{{"100", "5", "100", nullptr}, "DBCC CHECKIDENT (N'GIS.PARCELS', RESEED, 105)", 0, 0, 100},
        Identity{{"100", "5", "135", "135"}, "DBCC CHECKIDENT (N'GIS.PARCELS', RESEED, 140)", 0, 0, 140},
        Identity{{"100", "5", "135", "135"}, "DBCC CHECKIDENT (N'GIS.PARCELS', RESEED, 140)", 2557, QO_DB_IO_ERROR, 0},
        Identity{{nullptr, nullptr, nullptr, nullptr}, nullptr, 0, QO_NO_AUTOINCREMENT, 0}}) {
    odbc_.expect(kIdentity);
    // One unbracketed name is bound four times, once for each marker in the query.
    odbc_.binds({"GIS.PARCELS", "GIS.PARCELS", "GIS.PARCELS", "GIS.PARCELS"});
    for (const char* col : {"seed", "incr", "current", "last"}) odbc_.column(col, SQL_BIGINT, 19, 0, true);
    odbc_.row(c.row);
    if (c.reseed) odbc_.expect(c.reseed);
    if (c.reseed_native) odbc_.fail("42000", c.reseed_native, "no permission to reseed");
    // Starting from -1 shows that the call writes the output even when it fails: the refused
    // reseed and the table without an identity both leave 0.
    int64_t next = -1;
    EXPECT_EQ(DB_table_get_next_aincr_id(inst_, u"gis.parcels", &next), c.rc) << (c.reseed ? c.reseed : "");
    EXPECT_EQ(next, c.next);
  }
  odbc_.expect("set identity_insert [GISDB].[GIS].[PARCELS] on");
  EXPECT_EQ(DB_table_set_autoincrement(inst_, u"gis.parcels", nullptr, 0), 0);

  // The first column is the object's own owner, which is null unless one was set for it, and the
  // second is the owner of its schema.
  constexpr const char* kOwner =
      "SELECT USER_NAME(o.principal_id), USER_NAME(s.principal_id)    FROM sys.objects o INNER JOIN sys.schemas s ON "
      "o.schema_id = s.schema_id    WHERE o.name = ? and o.schema_id = schema_id (?)";
  odbc_.expect(kOwner);
  odbc_.binds({"PARCELS", "GIS"});
  odbc_.column("object_owner", SQL_WVARCHAR, 128, 0, true);
  odbc_.column("schema_owner", SQL_WVARCHAR, 128, 0, true);
  // The null in the first place makes the call fall back to the second column, here dbo.
  odbc_.row({nullptr, "dbo"});
  VYRWCHAR owner[MSS_NAME_LEN];
  ASSERT_EQ(DB_table_get_owner(inst_, u"gis.parcels", owner), 0);
  EXPECT_EQ(N(owner), "dbo") << "the schema's owner when the object has none of its own";
}

}  // namespace
