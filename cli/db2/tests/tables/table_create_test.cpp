// Tables made from the client's column definitions: the type text of each client type in
// a CREATE TABLE and an ADD COLUMN (one table of cases), the DBMS's type names read
// once through the driver's type information, the release's row organization, the
// refusals before anything is sent, the DBMS's answers, and TRUNCATE.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "type_names_script.h"
#include "statement/db2_describe.h"
#include "tables/db2_table_create.h"
#include "vyr/backend/tables.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// The structure is zeroed first, so fields not set here are 0. A definition is nullable with no
// decimal digits unless the caller says otherwise; passing 0 as the last argument is what produces
// NOT NULL in the statements below.
DB_COLUMN_DEF column(const char16_t* name, int32_t type, int32_t size, int16_t digits = 0, int32_t nullable = 1) {
  DB_COLUMN_DEF d{};
  vyr::core::wcopy(d.name, DB_COLUMN_NAME_LEN, name);
  d.type = type;
  d.size = size;
  d.decimal_digits = digits;
  d.nullable = nullable;
  d.rowid_kind = 3;
  return d;
}

// The initialiser is positional, so its order must follow the members of Db2TypeNames. Supplying
// the names directly lets the type texts be tested without a connection or a driver answer.
vyr::db2::Db2TypeNames names() {
  return {u"INTEGER", u"SMALLINT", u"BIGINT", u"CHAR", u"VARCHAR", u"DOUBLE", u"DECIMAL", u"CLOB", u"BLOB", u"XML"};
}

TEST(Db2TableTypes, EachClientTypeHasItsTextInACreateAndAnAddColumn) {
  vyr::db2::Db2LobOptions lobs;
  // The LOB options reach only the CREATE TABLE text; the ADD COLUMN function does not take them,
  // so its CLOB and BLOB texts end without them.
  lobs.clob_option = u"LOGGED ";
  lobs.blob_option = u"NOT LOGGED ";
  // A refusal for a size or digits the type cannot take is kept apart from the answer for a type
  // that has no text at all.
  constexpr const char* kRefused = "<-56>";
  constexpr const char* kUnknown = "<-53>";
  struct Case {
    // The sizes sit on the edges of each rule. An integer of size 0 or 10 is INTEGER, 7 becomes
    // DECIMAL(7,0) and 11 is refused; a double keeps up to 31 digits; a string is VARCHAR up to
    // 32672 and CLOB from 32673.
    int32_t type, size;
    int16_t digits;
    // The two statements differ for some types. A 64-bit integer of size 20 is BIGINT in a create
    // but refused in an add, shapes have a text only in a create, and a BLOB of 2147483647 falls
    // back to 1M in a create while an add keeps the number.
    const char* create;
    const char* add;
  } cases[] = {
      {DB_CT_SMALLINT, 5, 0, " SMALLINT", " SMALLINT"},
      {DB_CT_SMALLINT, 6, 0, kRefused, kRefused},
      {DB_CT_INTEGER, 10, 0, " INTEGER", " INTEGER"},
      {DB_CT_INTEGER, 0, 0, " INTEGER", " INTEGER"},
      {DB_CT_INTEGER, 7, 0, " DECIMAL(7,0)", " DECIMAL(7,0)"},
      {DB_CT_INTEGER, 11, 0, kRefused, kRefused},
      {DB_CT_INTEGER, 10, 2, kRefused, kRefused},
      {DB_CT_INTEGER, 60000, 0, " XML", kRefused},
      {DB_CT_RASTER, 60000, 0, " XML", kUnknown},
      {DB_CT_XML, 0, 0, " INTEGER", kUnknown},
      {DB_CT_FLOAT, 0, 0, " DECIMAL(6,2)", " DECIMAL(6,2)"},
      {DB_CT_FLOAT, 5, 2, " DECIMAL(5,2)", " DECIMAL(5,2)"},
      {DB_CT_FLOAT, 7, 2, kRefused, kRefused},
      {DB_CT_DOUBLE, 0, 0, " DOUBLE", " DOUBLE"},
      {DB_CT_DOUBLE, 31, 2, " DECIMAL(31,2)", " DECIMAL(31,2)"},
      {DB_CT_DOUBLE, 32, 2, kRefused, kRefused},
      {DB_CT_STRING, 0, 0, " VARCHAR(255)", " VARCHAR(255)"},
      {DB_CT_STRING, 32672, 0, " VARCHAR(32672)", " VARCHAR(32672)"},
      {DB_CT_NSTRING, 32673, 0, " CLOB(32673)LOGGED ", " CLOB(32673)"},
      {DB_CT_STRING, -1, 0, kRefused, kRefused},
      {DB_CT_BLOB, 0, 0, " BLOB(1M) NOT LOGGED ", " BLOB(1M) "},
      {DB_CT_BLOB, 2147483647, 0, " BLOB(1M) NOT LOGGED ", " BLOB(2147483647) "},
      {DB_CT_BLOB, 4096, 0, " BLOB(4096) NOT LOGGED ", " BLOB(4096) "},
      {DB_CT_CLOB, 0, 0, " CLOB(32K) LOGGED ", " CLOB(32K) "},
      {DB_CT_NCLOB, 100, 0, " CLOB(100) LOGGED ", " CLOB(100) "},
      {DB_CT_DATE, 0, 0, " TIMESTAMP", " TIMESTAMP"},
      {DB_CT_INT64, 20, 0, " BIGINT", kRefused},
      {DB_CT_INT64, 0, 0, " BIGINT", " BIGINT"},
      {DB_CT_INT64, 15, 0, " DECIMAL(15,0)", " DECIMAL(15,0)"},
      {DB_CT_INT64, 15, 1, kRefused, kRefused},
      {DB_CT_UUID, 0, 0, " CHAR(38)", " CHAR(38)"},
      {DB_CT_SHAPE, 0, 0, " DB2GSE.ST_Geometry", kUnknown},
      {31, 0, 0, " DB2GSE.ST_Geometry", kUnknown},
      {20, 0, 0, " DB2GSE.ST_Point", kUnknown},
      {25, 0, 0, " DB2GSE.ST_GeometryCollection", kUnknown},
      {30, 0, 0, " DB2GSE.ST_MultiPolygon", kUnknown},
      {17, 0, 0, kUnknown, kUnknown},
  };
  // Folds the return code and the text into one string, so a single comparison covers success and
  // refusal. The text must be taken by reference: it is filled by the call in the neighbouring
  // argument, and a copy could be made before that call has run.
  const auto text = [](int rc, const std::u16string& t) {
    return rc == 0 ? vyr::core::narrow(t) : "<" + std::to_string(rc) + ">";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.size) + "/" + std::to_string(c.digits));
    const DB_COLUMN_DEF d = column(u"C", c.type, c.size, c.digits);
    std::u16string created, added;
    EXPECT_EQ(text(vyr::db2::db_create_column_type(d, 0, names(), lobs, &created), created), c.create);
    EXPECT_EQ(text(vyr::db2::db_add_column_type(d, names(), &added), added), c.add);
  }
  // A date column takes the type the source table's describe read.
  std::u16string t;
  // The second argument picks the date type: 9 gives DATE and 10 gives TIME, while the 0 passed in
  // the cases above gives TIMESTAMP.
  ASSERT_EQ(vyr::db2::db_create_column_type(column(u"D", DB_CT_DATE, 0), 9, names(), lobs, &t), 0);
  EXPECT_EQ(vyr::core::narrow(t), " DATE");
  ASSERT_EQ(vyr::db2::db_create_column_type(column(u"D", DB_CT_DATE, 0), 10, names(), lobs, &t), 0);
  EXPECT_EQ(vyr::core::narrow(t), " TIME");
}

class Db2TableCreate : public db2test::Db2OpenTest {
 protected:
  // The type names are cached for the whole process, so they are cleared before each test.
  // Otherwise a test that scripts the reading of the names would depend on which tests ran
  // earlier.
  void SetUp() override {
    open_as("EDITOR1", u"editor1");
    vyr::db2::db_data_type_cache_clear();
  }
  void expect_type_info(int type) { db2test::expect_type_info(primary_, type); }
  void expect_type_names(bool xml, bool smallint = true) { db2test::expect_type_names(primary_, xml, smallint); }
};

TEST_F(Db2TableCreate, ATableIsMadeOnTheRelease10Point5WithRowOrganizationAndCommitted) {
  const DB_COLUMN_DEF columns[] = {column(u"OBJECTID", DB_CT_INTEGER, 10, 0, 0), column(u"NAME", DB_CT_STRING, 40),
                                   column(u"NOTES", DB_CT_STRING, 32673), column(u"ID64", DB_CT_INT64, 20),
                                   column(u"SHAPE", DB_CT_SHAPE, 0), column(u"Mixed Case", DB_CT_DOUBLE, 0)};
  // The names are read before the CREATE TABLE is sent, so their answers have to be scripted
  // first.
  expect_type_names(true);
  // One statement shows several rules together: nullable 0 adds NOT NULL, a string of 32673 turns
  // into a CLOB with no option after it, and the name with a space and mixed case is delimited
  // while the others stay bare.
  scripted_db2().expect(
      "CREATE TABLE EDITOR1.PARCELS (OBJECTID INTEGER NOT NULL, NAME VARCHAR(40), NOTES CLOB(32673), ID64 BIGINT, "
      "SHAPE DB2GSE.ST_Geometry, \"Mixed Case\" DOUBLE)  ORGANIZE BY ROW ");
  scripted_db2().on_connection(primary_);
  // The transaction log also holds what happened before this point, so only the part after the
  // mark is compared: exactly one commit, on the primary connection.
  const size_t mark = scripted_db2().transactions().size();
  ASSERT_EQ(DB_table_create(inst_, u"EDITOR1.PARCELS", 6, columns, nullptr, 0), 0);
  EXPECT_EQ(scripted_db2().transactions().substr(mark), "commit " + std::to_string(primary_) + ";");

  // Release 10.1 has no row organization; the names are read once for the process.
  inst_->dbms_minor = 1;
  scripted_db2().expect("CREATE TABLE EDITOR1.T2 (A SMALLINT) ");
  const DB_COLUMN_DEF one[] = {column(u"A", DB_CT_SMALLINT, 5)};
  ASSERT_EQ(DB_table_create(inst_, u"EDITOR1.T2", 1, one, u"", 0), 0);
}

TEST_F(Db2TableCreate, ADriverWithoutSmallintGivesTheIntegerName) {
  expect_type_names(false, false);
  // The column has size 5 and would be SMALLINT, but this driver reports no such type. DB2 needs a
  // default to add a NOT NULL column to an existing table, hence WITH DEFAULT.
  scripted_db2().expect("ALTER TABLE EDITOR1.PARCELS ADD COLUMN CODE  INTEGER NOT NULL WITH DEFAULT");
  scripted_db2().on_connection(primary_);
  const DB_COLUMN_DEF code = column(u"CODE", DB_CT_SMALLINT, 5, 0, 0);
  EXPECT_EQ(DB_table_add_column(inst_, u"EDITOR1.PARCELS", &code, nullptr), 0);
  // DBCLOB has an entry of its own, asked as CLOB.
  expect_type_info(-99);
  scripted_db2().row({"CLOB"});
  std::u16string name;
  ASSERT_EQ(vyr::db2::db_get_data_type(inst_, -350, &name), 0);
  EXPECT_EQ(vyr::core::narrow(name), "CLOB");
  // Nothing is scripted for this call: DECIMAL is already cached, and NUMERIC is answered from it.
  ASSERT_EQ(vyr::db2::db_get_data_type(inst_, 2, &name), 0) << "NUMERIC shares DECIMAL's entry";
  EXPECT_EQ(vyr::core::narrow(name), "DECIMAL");
  // A type code without an entry fails, and no question to the driver is scripted for it.
  EXPECT_EQ(vyr::db2::db_get_data_type(inst_, 1234, &name), QO_DB_IO_ERROR);
}

TEST_F(Db2TableCreate, RefusalsComeBeforeAnyStatementOfTheTable) {
  // The names are read up front so that their statements are already in the log when the snapshot
  // is taken. Everything after the snapshot must leave the log unchanged, which the last check of
  // the test compares.
  expect_type_names(true);
  vyr::db2::Db2TypeNames read;
  ASSERT_EQ(vyr::db2::db_table_type_names(inst_, true, &read), 0);
  EXPECT_EQ(vyr::core::narrow(read.decimal), "DECIMAL");
  const std::string before = scripted_db2().statements();
  // The plain shape type and the specific type 20 both count as spatial, so together they exceed
  // the one spatial column a table may have.
  const DB_COLUMN_DEF two_shapes[] = {column(u"S1", DB_CT_SHAPE, 0), column(u"S2", 20, 0)};
  EXPECT_EQ(DB_table_create(inst_, u"EDITOR1.T", 2, two_shapes, nullptr, 0), QO_MULTIPLE_SPATIAL_COLUMNS);
  const DB_COLUMN_DEF wide[] = {column(u"N", DB_CT_SMALLINT, 9)};
  EXPECT_EQ(DB_table_create(inst_, u"EDITOR1.T", 1, wide, nullptr, 0), QO_NAME_TOO_LONG);
  const DB_COLUMN_DEF unknown[] = {column(u"N", 17, 0)};
  EXPECT_EQ(DB_table_create(inst_, u"EDITOR1.T", 1, unknown, nullptr, 0), QO_INVALID_COLUMN_TYPE);
  const DB_COLUMN_DEF ok[] = {column(u"N", DB_CT_INTEGER, 10)};
  // The name is checked as an identifier, so text that would close the column list and start
  // another statement never gets into the SQL. The control character in the column name and the
  // semicolon in the truncate below meet the same answer.
  EXPECT_EQ(DB_table_create(inst_, u"T (X INT); DROP TABLE EDITOR1.PARCELS --", 1, ok, nullptr, 0), QO_INVALID_NAME);
  const DB_COLUMN_DEF control[] = {column(u"N\x01", DB_CT_INTEGER, 10)};
  EXPECT_EQ(DB_table_create(inst_, u"EDITOR1.T", 1, control, nullptr, 0), QO_INVALID_NAME);
  // The same definition is accepted by a create, as in the first create test; only the add refuses
  // size 20.
  const DB_COLUMN_DEF int64_20 = column(u"ID64", DB_CT_INT64, 20);
  EXPECT_EQ(DB_table_add_column(inst_, u"EDITOR1.T", &int64_20, nullptr), QO_NAME_TOO_LONG);
  EXPECT_EQ(DB_table_truncate(inst_, u"T; DELETE FROM X"), QO_INVALID_NAME);
  // The table goes into the user's schema: a session whose current schema is another's is refused.
  vyr::core::wcopy(inst_->current_schema, vyr::db2::kUserLen, u"GIS");
  EXPECT_EQ(DB_table_create(inst_, u"T", 1, ok, nullptr, 0), QO_NOT_CURRENT_SCHEMA);
  EXPECT_EQ(scripted_db2().statements(), before);
}

TEST_F(Db2TableCreate, TheDbmsAnswersOfACreateAndAnAddColumnAreMapped) {
  expect_type_names(true);
  const DB_COLUMN_DEF ok[] = {column(u"N", DB_CT_INTEGER, 10)};
  scripted_db2().expect("CREATE TABLE EDITOR1.T (N INTEGER)  ORGANIZE BY ROW ");
  // Native error -601 becomes the specific answer for an existing object. The extended error is
  // checked here, before the next failure fills it on the same instance.
  scripted_db2().fail("42710", -601, "SQL0601N  The name of the object to be created is identical to \"EDITOR1.T\".");
  EXPECT_EQ(DB_table_create(inst_, u"EDITOR1.T", 1, ok, nullptr, 0), QO_OBJECT_EXISTS);
  EXPECT_EQ(inst_->common.xerr.code, 0) << "an existing table leaves no extended error";

  scripted_db2().expect("CREATE TABLE EDITOR1.T (N INTEGER)  ORGANIZE BY ROW ");
  // An error without a mapping of its own becomes the general I/O error, and this one does fill
  // the extended error.
  scripted_db2().fail("57011", -904, "SQL0904N  Unsuccessful execution caused by an unavailable resource.");
  EXPECT_EQ(DB_table_create(inst_, u"EDITOR1.T", 1, ok, nullptr, 0), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.code, QO_DB_IO_ERROR);
  const std::string message = vyr::core::narrow(inst_->common.xerr.message);
  EXPECT_NE(message.find("SQL0904N"), std::string::npos);
  // The message ends with the table's name in parentheses; "(EDITOR1.T)" is 11 characters long.
  EXPECT_EQ(message.substr(message.size() - 11), "(EDITOR1.T)") << message;

  scripted_db2().expect("ALTER TABLE EDITOR1.T ADD COLUMN N  INTEGER");
  // Native error -612 is mapped to the column's own answer instead of the general I/O error.
  scripted_db2().fail("42S21", -612, "SQL0612N  \"N\" is a duplicate name.");
  EXPECT_EQ(DB_table_add_column(inst_, u"EDITOR1.T", &ok[0], nullptr), QO_COLUMN_EXISTS);
}

// DB2 requires TRUNCATE with IMMEDIATE to be the first statement of a unit of work, so whatever is
// open is committed first. Ending the new unit of work is left to the caller.
TEST_F(Db2TableCreate, TruncateStartsAUnitOfWorkOfItsOwnAndLeavesItOpen) {
  const size_t mark = scripted_db2().transactions().size();
  scripted_db2().expect("TRUNCATE TABLE EDITOR1.PARCELS IMMEDIATE");
  scripted_db2().on_connection(primary_);
  // The driver's no-data answer, as for a table that held no rows, counts as success.
  scripted_db2().no_data();
  EXPECT_EQ(DB_table_truncate(inst_, u"EDITOR1.PARCELS"), 0);
  EXPECT_EQ(scripted_db2().transactions().substr(mark), "commit " + std::to_string(primary_) + ";")
      << "the commit before it, none after";
}

TEST_F(Db2TableCreate, ACopyTakesTheSourceTablesDefaultsAndChecksFromItsOwnOwner) {
  scripted_db2().expect("SELECT colname, default FROM syscat.columns WHERE tabschema = ? AND tabname = ? ORDER BY colno");
  scripted_db2().on_connection(primary_);
  scripted_db2().binds({"GIS", "PARCELS"});
  scripted_db2().column("COLNAME", SQL_VARCHAR, 128, 0, false);
  scripted_db2().column("DEFAULT", SQL_VARCHAR, 254, 0, true);
  scripted_db2().row({"CODE", "0"});
  scripted_db2().row({"NAME", nullptr});
  scripted_db2().row({"STATUS", "'open'"});
  // Within this test the vector hides the names() helper of the same name.
  std::vector<std::u16string> names, defaults;
  // A count of 2 against three rows keeps CODE and NAME and drops STATUS. The null default of NAME
  // becomes an empty string, so both vectors stay the same length and match by position.
  ASSERT_EQ(vyr::db2::db_table_get_column_defaults(inst_, u"GIS", u"PARCELS", 2, &names, &defaults), 0);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"CODE", u"NAME"})) << "rows beyond the count are dropped";
  EXPECT_EQ(defaults, (std::vector<std::u16string>{u"0", u""}));

  expect_type_names(true);
  // The default "0" is written as DEFAULT 0, while the empty one adds no clause at all.
  scripted_db2().expect("CREATE TABLE GIS.PARCELS_H (CODE INTEGER DEFAULT 0, NAME VARCHAR(40))  ORGANIZE BY ROW ");
  const DB_COLUMN_DEF columns[] = {column(u"CODE", DB_CT_INTEGER, 10), column(u"NAME", DB_CT_STRING, 40)};
  std::vector<std::u16string> types;
  ASSERT_EQ(vyr::db2::db_table_create_with_defaults(inst_, u"GIS.PARCELS_H", 2, columns, nullptr, 3, &names,
                                                    &defaults, nullptr, &types),
            0);
  // The type texts handed back keep the leading space with which they are placed after the column
  // name.
  EXPECT_EQ(types, (std::vector<std::u16string>{u" INTEGER", u" VARCHAR(40)"}));
  // A default that would end the statement is refused.
  const std::vector<std::u16string> pasted = {u"0); DROP TABLE GIS.PARCELS --", u""};
  EXPECT_EQ(vyr::db2::db_table_create_with_defaults(inst_, u"GIS.PARCELS_H", 2, columns, nullptr, 3, &names,
                                                    &pasted, nullptr, nullptr),
            QO_INVALID_PARAM_VALUE);

  // The checks are the source table's, under the owner it is named with.
  scripted_db2().expect(
      "SELECT ch.constname, ch.text FROM syscat.checks ch WHERE ch.tabschema = ? AND ch.tabname = ? AND ch.type = 'C'");
  // The source is given as gis.parcels and bound in upper case, the form in which the catalogue
  // keeps undelimited names.
  scripted_db2().binds({"GIS", "PARCELS"});
  scripted_db2().column("CONSTNAME", SQL_VARCHAR, 128, 0, false);
  scripted_db2().column("TEXT", SQL_VARCHAR, 2048, 0, false);
  scripted_db2().row({"CK1", "CODE >= 0"});
  scripted_db2().row({"CK2", "STATUS IN ('open', 'closed')"});
  // Each check is added by a statement of its own, with its text unchanged inside the parentheses.
  // The names CK1 and CK2 are not carried over, so DB2 names the new constraints itself.
  scripted_db2().expect("ALTER TABLE GIS.PARCELS_H ADD CHECK (CODE >= 0) ");
  scripted_db2().expect("ALTER TABLE GIS.PARCELS_H ADD CHECK (STATUS IN ('open', 'closed')) ");
  EXPECT_EQ(vyr::db2::db_table_copy_check_constraints(inst_, u"gis.parcels", u"GIS.PARCELS_H"), 0);
}

}  // namespace
