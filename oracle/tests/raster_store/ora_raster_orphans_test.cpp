// Orphan rasters over the scripted client: the marked rasters deleted with their bands
// and committed, the logged ones only when no business or adds-table row names them any
// more, nothing for GeoRaster and ST_Raster columns; the multiply-used test prepared
// once and reused; the emptying of a table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logfile/ora_log.h"
#include "raster_store/ora_raster_column.h"
#include "statement/ora_cursor.h"
#include "tables/ora_table_support.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/common/raster_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "../statement/ora_test_instance.h"
#include "ora_raster_script.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace {

using namespace vyr::ora;

const char* kBandsOf =
    "SELECT rasterband_id, sequence_nbr, raster_id, band_flags, eminx, eminy, emaxx, emaxy, cdate, mdate, band_width, "
    "band_height, block_width, block_height, block_origin_x, block_origin_y, band_types, name FROM GIS.VYR_BND_5 WHERE "
    "raster_id = :raster_id ORDER BY rasterband_id";

class OraRasterOrphansTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.common.backend = services();
    inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
    col.rastercolumn_id = 5;
    vyr::core::wcopy(col.owner, QO_RASTERCOLUMN_NAME_LEN, u"GIS");
    vyr::core::wcopy(col.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"IMAGES");
    vyr::core::wcopy(col.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
    col.rastercolumn_mask = 0x10000;
    ASSERT_EQ(db_rastercolumn_cache_add(&inst, &col, 1), 0);
  }
  void TearDown() override {
    db_rastercolumn_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  // A raster without bands deleted: its band list read, then its row, committed.
  void raster_deleted(int id) {
    script.expect(kBandsOf);
    script.binds({":raster_id 3/4=" + std::to_string(id)});
    for (int i = 1; i <= 18; ++i) script.column(("C" + std::to_string(i)).c_str(), SQLT_CHR, 40);
    script.expect("DELETE FROM GIS.VYR_RAS_5 WHERE raster_id = :raster_id");
    script.binds({":raster_id 3/4=" + std::to_string(id)});
  }
  QO_RASTERCOLUMN col{};
};

TEST_F(OraRasterOrphansTest, MarkedRastersDeleted) {
  script.expect("SELECT raster_id FROM GIS.VYR_RAS_5 WHERE raster_flags is NOT NULL");
  script.column("RASTER_ID", SQLT_CHR, 40);
  script.row({"3"});
  script.row({"8"});
  raster_deleted(3);
  raster_deleted(8);
  EXPECT_EQ(DB_rastercolumn_delete_orphans(&inst, &col), 0);
  EXPECT_EQ(script.counts().commits, 2);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // Inside the user's transaction nothing commits, whatever the commit flag says.
  inst.own_trans.user_transaction = 1;
  raster_deleted(3);
  EXPECT_EQ(DB_raster_def_delete(&inst, 5, 3, 1), 0);
  EXPECT_EQ(script.counts().commits, 0);
  EXPECT_EQ(script.faults(), "");
  inst.own_trans.user_transaction = 0;
  // Nothing for the kinds whose triggers keep their data.
  for (int32_t kind : {2, 3}) {
    QO_RASTERCOLUMN other = col;
    other.rastercolumn_mask = kind << 16;
    EXPECT_EQ(DB_rastercolumn_delete_orphans(&inst, &other), 0);
  }
  EXPECT_EQ(script.faults(), "");
}

// A logged raster goes only when no business or adds-table row names it; the log's rows
// are told apart by its data id in a shared table.
TEST_F(OraRasterOrphansTest, LoggedRastersNoRowNames) {
  DB_REGINFO reg{};
  reg.registration_id = 31;
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"IMAGES");
  DB_LOGFILE_INFO log{};
  log.data_id = 12;
  vyr::core::wcopy(log.name, DB_LOG_NAME_LEN, u"GIS.VYR_LOG_1");
  const std::string data = vyr::core::narrow(db_make_logfile_data_table_name(&inst, log));
  const bool by_id = !db_log_without_data_id(log);
  script.expect(("SELECT raster_id FROM GIS.VYR_RAS_5 WHERE raster_id IN (SELECT vyr_row_id FROM " + data +
                 (by_id ? " WHERE logfile_data_id = :logfile_data_id" : "") +
                 ") AND NOT EXISTS (SELECT IMG FROM GIS.IMAGES WHERE GIS.IMAGES.IMG = GIS.VYR_RAS_5.raster_id) AND NOT "
                 "EXISTS (SELECT IMG FROM GIS.A31 WHERE GIS.A31.IMG = GIS.VYR_RAS_5.raster_id)")
                    .c_str());
  if (by_id) script.binds({":logfile_data_id 3/4=12"});
  script.column("RASTER_ID", SQLT_CHR, 40);
  script.row({"4"});
  raster_deleted(4);
  EXPECT_EQ(db_rastercolumn_delete_orphan_rasters_by_log(&inst, &reg, &col, &log, 0), 0);
  EXPECT_EQ(script.counts().commits, 0);  // the caller's commit flag
  EXPECT_EQ(script.faults(), "");
}

// Two rows naming the raster make it multiply used, one does not; the statement is
// prepared once and reused by later calls.
TEST_F(OraRasterOrphansTest, MultiplyUsed) {
  const char* sql =
      "SELECT OBJECTID, 0 as VYR_STATE_ID FROM GIS.IMAGES WHERE IMG = :base_raster_id UNION ALL SELECT OBJECTID, "
      "VYR_STATE_ID FROM GIS.A31 WHERE IMG = :adds_raster_id";
  struct Case {
    const char* what;
    std::vector<std::vector<const char*>> rows;
    bool used;
  } cases[] = {
      {"a base row and an adds-table row", {{"1", "0"}, {"1", "7"}}, true},
      {"one row", {{"1", "7"}}, false},
      {"no row", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.expect(sql);
    script.binds({":base_raster_id 3/4=4", ":adds_raster_id 3/4=4"});
    script.binds({":base_raster_id 3/4=5", ":adds_raster_id 3/4=5"});
    script.column("OBJECTID", SQLT_CHR, 40);
    script.column("VYR_STATE_ID", SQLT_CHR, 40);
    for (const auto& r : c.rows) script.row(r);
    OraCursor kept;
    bool used = !c.used;
    EXPECT_EQ(db_is_raster_multiply_used(&inst, u"GIS.IMAGES", u"GIS.A31", u"OBJECTID", u"IMG", 4, true, &kept, &used),
              0);
    EXPECT_EQ(used, c.used);
    used = !c.used;
    EXPECT_EQ(db_is_raster_multiply_used(&inst, u"GIS.IMAGES", u"GIS.A31", u"OBJECTID", u"IMG", 5, false, &kept, &used),
              0);
    EXPECT_EQ(used, c.used);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  OraCursor other;
  bool used = false;
  EXPECT_EQ(db_is_raster_multiply_used(&inst, u"GIS.IMAGES; DROP", u"GIS.A31", u"OBJECTID", u"IMG", 5, true, &other,
                                       &used),
            QO_INVALID_NAME);
}

TEST_F(OraRasterOrphansTest, TableDelete) {
  EXPECT_EQ(db_table_delete(&inst, u""), 0);
  EXPECT_EQ(db_table_delete(&inst, nullptr), 0);
  EXPECT_EQ(script.counts().executes, 0);
  script.expect("DELETE FROM GIS.A31");
  EXPECT_EQ(db_table_delete(&inst, u"GIS.A31"), 0);
  EXPECT_EQ(script.counts().commits, 0);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace

namespace {

using namespace vyr::ora;

// The raster id of a row per storage kind, and the lineage's SELECT: the data id leads
// each row when the log keeps its rows apart by it; lists that are not state ids are
// refused before any statement.
TEST(OraRasterIdLogs, ExpressionsAndTheLineageSelect) {
  QO_RASTERCOLUMN c{};
  vyr::core::wcopy(c.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
  c.rastercolumn_mask = 0x10000;
  EXPECT_EQ(vyr::core::narrow(db_raster_id_expression(c, u"t")), "IMG");
  c.rastercolumn_mask = 0x30000;
  EXPECT_EQ(vyr::core::narrow(db_raster_id_expression(c, u"t")), "t.IMG.raster_id");
  EXPECT_EQ(vyr::core::narrow(db_raster_id_expression(c, nullptr)), "IMG.raster_id");
  c.rastercolumn_mask = 0x10000;
  DB_REGINFO reg{};
  reg.registration_id = 31;
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"IMAGES");
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  DB_LOGFILE_INFO log{};
  log.data_id = 12;
  const std::string shared = vyr::core::narrow(db_raster_lineage_select(c, reg, u"GIS.A31", u"GIS.D31", u"4,5", u"6", log));
  const std::string own = db_log_without_data_id(log) ? "" : "12, ";
  EXPECT_EQ(shared, "SELECT " + own +
                        "b.IMG FROM GIS.IMAGES b WHERE b.OBJECTID IN (SELECT DISTINCT VYR_DELETES_ROW_ID FROM GIS.D31 "
                        "WHERE DELETED_AT IN (4,5)) AND b.IMG IS NOT NULL UNION SELECT " +
                        own + "a.IMG FROM GIS.A31 a WHERE VYR_STATE_ID IN (6) AND a.IMG IS NOT NULL");
  DB_INSTANCE* none = nullptr;
  EXPECT_EQ(db_raster_log_ids_of_lineage(none, 1, c, reg, u"GIS.A31", u"GIS.D31", u"4) OR (1=1", u"6", log),
            QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(db_raster_log_ids_of_states(none, 1, c, u"6; DROP TABLE X"), QO_INVALID_PARAM_VALUE);
}

}  // namespace
