// Deletes and updates in a version's state of a table with a raster column, over the
// scripted driver: the versioned read takes each row's raster id along; the raster of a
// row the state wrote goes after that row (or after the row took another raster) when
// no other row of the base or adds table refers to it, the two in one unit; one another
// row still refers to stays. The raster of the row a state's update selects is read as
// the state's version shows it.
#include <sql.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "raster_store/raster_column_script.h"
#include "statement/db2_grantees.h"
#include "stream/state_edit_fixture.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/raster_records.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kUseTest =
    "SELECT OBJECTID, 0 as VYR_STATE_ID FROM GIS.PARCELS WHERE RASTER = ? UNION ALL SELECT OBJECTID, "
    "VYR_STATE_ID FROM GISDB.GIS.A12 WHERE RASTER = ?";

class Db2RasterStateDelete : public db2test::Db2StateEditTest {
 protected:
  void SetUp() override {
    Db2StateEditTest::SetUp();
    before_ = vyr::db2::db_group_lookup_set(db2test::no_raster_groups);
    inst_->common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 7; };
    reg_.object_flags |= DB_REG_RASTER;
  }
  void TearDown() override {
    vyr::db2::db_group_lookup_set(before_);
    Db2StateEditTest::TearDown();
  }
  static vyr::odbc::ScriptedOdbc& o() { return scripted_db2(); }
  // The raster column of GIS.PARCELS (column 4), then the read of rows 7 and 8 with
  // their states and rasters.
  void expect_read(const std::vector<std::vector<const char*>>& rows) {
    db2test::expect_raster_column_select(o(), primary_, {"GISDB", "GIS", "PARCELS"});
    db2test::raster_column_row(o(), "4", "GIS", "PARCELS", "RASTER", nullptr);
    // The fixture's read of these columns, its select list naming them too.
    const std::string plain = "SELECT OBJECTID,VYR_STATE_ID";
    std::string read = versioned_read({u"OBJECTID", u"RASTER", u"VYR_STATE_ID"});
    read.replace(0, plain.size(), "SELECT OBJECTID,RASTER,VYR_STATE_ID");
    expect_primary(read + " WHERE OBJECTID IN (7,8)");
    binds(db2test::kStateLineage);
    o().column("OBJECTID", SQL_INTEGER, 10, 0, false);
    o().column("RASTER", SQL_INTEGER, 10, 0, true);
    o().column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
    for (const auto& r : rows) o().row(r);
  }
  vyr::db2::Db2GroupLookup before_ = nullptr;
};

TEST_F(Db2RasterStateDelete, ARasterOnlyTheRemovedRowHeldGoesWithIt) {
  // Row 7 the state wrote holds raster 5, which no other row refers to; row 8 came from
  // the base and is marked deleted, its raster kept.
  expect_read({{"7", "5", "5"}, {"8", "6", "0"}});
  expect_primary(kUseTest);
  o().binds({"5", "5"});
  o().column("OBJECTID", SQL_INTEGER, 10, 0, false);
  o().column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
  o().row({"7", "5"});
  expect_primary("INSERT INTO GISDB.GIS.D12 (VYR_DELETES_ROW_ID,VYR_STATE_ID,DELETED_AT) VALUES (?,?,?)");
  o().binds({"8", "0", "5"});
  expect_primary("DELETE FROM GISDB.GIS.A12 WHERE (OBJECTID,VYR_STATE_ID) IN (VALUES ( 7 , 5 ) ) ");
  o().row_count(1);
  db2test::expect_bandless_raster_deleted(o(), primary_, "GIS", "5");
  const int64_t ids[] = {7, 8};
  EXPECT_EQ(DB_stream_delete_state_by_ids(s_, &reg_, ids, 2, &state_), 0) << o().faults();
  next_case();
}

TEST_F(Db2RasterStateDelete, ARasterAnotherRowStillHoldsStays) {
  expect_read({{"7", "5", "5"}});
  expect_primary(kUseTest);
  o().binds({"5", "5"});
  o().column("OBJECTID", SQL_INTEGER, 10, 0, false);
  o().column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
  o().row({"7", "5"});
  o().row({"7", "0"});  // the base's version of the row
  expect_primary("DELETE FROM GISDB.GIS.A12 WHERE (OBJECTID,VYR_STATE_ID) IN (VALUES ( 7 , 5 ) ) ");
  o().row_count(1);
  const int64_t ids[] = {7, 8};
  EXPECT_EQ(DB_stream_delete_state_by_ids(s_, &reg_, ids, 2, &state_), 0) << o().faults();
  next_case();
}

DB_COLUMN_DEF raster_column() {
  DB_COLUMN_DEF d{};
  vyr::core::wcopy(d.name, DB_COLUMN_NAME_LEN, u"RASTER");
  d.type = DB_CT_RASTER;
  return d;
}

// Row 9, which state 5 wrote, takes raster 6 in place of raster 5, which no other row
// refers to: the raster goes after the row changed, in one unit. Before, the update's
// raster lookup reads raster 5 through the state's version of the row.
TEST_F(Db2RasterStateDelete, AnUpdateInPlaceDeletesTheRasterTheRowLetGo) {
  std::vector<DB_COLUMN_DEF> defs = {raster_column()};
  ASSERT_EQ(DB_stream_set_row_state_init(s_, &reg_, 1, defs.data(), 9), 0);
  db2test::expect_raster_column_select(o(), primary_, {"GISDB", "GIS", "PARCELS"});
  db2test::raster_column_row(o(), "4", "GIS", "PARCELS", "RASTER", nullptr);
  // The lookup: the raster column, then the row id, of the state's rows.
  const std::string plain = "SELECT OBJECTID,VYR_STATE_ID";
  std::string lookup = versioned_read({u"RASTER", u"OBJECTID"});
  lookup.replace(0, plain.size(), "SELECT RASTER,OBJECTID");
  expect_primary(lookup + " WHERE OBJECTID = 9");
  binds(db2test::kStateLineage);
  o().column("RASTER", SQL_INTEGER, 10, 0, true);
  o().column("OBJECTID", SQL_INTEGER, 10, 0, false);
  o().row({"5", "9"});
  int32_t raster = 0;
  ASSERT_EQ(DB_stream_query_raster_id(s_, &reg_, &state_, nullptr, nullptr, 0, &raster, nullptr, nullptr), 0)
      << o().faults();
  EXPECT_EQ(raster, 5);
  next_case();

  expect_primary("SELECT * FROM GIS.PARCELS");
  o().column("OBJECTID", SQL_INTEGER, 10, 0, false);
  o().column("RASTER", SQL_INTEGER, 10, 0, true);
  std::string read = versioned_read({u"OBJECTID", u"VYR_STATE_ID", u"RASTER"});
  read.replace(0, plain.size(), "SELECT OBJECTID,VYR_STATE_ID,RASTER");
  expect_primary(read + " WHERE OBJECTID = 9");
  binds(db2test::kStateLineage);
  o().column("OBJECTID", SQL_INTEGER, 10, 0, false);
  o().column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
  o().column("RASTER", SQL_INTEGER, 10, 0, true);
  o().row({"9", "5", "5"});
  expect_primary(kUseTest);
  o().binds({"5", "5"});
  o().column("OBJECTID", SQL_INTEGER, 10, 0, false);
  o().column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
  o().row({"9", "5"});
  expect_primary("UPDATE GISDB.GIS.A12 SET RASTER = ? WHERE OBJECTID = ? AND VYR_STATE_ID = ?");
  o().binds({"6", "9", "5"});
  o().row_count(1);
  // The row's pinned copy mark goes with the change.
  expect_primary("DELETE FROM GISDB.GIS.D12 WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = ? AND DELETED_AT = ?");
  o().binds({"9", "5"});
  o().no_data();
  db2test::expect_bandless_raster_deleted(o(), primary_, "GIS", "5");
  QO_RASTERATTR value{};
  value.raster_id = 6;
  int16_t ind[] = {DB_IND_VALUE};
  void* values[] = {&value};
  EXPECT_EQ(DB_stream_execute_update_state(s_, &reg_, &state_, ind, values, 0), 0) << o().faults();
  next_case();
}

}  // namespace
