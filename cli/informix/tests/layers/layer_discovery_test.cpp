// Tables offered for registration: nothing while discovery is off; adds tables passed
// over; each found table with its column type's flags and its largest srid's reference,
// srid 0 read as UNKNOWN; no more tables filled than the caller has room for.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/layers.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/server_config.h"
#include "vyr/shape/coordref.h"

namespace {

constexpr const char* kTypes =
    "('st_geometry', 'st_curve', 'st_multicurve', 'st_surface', 'st_multisurface', 'st_point', 'st_multipoint', "
    "'st_linestring', 'st_multilinestring', 'st_polygon', 'st_multipolygon', 'st_geomcollection')";

class InformixLayerDiscovery : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    config_.first_layer_check_off = 0;
    inst_->server_config = &config_;
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(KxCoordRefCreate(&refs_[i]), 0);
      texts_[i] = buffers_[i];
    }
    refs_[0]->description = texts_[0];
  }
  void TearDown() override {
    inst_->server_config = nullptr;
    for (KxCoordRef* r : refs_) {
      if (!r) continue;
      r->description = nullptr;
      KxCoordRefFree(r);
    }
    ScriptedEngine::TearDown();
  }
  void expect_candidates(std::initializer_list<std::vector<const char*>> rows) {
    expect((std::string(" SELECT tab.owner , tab.tabname ,         col.colname , xtd.name  FROM informix.systables "
                        "tab ,       informix.syscolumns col ,       informix.sysxtdtypes xtd  WHERE tab.tabid = "
                        "col.tabid  AND tab.tabtype = 'T'  AND col.extended_id = xtd.extended_id  AND xtd.name IN ") +
            kTypes +
            "  AND NOT EXISTS ( SELECT 1 FROM informix.systables tab2 , informix.syscolumns col2 , "
            "informix.sysxtdtypes xtd2 WHERE tab2.tabid = col2.tabid AND col2.extended_id = xtd2.extended_id AND "
            "tab2.owner = tab.owner AND tab2.tabname = tab.tabname AND col2.colname <> col.colname AND xtd2.name IN " +
            kTypes +
            " )  AND NOT EXISTS ( SELECT 1 FROM VYRSCRIPT:vyr.layers ly WHERE ly.owner = tab.owner AND ly.table_name "
            "= tab.tabname ) ")
               .c_str());
    for (const char* c : {"owner", "tabname", "colname", "name"}) odbc_.column(c, SQL_WVARCHAR, 160, 0, false);
    for (const auto& r : rows) odbc_.row(r);
  }
  void expect_table(const char* table, const char* column, const char* srid, const char* srtext) {
    expect((std::string("SELECT max(st_srid(") + column + ")) from VYRSCRIPT:ann." + table).c_str());
    odbc_.column("max", SQL_INTEGER, 10, 0, true);
    odbc_.row({srid});
    expect("select  falsex, falsey, xyunits, falsez,zunits, falsem, munits, srtext from "
           "VYRSCRIPT:vyr.spatial_references where srid = ?");
    odbc_.binds({srid});
    for (const char* c : {"falsex", "falsey", "xyunits", "falsez", "zunits", "falsem", "munits"})
      odbc_.column(c, SQL_DOUBLE, 15, 0, false);
    odbc_.column("srtext", SQL_WVARCHAR, 1024, 0, true);
    odbc_.row({"-400", "-400", "0", "0", "1", "0", "1", srtext});
  }
  DB_SERVER_CONFIG config_{};
  QO_LAYER layers_[3] = {};
  KxCoordRef* refs_[3] = {};
  char buffers_[3][1024] = {};
  char* texts_[3] = {};
};

TEST_F(InformixLayerDiscovery, NothingRunsWhileDiscoveryIsOff) {
  config_.first_layer_check_off = 1;
  int32_t count = 3;
  EXPECT_EQ(DB_layer_discover_spatial_tables(inst_, layers_, refs_, texts_, &count), 0);
  EXPECT_EQ(count, 0) << "no room is reported filled";
}

TEST_F(InformixLayerDiscovery, FoundTablesFillNoMoreThanTheRoomGiven) {
  expect_candidates({{"ann  ", "A12", "shape", "st_polygon"},
                     {"ann", "Parcels", "Shape", "st_multipolygon"},
                     {"ann", "roads", "shape", "st_linestring"},
                     {"ann", "rivers", "shape", "st_geometry"}});
  expect_table("parcels", "shape", "0", "PROJCS[\"local\"]");
  expect_table("roads", "shape", "3", "GEOGCS[\"GCS_WGS_1984\"]  ");
  int32_t count = 2;
  ASSERT_EQ(DB_layer_discover_spatial_tables(inst_, layers_, refs_, texts_, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(vyr::core::wstr(layers_[0].table_name), u"parcels") << "a12 is an adds table";
  EXPECT_EQ(vyr::core::wstr(layers_[0].spatial_column), u"shape");
  EXPECT_EQ(layers_[0].eflags, 0x10 | 0x40000 | 0x90000 | 0x20);
  EXPECT_STREQ(layers_[0].coordref->description, "UNKNOWN") << "srid 0 has no system of its own";
  EXPECT_EQ(layers_[0].coordref->xyunits, 1) << "units of 0 read as 1";
  EXPECT_EQ(layers_[0].gsize1, -1.0);
  EXPECT_EQ(vyr::core::wstr(layers_[0].layer_config), u"DEFAULTS");
  EXPECT_EQ(layers_[1].coordref, refs_[1]) << "the next layer takes the next reference and text";
  EXPECT_EQ(layers_[1].coordref->description, texts_[1]);
  EXPECT_STREQ(layers_[1].coordref->description, "GEOGCS[\"GCS_WGS_1984\"]");
  EXPECT_EQ(layers_[1].coordref->srid, 3);
  EXPECT_EQ(layers_[1].eflags, 0x4 | 0x90000 | 0x20);
}

}  // namespace
