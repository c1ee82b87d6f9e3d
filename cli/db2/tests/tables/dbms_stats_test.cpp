// RUNSTATS and REORG of a table through SYSPROC.ADMIN_CMD: the command bound, its names
// delimited with their quotes doubled, REORG always followed by RUNSTATS.
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "../raster_store/raster_column_script.h"
#include "tables/db2_dbms_stats.h"
#include "vyr/backend/statistics.h"
#include "vyr/reginfo.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;


class Db2DbmsStats : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("EDITOR1", u"editor1"); }
  void expect_cmd(const std::string& command, const char* state = nullptr) {
    scripted_db2().expect("CALL SYSPROC.ADMIN_CMD(?)");
    scripted_db2().binds({command});
    if (state) scripted_db2().fail(state, -2306, "the table does not exist");
  }
};

TEST_F(Db2DbmsStats, TheCommandKeepsEveryNameInsideItsDelimitedIdentifier) {
  std::u16string text;
  ASSERT_EQ(vyr::db2::db_admin_cmd_text(u"GIS", u"A\"B') ; DROP", false, &text), 0);
  EXPECT_EQ(vyr::core::narrow(text),
            "RUNSTATS ON TABLE \"GIS\".\"A\"\"B') ; DROP\" WITH DISTRIBUTION AND DETAILED INDEXES ALL");
  EXPECT_EQ(vyr::db2::db_admin_cmd_text(u"GIS", u"A\nB", true, &text), QO_INVALID_NAME);
}

TEST_F(Db2DbmsStats, AReorgIsFollowedByRunstatsAndAFailureStopsIt) {
  const std::string runstats = "RUNSTATS ON TABLE \"GIS\".\"ROADS\" WITH DISTRIBUTION AND DETAILED INDEXES ALL";
  const size_t mark = scripted_db2().transactions().size();
  expect_cmd("REORG TABLE \"GIS\".\"ROADS\"");
  expect_cmd(runstats);
  int32_t count = -1;
  ASSERT_EQ(vyr::db2::db_table_reorg(inst_, u"EDITOR1", u"gis.roads", &count), 0);
  EXPECT_EQ(count, 0);
  const std::string commit = "commit " + std::to_string(primary_) + ";";
  EXPECT_EQ(scripted_db2().transactions().substr(mark), commit + commit);

  expect_cmd("REORG TABLE \"EDITOR1\".\"PARCELS\"", "42704");
  EXPECT_NE(vyr::db2::db_table_reorg(inst_, u"EDITOR1", u"parcels", &count), 0) << "no RUNSTATS after it";
}

}  // namespace

namespace {

// GIS.ROADS registered as 12 (multiversioned or not) through the server's hook.
int32_t roads_registration(void* context, const VYRWCHAR* table, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  if (std::u16string(table) != u"GIS.ROADS") return QO_TABLE_NOREGISTERED;
  out->registration_id = 12;
  out->object_flags = *static_cast<int32_t*>(context);
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  return 0;
}

class Db2TableStats : public Db2DbmsStats {
 protected:
  void SetUp() override {
    open_as("GIS", u"gis");
    inst_->common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 7; };
    inst_->common.hooks.server_context = &flags_;
    inst_->common.hooks.registration_by_name_hook = roads_registration;
  }
  static std::string runstats(const std::string& table) {
    return "RUNSTATS ON TABLE \"GIS\".\"" + table + "\" WITH DISTRIBUTION AND DETAILED INDEXES ALL";
  }
  // The raster catalogue's answer for GIS.ROADS: its column `id`, or none.
  void expect_raster(const char* id = nullptr) {
    db2test::expect_raster_column_select(scripted_db2(), primary_, {"GISDB", "GIS", "ROADS"});
    if (id) db2test::raster_column_row(scripted_db2(), id, "GIS", "ROADS", "RASTER", nullptr);
  }
  int32_t flags_ = DB_REG_ROWID_COLUMN;
};

// Everything asked of a plain table is the table's own RUNSTATS; what a table lacks is
// refused when it is asked for by itself.
TEST_F(Db2TableStats, AllOfAPlainTableIsItsOwnRunstats) {
  expect_cmd(runstats("ROADS"));
  expect_raster();
  EXPECT_EQ(DB_table_update_dbms_stats(inst_, u"gis.roads", nullptr, nullptr, 246), 0);
  EXPECT_EQ(scripted_db2().faults(), "");
  scripted_db2().reset();

  const struct {
    int32_t flags;
    int rc;
  } cases[] = {{0x80, QO_NOT_XML_COLUMN}, {0x2, QO_TABLE_NOT_VERSIONED}, {0x4, QO_TABLE_NOT_VERSIONED}};
  for (const auto& c : cases) {
    EXPECT_EQ(DB_table_update_dbms_stats(inst_, u"gis.roads", nullptr, nullptr, c.flags), c.rc) << c.flags;
    EXPECT_EQ(scripted_db2().statements(), "") << c.flags;
  }
}

// A raster column's band, block, auxiliary and raster tables, in that order, the first
// failure ending the run.
TEST_F(Db2TableStats, ARasterColumnsTablesFollowInTheirOrder) {
  expect_raster("5");
  for (const char* t : {"VYR_BND_5", "VYR_BLK_5", "VYR_AUX_5", "VYR_RAS_5"}) expect_cmd(runstats(t));
  EXPECT_EQ(DB_table_update_dbms_stats(inst_, u"roads", nullptr, nullptr, 0x40), 0);
  EXPECT_EQ(scripted_db2().faults(), "");
  scripted_db2().reset();

  expect_cmd(runstats("VYR_BND_5"));
  expect_cmd(runstats("VYR_BLK_5"), "57011");
  EXPECT_NE(DB_table_update_dbms_stats(inst_, u"roads", nullptr, nullptr, 0x40), 0) << "cached: no catalogue read";
  EXPECT_EQ(scripted_db2().faults(), "");
}

// A versioned table's adds and deletes tables follow the table; in all mode a missing
// side table is passed over, asked for by itself its failure is returned.
TEST_F(Db2TableStats, AVersionedTablesAddsAndDeletesTablesFollow) {
  flags_ |= DB_REG_MULTIVERSION;
  expect_cmd(runstats("ROADS"));
  expect_raster();
  expect_cmd(runstats("A12"), "42704");
  expect_cmd(runstats("D12"));
  EXPECT_EQ(DB_table_update_dbms_stats(inst_, u"gis.roads", nullptr, nullptr, 246), 0);
  EXPECT_EQ(scripted_db2().faults(), "");
  scripted_db2().reset();

  expect_cmd(runstats("A12"), "42704");
  EXPECT_EQ(DB_table_update_dbms_stats(inst_, u"gis.roads", nullptr, nullptr, 0x6), QO_TABLE_NOEXIST)
      << "no D12 after it";
  EXPECT_EQ(scripted_db2().faults(), "");
  scripted_db2().reset();

  expect_cmd(runstats("ROADS"), "57011");
  EXPECT_NE(DB_table_update_dbms_stats(inst_, u"gis.roads", nullptr, nullptr, 246), 0) << "nothing after the table";
  EXPECT_EQ(scripted_db2().faults(), "");
}

}  // namespace
