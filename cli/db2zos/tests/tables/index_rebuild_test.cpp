// z/OS's index rebuild: no index rebuilt and no table reorganised; each flag's lookup
// (the raster column, the layer, the XML columns) runs and its failure is the answer, a
// registration that names no table included.
#include <string>

#include <gtest/gtest.h>

#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "raster_store/raster_column_script.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kXmlColumnsRead = "SELECT column_id FROM GISDB.VYR.VYR_XML_COLUMNS WHERE registration_id = ?";

class Db2ZosIndexRebuild : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("GIS", u"gis"); }
  static DB_REGINFO registration(bool named) {
    DB_REGINFO reg{};
    reg.registration_id = 12;
    reg.object_flags = 0x1 | 0x8 | 0x2000;
    if (named) {
      vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
      vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
    }
    return reg;
  }
  void expect_xml_columns_read(const char* fails_with = nullptr) {
    scripted_db2().expect(kXmlColumnsRead);
    scripted_db2().on_connection(autonomous_);
    scripted_db2().binds({"12"});
    if (fails_with) {
      scripted_db2().fail(fails_with, -204, "SQL0204N  \"VYR.VYR_XML_COLUMNS\" is an undefined name.");
      return;
    }
    scripted_db2().column("COLUMN_ID", SQL_INTEGER, 10, 0, false);
    scripted_db2().row({"3"});
    scripted_db2().row({"4"});
  }
  void expect_no_reorganisation() {
    const std::string sent = scripted_db2().statements();
    EXPECT_EQ(sent.find("REORG"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("RUNSTATS"), std::string::npos) << sent;
    EXPECT_EQ(scripted_db2().faults(), "");
  }
};

// The table itself and its adds and deletes tables: nothing to look up, nothing sent,
// whether the registration names the table or not.
TEST_F(Db2ZosIndexRebuild, TheTableAndItsVersionTablesAnswerZeroWithNothingSent) {
  struct Case {
    const char* name;
    int32_t mask;
    bool named;
  } cases[] = {
      {"the table itself", 0x10, true},
      {"the adds and deletes tables", 0x4, true},
      {"both", 0x14, true},
      {"the adds and deletes tables of an unnamed registration", 0x4, false},
      {"both of an unnamed registration", 0x14, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = scripted_db2().statements(), ends = scripted_db2().transactions();
    const DB_REGINFO reg = registration(c.named);
    EXPECT_EQ(DB_table_rebuild_index(inst_, u"ROADS", c.mask, &reg), 0);
    EXPECT_EQ(scripted_db2().statements(), before);
    EXPECT_EQ(scripted_db2().transactions(), ends);
  }
}

// The XML columns read on the autonomous connection, whose read then ends; the ids serve
// nothing more. An unnamed registration reads them by its id all the same; a failed read
// is the answer, its diagnostics in the extended error.
TEST_F(Db2ZosIndexRebuild, TheXmlColumnsAreReadAndNothingMore) {
  for (bool named : {true, false}) {
    SCOPED_TRACE(named ? "a named registration" : "an unnamed registration");
    expect_xml_columns_read();
    const size_t mark = scripted_db2().transactions().size(), sent = scripted_db2().statements().size();
    const DB_REGINFO reg = registration(named);
    EXPECT_EQ(DB_table_rebuild_index(inst_, u"ROADS", 0x8 | 0x10, &reg), 0);
    EXPECT_EQ(scripted_db2().statements().substr(sent), std::string(kXmlColumnsRead) + "\n");
    EXPECT_EQ(scripted_db2().transactions().substr(mark), "commit " + std::to_string(autonomous_) + ";");
    expect_no_reorganisation();
    scripted_db2().reset();
  }
  expect_xml_columns_read("42704");
  const DB_REGINFO reg = registration(true);
  EXPECT_EQ(DB_table_rebuild_index(inst_, u"ROADS", 0x8, &reg), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -204);
  expect_no_reorganisation();
}

// The registration's raster column looked up by its owner and table; its failure is the
// answer (no raster column: -226), and no side table is named.
TEST_F(Db2ZosIndexRebuild, TheRasterColumnIsLookedUpAndItsFailureIsTheAnswer) {
  inst_->common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 7; };
  db2test::expect_raster_column_select(scripted_db2(), primary_, {"GISDB", "GIS", "ROADS"});
  db2test::raster_column_row(scripted_db2(), "5", "GIS", "ROADS", "RASTER", nullptr);
  DB_REGINFO reg = registration(true);
  EXPECT_EQ(DB_table_rebuild_index(inst_, u"ROADS", 0x1, &reg), 0);
  EXPECT_EQ(scripted_db2().statements().find("VYR_RAS_5"), std::string::npos);
  expect_no_reorganisation();
  scripted_db2().reset();

  db2test::expect_raster_column_select(scripted_db2(), primary_, {"GISDB", "GIS", "PARCELS"});
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
  EXPECT_EQ(DB_table_rebuild_index(inst_, u"PARCELS", 0x1 | 0x8, &reg), QO_NO_RASTER_COLUMN);
  EXPECT_EQ(scripted_db2().statements().find(kXmlColumnsRead), std::string::npos) << "the first failure stops";
  expect_no_reorganisation();
}

// The layer is read for its checks alone (from the instance's layer cache): a table that
// is no layer still answers 0.
TEST_F(Db2ZosIndexRebuild, TheLayerIsReadAndItsAnswerIsNotUsed) {
  const DB_REGINFO reg = registration(true);
  const std::string before = scripted_db2().statements();
  EXPECT_EQ(DB_table_rebuild_index(inst_, u"ROADS", 0x2, &reg), 0);
  EXPECT_EQ(scripted_db2().statements(), before);
  expect_no_reorganisation();
}

TEST_F(Db2ZosIndexRebuild, ALookupWithoutARegistrationIsRefused) {
  const std::string before = scripted_db2().statements();
  for (int32_t mask : {0x1, 0x8}) {
    SCOPED_TRACE(mask);
    EXPECT_EQ(DB_table_rebuild_index(inst_, u"ROADS", mask, nullptr), QO_INVALID_POINTER);
  }
  EXPECT_EQ(DB_table_rebuild_index(inst_, u"ROADS", 0x10, nullptr), 0);
  EXPECT_EQ(scripted_db2().statements(), before);
}

}  // namespace
