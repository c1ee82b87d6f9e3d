// Index rebuilds over the scripted client: every index of the table by its kind (plain
// ones with fresh statistics and no redo, a text index optimised with its name bound,
// the spatial domain index rebuilt, another cartridge's left alone), the companion
// tables by group flag, the single named indexes only without the table pass, and a
// failing rebuild as -1 with Oracle's code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "vyr/backend/statistics.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/raster_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace {

using namespace vyr::ora;

const char* kIndexesOf =
    "SELECT index_name, index_type, ityp_owner, ityp_name FROM ALL_INDEXES WHERE owner = :owner AND table_name = "
    ":table_name";

std::string wide_bind(const char* name, const std::string& v) {
  return std::string(name) + " 1/" + std::to_string(v.size() * 2) + "=" + v;
}

class OraIndexRebuildTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.common.backend = services();
    inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
    ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
    QO_LAYER row{};
    row.layer_id = 7;
    row.eflags = 0x1000000;
    vyr::core::wcopy(row.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(row.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(row.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    ASSERT_EQ(db_coordref_create_with_text(&row.coordref, 1024), 0);
    QO_LAYER* cached = nullptr;
    ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &row, &cached, LAYER_STORE_ADD), 0);
    db_coordref_free_with_text(row.coordref);
    reg.registration_id = 4;
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  }
  void TearDown() override {
    db_rastercolumn_cache_free(&inst);
    db_layer_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  // The catalogue's indexes of one table, then what each of them gets.
  void indexes(const std::string& table, const std::vector<std::vector<const char*>>& rows) {
    script.expect(kIndexesOf);
    script.binds({wide_bind(":owner", "GIS"), wide_bind(":table_name", table)});
    for (const char* c : {"INDEX_NAME", "INDEX_TYPE", "ITYP_OWNER", "ITYP_NAME"}) script.column(c, SQLT_CHR, 128);
    for (const auto& r : rows) script.row(r);
  }
  void plain(const std::string& index) {
    script.expect(("ALTER INDEX GIS." + index + " REBUILD COMPUTE STATISTICS NOLOGGING").c_str());
  }
  DB_REGINFO reg{};
};

TEST_F(OraIndexRebuildTest, EveryIndexOfTheTableByItsKind) {
  indexes("ROADS", {{"ROADS_PK", "NORMAL", nullptr, nullptr},
                    {"ROADS_TXT", "DOMAIN", "CTXSYS", "CONTEXT"},
                    {"ROADS_SIDX", "DOMAIN", "MDSYS", "SPATIAL_INDEX"},
                    {"ROADS_X", "DOMAIN", "ORDSYS", "ORDIMAGE_INDEX"},
                    {"ROADS_FN", "FUNCTION-BASED NORMAL", nullptr, nullptr}});
  plain("ROADS_PK");
  script.expect("BEGIN CTX_DDL.OPTIMIZE_INDEX(:index_name,'FAST'); END;");
  script.binds({wide_bind(":index_name", "ROADS_TXT")});
  script.expect("ALTER INDEX GIS.ROADS_SIDX REBUILD");
  plain("ROADS_FN");
  EXPECT_EQ(DB_table_rebuild_index(&inst, u"ROADS", 0x10, &reg), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // A table without indexes rebuilds nothing.
  indexes("ROADS", {});
  EXPECT_EQ(DB_table_rebuild_index(&inst, u"ROADS", 0x10, &reg), 0);
  EXPECT_EQ(script.faults(), "");
}

// Flags 0x12: the table's and the layer's tables' indexes, the layer's attribute index
// not again; 0x02 alone rebuilds it by name. 0x04 with the row-id index: that index and
// the adds and deletes tables.
TEST_F(OraIndexRebuildTest, CompanionTablesByGroup) {
  struct Case {
    const char* what;
    int32_t flags, reg_flags;
    std::vector<std::string> named;  // rebuilt by name first
    std::vector<std::string> tables;
  } cases[] = {
      {"table and layer", 0x12, 0, {}, {"ROADS", "F7", "S7"}},
      {"layer alone", 0x02, 0, {"A7_IX1"}, {"F7", "S7"}},
      {"versions with the row-id index", 0x04, 0x1, {"R4_VYR_ROWID_UK", "R4_VYR_ROWID_UK"}, {"A4", "D4"}},
      {"table and versions: the row-id index with the table", 0x14, 0x1, {}, {"ROADS", "A4", "D4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reg.object_flags = c.reg_flags;
    size_t named = 0;
    for (const std::string& t : c.tables) {
      // The layer's index comes before its tables, the row-id index before the adds table.
      if (t == "F7" || t == "A4")
        for (; named < c.named.size(); ++named) plain(c.named[named]);
      indexes(t, {{(t + "_IX9").c_str(), "NORMAL", nullptr, nullptr}});
      plain(t + "_IX9");
    }
    EXPECT_EQ(DB_table_rebuild_index(&inst, u"ROADS", c.flags, &reg), 0);
    EXPECT_EQ(script.faults(), "");
    EXPECT_EQ(script.counts().rollbacks, 0);
    script.reset();
  }
}

TEST_F(OraIndexRebuildTest, XmlColumnsAndFailures) {
  script.expect("SELECT column_id FROM VYR.VYR_XML_COLUMNS WHERE registration_id = :id");
  script.binds({":id 3/4=4"});
  script.row({"3"});
  plain("VYR_XMLID_IX3");
  indexes("VYR_XML_DOC3", {});
  indexes("VYR_XML_IDX3", {{"VYR_XML_IDX3_PK", "NORMAL", nullptr, nullptr}});
  plain("VYR_XML_IDX3_PK");
  EXPECT_EQ(DB_table_rebuild_index(&inst, u"ROADS", 0x08, &reg), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // A failing rebuild: -1 with Oracle's code as the product code, nothing after it.
  indexes("ROADS", {{"ROADS_PK", "NORMAL", nullptr, nullptr}, {"ROADS_UK", "UNIQUE", nullptr, nullptr}});
  plain("ROADS_PK");
  script.fail(1418, "ORA-01418: specified index does not exist");
  EXPECT_EQ(DB_table_rebuild_index(&inst, u"ROADS", 0x10, &reg), QO_FAILURE);
  EXPECT_EQ(inst.common.xerr.code, 1418);
  EXPECT_NE(log_text().find("S_rebuild_index_table Error (1418)"), std::string::npos);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // The catalogue read failing is a DBMS error.
  script.expect(kIndexesOf);
  script.binds({wide_bind(":owner", "GIS"), wide_bind(":table_name", "ROADS")});
  for (const char* c : {"INDEX_NAME", "INDEX_TYPE", "ITYP_OWNER", "ITYP_NAME"}) script.column(c, SQLT_CHR, 128);
  script.fail_execution(1, 942, "ORA-00942: table or view does not exist");
  EXPECT_EQ(DB_table_rebuild_index(&inst, u"ROADS", 0x10, &reg), QO_DB_IO_ERROR);
  EXPECT_EQ(script.faults(), "");
  script.reset();

}

// Flag 0x01: the table's raster column found by name, then every index of its raster,
// band, auxiliary and block tables in that order; a table without raster column
// answers the look-up's -226.
TEST_F(OraIndexRebuildTest, RasterTablesOfTheRasterColumn) {
  inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
  const std::string select =
      "SELECT rastercolumn_id, a.description, database_name, owner, table_name, raster_column, cdate, config_keyword, "
      "minimum_id, base_rastercolumn_id, rastercolumn_mask, falsex, falsey, xyunits, falsez, zunits, falsem, munits, "
      "srtext, a.srid, xycluster_tol, zcluster_tol, mcluster_tol FROM VYR.RASTER_COLUMNS a LEFT OUTER JOIN "
      "VYR.spatial_references b ON a.srid = b.srid WHERE owner = :owner AND table_name = :table_name";
  const auto catalogue = [&](bool found) {
    script.expect(select.c_str());
    script.binds({wide_bind(":owner", "GIS"), wide_bind(":table_name", "ROADS")});
    for (int i = 1; i <= 23; ++i) script.column(("C" + std::to_string(i)).c_str(), SQLT_CHR, 2048);
    if (found)
      script.row({"9", nullptr, nullptr, "GIS", "ROADS", "IMG", "1700000000", nullptr, nullptr, "0", "65536", "-180",
                  "-90", "1000000", "0", "1", "0", "1", "GEOGCS[\"GCS_WGS_1984\"]", "12", "0.0001", nullptr, "2"});
  };
  catalogue(true);
  indexes("VYR_RAS_9", {{"VYR_RAS_9_PK", "NORMAL", nullptr, nullptr}});
  plain("VYR_RAS_9_PK");
  indexes("VYR_BND_9", {});
  indexes("VYR_AUX_9", {});
  indexes("VYR_BLK_9", {{"VYR_BLK_9_UK", "UNIQUE", nullptr, nullptr}});
  plain("VYR_BLK_9_UK");
  EXPECT_EQ(DB_table_rebuild_index(&inst, u"ROADS", 0x01, &reg), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  db_rastercolumn_cache_free(&inst);

  catalogue(false);
  EXPECT_EQ(DB_table_rebuild_index(&inst, u"ROADS", 0x01, &reg), QO_NO_RASTER_COLUMN);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
