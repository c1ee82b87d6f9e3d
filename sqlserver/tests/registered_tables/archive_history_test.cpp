// The history table of a multiversioned archiving table: made from the catalogue's
// columns and the two date columns (DATETIME2, DATETIME under an old product schema),
// with the business table's grants, indexes and check constraints; a failure after the
// table was made drops it again with the failure's error kept; refusals before any
// statement.
#include <cstdlib>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "../versioning/archive_rows.h"
#include "companion_queries.h"
#include "vyr/archive_record.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using msstest::Scripted;
using msstest::kChecks;
using msstest::kColumns;
using msstest::kIndexList;
using msstest::kPrivileges;

constexpr const char* kRelease = "SELECT MAJOR, MINOR, BUGFIX, RELEASE, DESCRIPTION, VYRSVR_REL_LOW FROM gisdb.vyr.VYR_version";
constexpr const char* kRegistry =
    "SELECT registration_id, table_name, owner, database_name, rowid_column, description, object_flags, "
    "registration_date, config_keyword, minimum_id, imv_view_name FROM gisdb.vyr.VYR_table_registry WHERE table_name "
    "= N'PARCELS' AND owner = N'GIS' AND database_name = N'GISDB'";

class MssArchiveHistory : public Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    reg_ = msstest::parcels_registration();
    reg_.object_flags = DB_REG_MULTIVERSION;
  }
  void columns(std::initializer_list<const char*> names) {
    for (const char* c : names) odbc_.column(c, SQL_WVARCHAR, 128, 0, true);
  }
  void expect_release(const char* major) {
    odbc_.expect(kRelease);
    for (const char* c : {"MAJOR", "MINOR", "BUGFIX", "RELEASE"}) odbc_.column(c, SQL_INTEGER, 10, 0, false);
    odbc_.column("DESCRIPTION", SQL_WVARCHAR, 96, 0, false);
    odbc_.column("VYRSVR_REL_LOW", SQL_INTEGER, 10, 0, false);
    odbc_.row({major, "3", "0", "103100", "kwexstore", "93001"});
  }
  void expect_columns() {
    msstest::expect_on_table(odbc_, kColumns, "gisdb", "gis", "parcels");
    odbc_.row({"OBJECTID", "int", "YES", nullptr, "10", "0", nullptr, nullptr, nullptr});
    odbc_.row({"NOTES", "nvarchar", "YES", "-1", nullptr, nullptr, nullptr, nullptr, nullptr});
  }
  // The business columns with one of the raster type, whose schema the catalogue gives.
  void expect_user_type_column(const char* schema) {
    msstest::expect_on_table(odbc_, kColumns, "gisdb", "gis", "parcels");
    odbc_.row({"OBJECTID", "int", "YES", nullptr, "10", "0", nullptr, nullptr, nullptr});
    odbc_.row({"IMG", "ST_Raster", "YES", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    odbc_.expect("SELECT SCHEMA_NAME(schema_id) FROM sys.types WHERE name = ? AND is_user_defined = 1");
    odbc_.binds({"ST_Raster"});
    columns({"s"});
    odbc_.row({schema});
  }
  int create() { return DB_archive_create_history(inst_, &reg_, u"gis.parcels_h", u"VALID_FROM", u"VALID_TO", 0); }
  DB_REGINFO reg_{};
};

// The table: every business column (the row id NOT NULL although the catalogue allows
// NULL, a (max) length), then the dates; committed; then the copies, the indexes'
// listings and the check constraints read by the table's bare name.
TEST_F(MssArchiveHistory, MadeFromTheCatalogueWithItsCopies) {
  open_ready();
  expect_release("10");
  expect_columns();
  odbc_.expect(
      "CREATE TABLE gis.parcels_h ([OBJECTID] int NOT NULL,[NOTES] nvarchar (max) NULL, VALID_FROM DATETIME2 NOT NULL, "
      "VALID_TO DATETIME2 NOT NULL)");
  msstest::expect_on_table(odbc_, kPrivileges, "gisdb", "gis", "parcels");
  columns({"g", "p", "w"});
  odbc_.expect("SELECT SCHEMA_NAME()");
  odbc_.row({"EDITOR1"});
  for (int pass = 0; pass < 2; ++pass) {
    odbc_.expect(kRegistry);
    msstest::expect_on_table(odbc_, kIndexList, "gisdb", "gis", "parcels");
    columns({"i", "c", "u", "d", "t"});
  }
  msstest::expect_on_table(odbc_, kChecks, "gisdb", "EDITOR1", "parcels");
  columns({"n", "c"});
  const int commits = odbc_.counts().commits;
  ASSERT_EQ(create(), 0);
  EXPECT_GE(odbc_.counts().commits - commits, 1) << "the CREATE TABLE is committed at once";
  EXPECT_EQ(msstest::bound_values(odbc_).back(), "1=gisdb;2=EDITOR1;3=parcels;")
      << "the check constraints of the table of the connection's default schema";
}

// A column of a user-defined type (the engine's raster type, installed in the
// administrator's schema) is made in the new table by the type's schema, which the
// catalogue gives: a table of another schema would not find the bare name.
TEST_F(MssArchiveHistory, AUserDefinedColumnTypeIsNamedByItsSchema) {
  open_ready();
  expect_release("10");
  expect_user_type_column("vyr");
  odbc_.expect(
      "CREATE TABLE gis.parcels_h ([OBJECTID] int NOT NULL,[IMG] [vyr].ST_Raster NULL, VALID_FROM DATETIME2 NOT NULL, "
      "VALID_TO DATETIME2 NOT NULL)");
  msstest::expect_on_table(odbc_, kPrivileges, "gisdb", "gis", "parcels");
  odbc_.fail("HY000", 8630, "Internal query processor error.");
  odbc_.expect(
      "SELECT registration_id, table_name, owner, database_name, rowid_column, description, object_flags, "
      "registration_date, config_keyword, minimum_id, imv_view_name FROM gisdb.vyr.VYR_table_registry WHERE "
      "table_name = N'PARCELS_H' AND owner = N'GIS' AND database_name = N'GISDB'");
  odbc_.expect("drop table [GISDB].[GIS].[PARCELS_H]");
  EXPECT_EQ(create(), QO_DB_IO_ERROR) << "made with the qualified type, then dropped on the grants' failure";
}

// The type's schema goes into the DDL: one that is no identifier is refused before any
// table is made.
TEST_F(MssArchiveHistory, AUserTypesSchemaThatIsNoIdentifierMakesNoTable) {
  open_ready();
  expect_release("10");
  expect_user_type_column("vyr]; DROP TABLE x --");
  EXPECT_EQ(create(), QO_INVALID_NAME);
  EXPECT_EQ(odbc_.statements().find("CREATE TABLE"), std::string::npos) << odbc_.statements();
}

// Under a product schema before release 10 the dates are DATETIME; a failure after the
// table was made (the grants cannot be read) drops it with the failure's error kept.
TEST_F(MssArchiveHistory, FailureAfterTheCreateDropsTheTable) {
  open_ready();
  expect_release("9");
  expect_columns();
  odbc_.expect(
      "CREATE TABLE gis.parcels_h ([OBJECTID] int NOT NULL,[NOTES] nvarchar (max) NULL, VALID_FROM DATETIME NOT NULL, "
      "VALID_TO DATETIME NOT NULL)");
  msstest::expect_on_table(odbc_, kPrivileges, "gisdb", "gis", "parcels");
  odbc_.fail("HY000", 8630, "Internal query processor error.");
  odbc_.expect(
      "SELECT registration_id, table_name, owner, database_name, rowid_column, description, object_flags, "
      "registration_date, config_keyword, minimum_id, imv_view_name FROM gisdb.vyr.VYR_table_registry WHERE "
      "table_name = N'PARCELS_H' AND owner = N'GIS' AND database_name = N'GISDB'");
  odbc_.expect("drop table [GISDB].[GIS].[PARCELS_H]");
  EXPECT_EQ(create(), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 8630);
}

// Refusals before any statement: another database, a name that is no identifier.
TEST_F(MssArchiveHistory, RefusalsBeforeAnyStatement) {
  open_ready();
  const std::string before = odbc_.statements();
  struct Case {
    const char* what;
    const char16_t *database, *history, *from;
    int rc;
  } cases[] = {
      {"other database", u"otherdb", u"gis.parcels_h", u"VALID_FROM", QO_INVALID_DATABASE},
      {"history name", u"gisdb", u"gis.parcels_h (x int); DROP TABLE y --", u"VALID_FROM", QO_INVALID_NAME},
      {"date column", u"gisdb", u"gis.parcels_h", u"VALID_FROM DATETIME, X", QO_INVALID_NAME},
  };
  for (const Case& c : cases) {
    vyr::core::wcopy(reg_.database_name, DB_REGINFO_NAME_LEN, c.database);
    EXPECT_EQ(DB_archive_create_history(inst_, &reg_, c.history, c.from, u"VALID_TO", 0), c.rc) << c.what;
  }
  EXPECT_EQ(odbc_.statements(), before);
}

}  // namespace
