// A registered table described by DB2: the engine's XML columns, which DB2 shows as the
// integer document ids they hold, are marked as XML from the engine's catalogue of them;
// integer columns of the same table that the catalogue does not name stay integers; the
// registration's raster column, an integer on DB2, is marked by the table's raster-column row.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "raster_store/raster_column_script.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kXmlColumns =
    "SELECT column_id, column_name, index_id, xflags FROM GISDB.VYR.VYR_XML_COLUMNS WHERE registration_id = ? ORDER "
    "BY column_id";

class Db2TableDescribe : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("GIS", u"gis"); }
  void expect_columns() {
    scripted_db2().expect("SELECT * FROM GIS.DOCS");
    scripted_db2().on_connection(primary_);
    scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("DOC", SQL_INTEGER, 10, 0, true);
    scripted_db2().column("NOTE", SQL_INTEGER, 10, 0, true);
    scripted_db2().column("TITLE", SQL_VARCHAR, 40, 0, true);
  }
};

TEST_F(Db2TableDescribe, TheRegistrationsXmlColumnsAreMarkedAmongItsIntegerColumns) {
  DB_REGINFO reg{};
  reg.registration_id = 12;
  reg.object_flags = DB_REG_XML | DB_REG_ROWID_COLUMN;
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  expect_columns();
  scripted_db2().expect(kXmlColumns);
  scripted_db2().binds({"12"});
  scripted_db2().column("COLUMN_ID", SQL_INTEGER, 10, 0, false);
  scripted_db2().column("COLUMN_NAME", SQL_VARCHAR, 32, 0, false);
  scripted_db2().column("INDEX_ID", SQL_INTEGER, 10, 0, true);
  scripted_db2().column("XFLAGS", SQL_INTEGER, 10, 0, true);
  // The catalogue keeps the name as the client wrote it: DB2 compares it as a name.
  scripted_db2().row({"1", "doc", nullptr, "0"});
  scripted_db2().row({"2", "TITLE", "3", "0"});
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_table_describe_from_dbms(inst_, u"GIS.DOCS", &reg, &count, &defs), 0);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(defs[0].type, DB_CT_INTEGER);
  EXPECT_EQ(defs[0].rowid_kind, 2);
  EXPECT_EQ(defs[1].type, DB_CT_XML);
  EXPECT_EQ(defs[1].size, 0);
  EXPECT_EQ(defs[2].type, DB_CT_INTEGER) << "an integer the catalogue does not name";
  EXPECT_EQ(defs[3].type, DB_CT_STRING) << "only integer columns hold document ids";
  std::free(defs);

  // A failed catalogue read is the describe's failure, with nothing handed out.
  expect_columns();
  scripted_db2().expect(kXmlColumns);
  scripted_db2().binds({"12"});
  scripted_db2().fail("57011", -904, "SQL0904N  Unsuccessful execution caused by an unavailable resource.");
  EXPECT_NE(DB_table_describe_from_dbms(inst_, u"GIS.DOCS", &reg, &count, &defs), 0);
  EXPECT_EQ(defs, nullptr);
  EXPECT_EQ(count, 0);

  // Without the XML flag the catalogue is not read.
  reg.object_flags = DB_REG_ROWID_COLUMN;
  expect_columns();
  ASSERT_EQ(DB_table_describe_from_dbms(inst_, u"GIS.DOCS", &reg, &count, &defs), 0);
  EXPECT_EQ(defs[1].type, DB_CT_INTEGER);
  std::free(defs);
}

TEST_F(Db2TableDescribe, TheRasterColumnOfARegistrationIsMarkedByItsRow) {
  inst_->common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 7; };
  DB_REGINFO reg{};
  reg.registration_id = 14;
  reg.object_flags = DB_REG_RASTER;
  const auto expect_columns_of = [](const char* table) {
    scripted_db2().expect((std::string("SELECT * FROM ") + table).c_str());
    scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("raster", SQL_INTEGER, 10, 0, true);
    scripted_db2().column("NAME", SQL_VARCHAR, 40, 0, true);
  };
  // The table's raster column under the connected user, its name compared without case.
  expect_columns_of("IMAGES");
  db2test::expect_raster_column_select(scripted_db2(), primary_, {"GISDB", "GIS", "IMAGES"});
  db2test::raster_column_row(scripted_db2(), "5", "GIS", "IMAGES", "RASTER", nullptr);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_table_describe_from_dbms(inst_, u"IMAGES", &reg, &count, &defs), 0);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(defs[0].type, DB_CT_INTEGER);
  EXPECT_EQ(defs[1].type, DB_CT_RASTER);
  EXPECT_EQ(defs[1].size, 0);
  EXPECT_EQ(defs[1].decimal_digits, 0);
  EXPECT_EQ(defs[2].type, DB_CT_STRING);
  EXPECT_EQ(defs[0].rowid_kind, 3) << "no row-id column registered";
  std::free(defs);

  // A registration whose table has no raster-column row: the describe fails with that answer.
  expect_columns_of("PLANS");
  db2test::expect_raster_column_select(scripted_db2(), primary_, {"GISDB", "GIS", "PLANS"});
  ASSERT_EQ(DB_table_describe_from_dbms(inst_, u"PLANS", &reg, &count, &defs), QO_NO_RASTER_COLUMN);
  EXPECT_EQ(defs, nullptr);
}

}  // namespace
