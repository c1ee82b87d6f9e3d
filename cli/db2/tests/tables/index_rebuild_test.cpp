// A registered table's storage made again on DB2: each table the flags name reorganised
// once, then its statistics, the adds and deletes tables after it; the first failure
// stops the rest.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "../raster_store/raster_column_script.h"
#include "vyr/backend/statistics.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using db2test::scripted_db2;

class Db2IndexRebuild : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("GIS", u"gis"); }
  static DB_REGINFO registration(int32_t flags) {
    DB_REGINFO reg{};
    reg.registration_id = 12;
    reg.object_flags = flags;
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
    return reg;
  }
  // REORG then RUNSTATS of each table.
  void expect_tables(const std::vector<const char*>& tables, const char* failing_reorg = nullptr) {
    for (const char* t : tables) {
      scripted_db2().expect("CALL SYSPROC.ADMIN_CMD(?)");
      scripted_db2().binds({"REORG TABLE \"GIS\".\"" + std::string(t) + "\""});
      if (failing_reorg && std::string(t) == failing_reorg) {
        scripted_db2().fail("42704", -204, "undefined");
        return;
      }
      scripted_db2().expect("CALL SYSPROC.ADMIN_CMD(?)");
      scripted_db2().binds({"RUNSTATS ON TABLE \"GIS\".\"" + std::string(t) +
                            "\" WITH DISTRIBUTION AND DETAILED INDEXES ALL"});
    }
  }
};

TEST_F(Db2IndexRebuild, EachNamedTableIsReorganisedOnceInOrder) {
  struct Case {
    int32_t mask;
    int32_t object_flags;
    std::vector<const char*> tables;
  };
  const Case cases[] = {
      {0x10 | 0x4, 0x1, {"ROADS", "A12", "D12"}},  // the registered table once
      {0x4, 0x1, {"ROADS", "A12", "D12"}},
      {0x0, 0x1, {"ROADS"}},  // a registered row-id column asks for the table itself
      {0x0, 0x0, {}},
      {0x2, 0x4, {}},  // the layer: nothing more on DB2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    expect_tables(c.tables);
    const DB_REGINFO reg = registration(c.object_flags);
    EXPECT_EQ(DB_table_rebuild_index(inst_, u"roads", c.mask, &reg), 0);
  }
}

TEST_F(Db2IndexRebuild, TheCallersNameServesWithoutARegistrationAndAFailureStops) {
  expect_tables({"PARCELS"});
  const DB_REGINFO none{};
  EXPECT_EQ(DB_table_rebuild_index(inst_, u"parcels", 0x10, &none), 0);

  expect_tables({"ROADS", "A12"}, "A12");
  const DB_REGINFO reg = registration(0);
  EXPECT_EQ(DB_table_rebuild_index(inst_, u"roads", 0x4, &reg), QO_TABLE_NOEXIST);
}

// The XML columns' document and index tables, read on the autonomous connection, follow
// the registered table, which is made again once; a failed read is the answer.
TEST_F(Db2IndexRebuild, XmlColumnsTablesFollowTheTableOnce) {
  const char* read = "SELECT column_id FROM GISDB.VYR.VYR_XML_COLUMNS WHERE registration_id = ?";
  scripted_db2().expect(read);
  scripted_db2().on_connection(autonomous_);
  scripted_db2().binds({"12"});
  scripted_db2().column("COLUMN_ID", SQL_INTEGER, 10, 0, false);
  scripted_db2().row({"3"});
  scripted_db2().row({"4"});
  expect_tables({"ROADS", "VYR_XML_DOC3", "VYR_XML_IDX3", "VYR_XML_DOC4", "VYR_XML_IDX4"});
  const DB_REGINFO xml = registration(0x2000);
  const size_t mark = scripted_db2().transactions().size();
  EXPECT_EQ(DB_table_rebuild_index(inst_, u"roads", 0x8, &xml), 0);
  EXPECT_EQ(scripted_db2().transactions().substr(mark).rfind("commit " + std::to_string(autonomous_) + ";", 0), 0u)
      << "the read ends before the tables are made again";
  EXPECT_EQ(scripted_db2().faults(), "");
  scripted_db2().reset();

  // No XML column: nothing to make again.
  scripted_db2().expect(read);
  scripted_db2().binds({"12"});
  scripted_db2().column("COLUMN_ID", SQL_INTEGER, 10, 0, false);
  EXPECT_EQ(DB_table_rebuild_index(inst_, u"roads", 0x8, &xml), 0);
  scripted_db2().expect(read);
  scripted_db2().binds({"12"});
  scripted_db2().fail("42S02", -204, "undefined name");
  EXPECT_EQ(DB_table_rebuild_index(inst_, u"roads", 0x8, &xml), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -204);
  EXPECT_EQ(scripted_db2().faults(), "");
}

// The raster column's raster, band, auxiliary and block tables follow in that order; a
// table without a raster column has nothing to make again.
TEST_F(Db2IndexRebuild, ARasterColumnsTablesAreReorganisedInTheirOrder) {
  inst_->common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 7; };
  db2test::expect_raster_column_select(scripted_db2(), primary_, {"GISDB", "GIS", "ROADS"});
  db2test::raster_column_row(scripted_db2(), "5", "GIS", "ROADS", "RASTER", nullptr);
  expect_tables({"VYR_RAS_5", "VYR_BND_5", "VYR_AUX_5", "VYR_BLK_5"});
  const DB_REGINFO reg = registration(0);
  EXPECT_EQ(DB_table_rebuild_index(inst_, u"roads", 0x1, &reg), 0);
  EXPECT_EQ(scripted_db2().faults(), "");
  scripted_db2().reset();

  db2test::expect_raster_column_select(scripted_db2(), primary_, {"GISDB", "GIS", "PARCELS"});
  DB_REGINFO parcels = registration(0);
  vyr::core::wcopy(parcels.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
  EXPECT_EQ(DB_table_rebuild_index(inst_, u"parcels", 0x1, &parcels), QO_NO_RASTER_COLUMN);
  EXPECT_EQ(scripted_db2().faults(), "");
}

}  // namespace
