// A client's columns as Informix DDL: the one type map of creating a table, adding a
// column and adding one from the DBMS's metadata; the CREATE TABLE text, its commit and
// the privileges taken from PUBLIC; and every refusal before any statement is sent.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "type_names.h"
#include "catalog/ifx_describe.h"
#include "tables/ifx_table_create.h"
#include "vyr/backend/tables.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using namespace vyr::informix;
using vyr::core::narrow;

// Builds a zeroed definition and fills in what the type map and the DDL depend on. Size 0 asks for
// the type's default size, and a column allows NULL unless the last argument is 0.
DB_COLUMN_DEF def(const char16_t* name, int32_t type, int32_t size, int32_t digits = 0, int32_t nullable = 1) {
  DB_COLUMN_DEF d{};
  vyr::core::wcopy(d.name, DB_COLUMN_NAME_LEN, name);
  d.type = type;
  d.size = size;
  d.decimal_digits = digits;
  d.nullable = nullable;
  // The kind a describe gives to a column that is not the row-id column.
  d.rowid_kind = 3;
  return d;
}

// Fixed type names in place of those a connection would supply, so the map can be tested without
// an instance. The expected texts below follow from them: a double is " float" because dbl is
// named so here.
IfxTypeNames driver_names() {
  IfxTypeNames n;
  n.integer = u"integer", n.smallint = u"smallint", n.bigint = u"bigint", n.fixed_char = u"char";
  n.varchar = u"varchar", n.dbl = u"float", n.decimal = u"decimal", n.clob = u"clob", n.blob = u"blob";
  return n;
}

TEST(InformixColumnTypeMap, OneMapForCreatingAddingAndAddingFromMetadata) {
  const IfxTypeNames n = driver_names();
  // The refusals are compared as text, because the loop turns any code other than 0 into a string.
  // The size refusal and the type refusal have different codes, and the cases tell them apart.
  constexpr const char* kRefused56 = "-56";
  constexpr const char* kRefused53 = "-53";
  // Strings show the steps by size: 0 becomes varchar(255), 255 is still varchar, 256 is char and
  // 4001 is clob. Integers show them by digits: 10 gives integer, 7 gives decimal(7,0) and 4 is
  // refused. A double of 40 digits is cut to 32, giving decimal(32,4).
  struct Case {
    int32_t type, size, digits;
    // Matters to the date cases alone. On creation SQL_C_TIME narrows the column to hours to
    // seconds and SQL_C_DATE to years to days; both ways of adding ignore it and use YEAR TO
    // SECOND.
    int16_t buffer;
    const char* create;  // the type text, or the refusal's code
    // Adding is narrower than creating: XML columns, shapes and 64-bit integers of 20 digits have
    // a type text on creation and are refused here.
    const char* add;
    const char* add_from_metadata;
  } cases[] = {
      {DB_CT_STRING, 0, 0, 0, " varchar(255)", " varchar(255)", " varchar(255)"},
      {DB_CT_NSTRING, 255, 0, 0, " varchar(255)", " varchar(255)", " varchar(255)"},
      {DB_CT_STRING, 256, 0, 0, " char(256)", " char(256)", " char(256)"},
      {DB_CT_STRING, 4001, 0, 0, " clob", " clob", " clob"},
      {DB_CT_STRING, -1, 0, 0, kRefused56, kRefused56, kRefused56},
      {DB_CT_FLOAT, 0, 0, 0, " decimal(6,2)", " decimal(6,2)", " decimal(6,2)"},
      {DB_CT_FLOAT, 8, 3, 0, " decimal(8,3)", " decimal(8,3)", " decimal(8,3)"},
      {DB_CT_FLOAT, 10, 0, 0, kRefused56, kRefused56, kRefused56},
      {DB_CT_DOUBLE, 0, 0, 0, " float", " float", " float"},
      {DB_CT_DOUBLE, 40, 4, 0, " decimal(32,4)", " decimal(32,4)", " decimal(32,4)"},
      {DB_CT_DOUBLE, 6, 0, 0, kRefused56, kRefused56, kRefused56},
      {DB_CT_SMALLINT, 6, 0, 0, kRefused56, kRefused56, kRefused56},
      {DB_CT_INTEGER, 10, 0, 0, " integer", " integer", " integer"},
      {DB_CT_INTEGER, 7, 0, 0, " decimal(7,0)", " decimal(7,0)", " decimal(7,0)"},
      {DB_CT_INTEGER, 4, 0, 0, kRefused56, kRefused56, kRefused56},
      {DB_CT_XML, 0, 0, 0, " integer", kRefused53, kRefused53},
      {DB_CT_INT64, 20, 0, 0, " bigint", kRefused56, kRefused56},
      {DB_CT_INT64, 12, 0, 0, " decimal(12,0)", " decimal(12,0)", " decimal(12,0)"},
      {DB_CT_DATE, 0, 0, SQL_C_TIME, " DATETIME HOUR TO SECOND", " DATETIME YEAR TO SECOND", " DATETIME YEAR TO SECOND"},
      {DB_CT_DATE, 0, 0, SQL_C_DATE, " DATETIME YEAR TO DAY", " DATETIME YEAR TO SECOND", " DATETIME YEAR TO SECOND"},
      {DB_CT_UUID, 38, 0, 0, " char(38)", " char(38)", " char(38)"},
      {DB_CT_BLOB, 0, 0, 0, " blob", " blob", " blob"},
      {DB_CT_NCLOB, 0, 0, 0, " clob", " clob", " clob"},
      {DB_CT_SHAPE, 0, 0, 0, " ST_Geometry", kRefused53, kRefused53},
      {24, 0, 0, 0, " ST_Polygon", kRefused53, kRefused53},
      {31, 0, 0, 0, " ST_Geometry", kRefused53, kRefused53},
      {DB_CT_OTHER, 0, 0, 0, kRefused53, kRefused53, kRefused53},
  };
  for (const Case& c : cases) {
    const DB_COLUMN_DEF d = def(u"c", c.type, c.size, c.digits);
    const ColumnUse uses[] = {ColumnUse::kCreate, ColumnUse::kAdd, ColumnUse::kAddFromMetadata};
    const char* wanted[] = {c.create, c.add, c.add_from_metadata};
    for (int u = 0; u < 3; ++u) {
      std::u16string text;
      const int rc = db_column_type_text(d, uses[u], c.buffer, n, &text);
      // The type text begins with a blank of its own. CREATE TABLE puts it straight after the
      // name, while ALTER TABLE writes another blank first, hence the two blanks in the statements
      // expected further down.
      const std::string got = rc == 0 ? narrow(text) : std::to_string(rc);
      EXPECT_EQ(got, wanted[u]) << "type " << c.type << " size " << c.size << " use " << u;
    }
  }
}

TEST(InformixColumnTypeMap, NamesReachingDdlAreIdentifiers) {
  // One database before a colon and one owner before a dot are allowed, both optional. Each part
  // has to be an identifier.
  for (const char16_t* ok : {u"parcels", u"ann.parcels", u"db:ann.parcels", u"_x$1"})
    EXPECT_TRUE(db_ddl_table_name_ok(ok)) << narrow(ok);
  // A third dotted part, an empty table after the colon, a leading digit, blanks, parentheses and
  // comment dashes all fail. The name goes into the DDL as text, so this check is what keeps it to
  // one name.
  for (const char16_t* bad : {u"", u"1a", u"a b", u"a;drop", u"a.b.c", u"x:", u"t (x int)", u"a--"})
    EXPECT_FALSE(db_ddl_table_name_ok(bad)) << narrow(bad);
  // The pair fixes the limit: 128 characters pass and 129 do not.
  EXPECT_FALSE(db_ddl_identifier_ok(std::u16string(129, u'a')));
  EXPECT_TRUE(db_ddl_identifier_ok(std::u16string(128, u'a')));
}

class InformixTableCreate : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    // Comes before the reset, so that the type names are settled and a case's script starts with
    // its own DDL. The cases that expect an empty statements() depend on this order.
    ifxtest::script_type_names_once(odbc_, inst_);
    // What the open sent is not the cases' concern.
    odbc_.reset();
  }
};

TEST_F(InformixTableCreate, CreatesCommitsAndTakesThePublicPrivileges) {
  // The last 0 of objectid makes it NOT NULL; the other columns keep the default and get no null
  // clause. Sizes of 0 show the default texts, such as float for area.
  const DB_COLUMN_DEF columns[] = {def(u"objectid", DB_CT_INTEGER, 10, 0, 0), def(u"name", DB_CT_STRING, 40),
                                   def(u"area", DB_CT_DOUBLE, 0), def(u"seen", DB_CT_DATE, 0),
                                   def(u"shape", DB_CT_SHAPE, 0)};
  // With no keyword given, nothing but a blank follows the closing parenthesis.
  odbc_.expect(
      "CREATE TABLE ann.parcels (objectid integer NOT NULL, name varchar(40), area float, seen DATETIME YEAR TO "
      "SECOND, shape ST_Geometry) ");
  odbc_.on_connection(first_);
  // Scripted after the create and made to fail, which shows that the revoke's result is dropped:
  // the call still returns 0 and the transaction log shows no rollback.
  odbc_.expect("REVOKE ALL ON ann.parcels FROM PUBLIC");
  odbc_.fail("42000", -273, "no permission");
  ASSERT_EQ(DB_table_create(inst_, u"ann.parcels", 5, columns, nullptr, DB_TABLE_KIND_BUSINESS), 0)
      << "the revoke's failure is not the create's";
  const std::string primary = std::to_string(first_);
  EXPECT_EQ(odbc_.transactions(), "commit " + primary + ";") << "the table is committed before the revoke";
}

TEST_F(InformixTableCreate, RefusalsComeBeforeAnyStatement) {
  // Type 20 counts as a shape just as DB_CT_SHAPE does, so the two columns together are one
  // spatial column too many.
  const DB_COLUMN_DEF two_shapes[] = {def(u"a", DB_CT_SHAPE, 0), def(u"b", 20, 0)};
  EXPECT_EQ(DB_table_create(inst_, u"t", 2, two_shapes, nullptr, 0), QO_MULTIPLE_SPATIAL_COLUMNS);
  const DB_COLUMN_DEF unknown[] = {def(u"a", DB_CT_INTEGER, 0), def(u"b", 77, 0)};
  EXPECT_EQ(DB_table_create(inst_, u"t", 2, unknown, nullptr, 0), QO_INVALID_COLUMN_TYPE);
  // The message carries the name of the inner function that checks the columns, not that of
  // DB_table_create.
  EXPECT_NE(log_text().find("db_table_create_with_defaults()::Invalid column type (77)"), std::string::npos);
  const DB_COLUMN_DEF bad_name[] = {def(u"a int); drop table x; --", DB_CT_INTEGER, 0)};
  EXPECT_EQ(DB_table_create(inst_, u"t", 1, bad_name, nullptr, 0), QO_INVALID_NAME);
  const DB_COLUMN_DEF ok[] = {def(u"a", DB_CT_INTEGER, 0)};
  // The column is the same valid one as in other cases, so the refusal can only come from the
  // table's name.
  EXPECT_EQ(DB_table_create(inst_, u"t (x int)", 1, ok, nullptr, 0), QO_INVALID_NAME);
  // Where the engine's tables are, a shape column must allow NULL.
  inst_->system_tables = 1;
  // Nullable is 0 here. The check is bound to system_tables, which is set just above, and the
  // refusal has a code of its own.
  const DB_COLUMN_DEF shape_not_null[] = {def(u"shape", DB_CT_SHAPE, 0, 0, 0)};
  EXPECT_EQ(DB_table_create(inst_, u"t", 1, shape_not_null, nullptr, 0), QO_COLUMN_NOT_NULLABLE);
  // Covers every call of this test: an accepted column list or name would have left its statement
  // here.
  EXPECT_EQ(odbc_.statements(), "");
}

// A keyword the DBTUNE table holds no rows of reads as DEFAULTS' rows alone: the create
// answers so before any DDL, for a history table (whose keyword may have an archive
// variant) as for a business table.
TEST_F(InformixTableCreate, AKeywordWithoutRowsIsRefusedBeforeTheCreate) {
  const DB_COLUMN_DEF ok[] = {def(u"a", DB_CT_INTEGER, 0)};
  const char* rows_sql =
      "SELECT keyword, parameter_name, config_string FROM VYRSCRIPT:vyr.dbtune WHERE keyword = ? OR keyword = ? "
      "ORDER BY parameter_name";
  for (const int32_t kind : {int32_t(DB_TABLE_KIND_HISTORY), int32_t(DB_TABLE_KIND_BUSINESS)}) {
    SCOPED_TRACE(kind);
    // Each kind starts with an empty log; otherwise the checks on statements and transactions
    // would also see the round before.
    odbc_.reset();
    if (kind == DB_TABLE_KIND_HISTORY) {
      // Only a history table looks for the archive variant, formed by adding _ARCHIVE to the
      // keyword. A count of 0 sends it back to the plain keyword, so both kinds go on to the same
      // read.
      odbc_.expect("SELECT COUNT(*) FROM VYRSCRIPT:vyr.dbtune WHERE keyword = ?");
      odbc_.binds({"NOKW_ARCHIVE"});
      odbc_.row({"0"});
    }
    odbc_.expect(rows_sql);
    odbc_.binds({"NOKW", "DEFAULTS"});
    // The read does return a row, but one of DEFAULTS. Counting rows would therefore not show that
    // NOKW is missing; the keyword of the rows has to be looked at.
    odbc_.row({"DEFAULTS", "B_STORAGE", "IN dbs1"});
    EXPECT_EQ(DB_table_create(inst_, u"ann.parcels_h", 1, ok, u"NOKW", kind), QO_DBTUNE_KEYWORD_NOTFOUND);
    EXPECT_EQ(odbc_.statements().find("CREATE"), std::string::npos) << odbc_.statements();
    EXPECT_EQ(odbc_.transactions(), "");
  }
}

TEST_F(InformixTableCreate, AnExistingTableAndOtherFailures) {
  const DB_COLUMN_DEF ok[] = {def(u"a", DB_CT_INTEGER, 0)};
  odbc_.expect("CREATE TABLE t (a integer) ");
  // This native code is singled out as an existing object. The second failure, -261, has no code
  // of its own and becomes the general I/O error.
  odbc_.fail("S0001", -310, "Table (editor1.t) already exists in database.");
  EXPECT_EQ(DB_table_create(inst_, u"t", 1, ok, nullptr, 0), QO_OBJECT_EXISTS);
  odbc_.expect("CREATE TABLE t (a integer) ");
  odbc_.fail("HY000", -261, "Cannot create file for table.");
  EXPECT_EQ(DB_table_create(inst_, u"t", 1, ok, nullptr, 0), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -261);
  // The table's name is appended to the DBMS's message, which does not name the table itself.
  EXPECT_EQ(narrow(inst_->common.xerr.message), "Cannot create file for table. (t)");
  EXPECT_EQ(odbc_.transactions(), "") << "nothing was made to commit";
}

TEST_F(InformixTableCreate, AddedColumnsGiveTheRowsThereTheirDefault) {
  // Rows already in the table need a value for a NOT NULL column, so the type supplies a default:
  // an empty string, 0, a zero UUID or the current time. A blob gets NOT NULL without a default,
  // and a nullable column gets neither.
  struct Case {
    DB_COLUMN_DEF column;
    const char* sql;
  } cases[] = {
      {def(u"n", DB_CT_STRING, 20, 0, 0), "ALTER TABLE ann.parcels ADD n  varchar(20) NOT NULL DEFAULT '' "},
      {def(u"k", DB_CT_INT64, 0, 0, 0), "ALTER TABLE ann.parcels ADD k  bigint NOT NULL DEFAULT 0 "},
      {def(u"u", DB_CT_UUID, 38, 0, 0),
       "ALTER TABLE ann.parcels ADD u  char(38) NOT NULL DEFAULT '{00000000-0000-0000-0000-000000000000}' "},
      {def(u"d", DB_CT_DATE, 0, 0, 0),
       "ALTER TABLE ann.parcels ADD d  DATETIME YEAR TO SECOND NOT NULL DEFAULT CURRENT YEAR TO SECOND "},
      {def(u"b", DB_CT_BLOB, 0, 0, 0), "ALTER TABLE ann.parcels ADD b  blob NOT NULL"},
      {def(u"x", DB_CT_INTEGER, 0), "ALTER TABLE ann.parcels ADD x  integer"},
  };
  for (const Case& c : cases) {
    odbc_.expect(c.sql);
    odbc_.on_connection(first_);
    EXPECT_EQ(DB_table_add_column(inst_, u"ann.parcels", &c.column, nullptr), 0) << c.sql;
  }
  const DB_COLUMN_DEF twice = def(u"x", DB_CT_INTEGER, 0);
  odbc_.expect("ALTER TABLE ann.parcels ADD x  integer");
  // Like the existing table above, an existing column has its own code, so a caller can tell it
  // from other failures.
  odbc_.fail("S0021", -328, "Column (x) already exists in table.");
  EXPECT_EQ(DB_table_add_column(inst_, u"ann.parcels", &twice, nullptr), QO_COLUMN_EXISTS);
  // A 64-bit integer of 20 digits is a creation's size only.
  const DB_COLUMN_DEF wide = def(u"k", DB_CT_INT64, 20);
  // The size refusal of the type map comes out under this code. Nothing is scripted, so the
  // refusal precedes the ALTER TABLE.
  EXPECT_EQ(DB_table_add_column(inst_, u"ann.parcels", &wide, nullptr), QO_NAME_TOO_LONG);
  const DB_COLUMN_DEF shape = def(u"s", DB_CT_SHAPE, 0);
  EXPECT_EQ(DB_table_add_column(inst_, u"ann.parcels", &shape, nullptr), QO_INVALID_COLUMN_TYPE);
  // The log gives the refused type as its number; DB_CT_SHAPE is 8.
  EXPECT_NE(log_text().find("DB_table_add_column()::Invalid column type (8)"), std::string::npos);
}

TEST_F(InformixTableCreate, AColumnFromMetadataKeepsItsDefaultAndUniqueness) {
  DB_COLUMN_METADATA m{};
  vyr::core::wcopy(m.name, DB_METADATA_NAME_LEN, u"code");
  m.column_type = DB_CT_STRING;
  m.size = 8;
  m.nullable = 0;
  m.unique = 1;
  // The metadata holds only a pointer to this text, so the string has to outlive the call that
  // reads it.
  std::u16string given = u"'none'";
  m.default_text = given.data();
  // The default stands before NOT NULL here, while DB_table_add_column writes NOT NULL first. The
  // given default is pasted as it is, quotes included, so the caller supplies a finished literal.
  odbc_.expect(" ALTER TABLE ann.parcels ADD code  varchar(8)  DEFAULT 'none' NOT NULL  UNIQUE ");
  EXPECT_EQ(DB_table_add_column_with_metadata(inst_, u"ann.parcels", &m), 0);
  // Without a default a NOT NULL column takes the type's.
  m.default_text = nullptr;
  m.unique = 0;
  // The size is still 8 from the string case; a date's text does not show it.
  m.column_type = DB_CT_DATE;
  odbc_.expect(" ALTER TABLE ann.parcels ADD code  DATETIME YEAR TO SECOND  DEFAULT  CURRENT YEAR TO SECOND  NOT NULL ");
  EXPECT_EQ(DB_table_add_column_with_metadata(inst_, u"ann.parcels", &m), 0);
  // A default that would end the statement is refused unsent.
  std::u16string planted = u"0; DROP TABLE ann.parcels";
  // The default becomes part of the statement and cannot be bound, so its text is checked. The
  // type is valid here, which leaves the default as the only ground for refusal.
  m.default_text = planted.data();
  m.column_type = DB_CT_INTEGER;
  EXPECT_EQ(DB_table_add_column_with_metadata(inst_, u"ann.parcels", &m), QO_INVALID_PARAM_VALUE);
  // Cleared so that the planted default cannot be what is refused; the next call has to fail on
  // type 77.
  m.default_text = nullptr;
  m.column_type = 77;
  EXPECT_EQ(DB_table_add_column_with_metadata(inst_, u"ann.parcels", &m), QO_INVALID_COLUMN_TYPE);
  EXPECT_NE(log_text().find("DB_table_add_column_with_metadata::Invalid column type (77)"), std::string::npos);
}

}  // namespace
