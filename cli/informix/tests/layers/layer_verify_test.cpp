// A new layer checked against the shapes its table holds: an empty table keeps the
// client's extent and reference; stored shapes give theirs, when the column's type
// accepts the layer's shape types; a table without the column or the functions is no
// failure.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/layers.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/shape/coordref.h"

namespace {

constexpr const char* kExtent =
    "select max(st_srid(shape)), min(qo_xmin(shape)), min(qo_ymin(shape)), max(qo_xmax(shape)), max(qo_ymax(shape)), "
    "min(qo_zmin(shape)), min(qo_mmin(shape)),  max(qo_zmax(shape)), max(qo_mmax(shape))  from ann.parcels where "
    "shape is not null";

class InformixLayerVerify : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    ASSERT_EQ(KxCoordRefCreate(&ref_), 0);
    std::strcpy(text_, "PROJCS[\"client\"]");
    ref_->description = text_;
    layer_.coordref = ref_;
    layer_.eflags = 0x10 | 0x40000;
    layer_.maxx = 10, layer_.maxy = 20;
    vyr::core::wcopy(layer_.owner, QO_LAYER_NAME_LEN, u"ann");
    vyr::core::wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"parcels");
    vyr::core::wcopy(layer_.spatial_column, QO_LAYER_NAME_LEN, u"shape");
  }
  void TearDown() override {
    ref_->description = nullptr;
    KxCoordRefFree(ref_);
    ScriptedEngine::TearDown();
  }
  void expect_extent(const char* srid) {
    expect(kExtent);
    odbc_.column("srid", SQL_INTEGER, 10, 0, true);
    for (const char* c : {"minx", "miny", "maxx", "maxy", "minz", "minm", "maxz", "maxm"})
      odbc_.column(c, SQL_DOUBLE, 15, 0, true);
    odbc_.row({srid, "1", "2", "30", "40", nullptr, nullptr, nullptr, nullptr});
  }
  void expect_type(const char* type) {
    expect("SELECT shape FROM ann.parcels");
    odbc_.column("shape", SQL_LONGVARBINARY, 2048, 0, true);
    odbc_.column_type_name("shape", type);
  }
  QO_LAYER layer_{};
  KxCoordRef* ref_ = nullptr;
  char text_[1024] = {};
};

TEST_F(InformixLayerVerify, AnEmptyTableKeepsTheClientsExtentAndReference) {
  expect_extent(nullptr);
  ASSERT_EQ(DB_layer_verify(inst_, &layer_), 0);
  EXPECT_TRUE(layer_.eflags & 0x8000000) << "shapes stored in the DBMS's own type";
  EXPECT_EQ(layer_.maxx, 10);
  EXPECT_STREQ(ref_->description, "PROJCS[\"client\"]");
}

TEST_F(InformixLayerVerify, StoredShapesGiveTheirExtentAndReference) {
  expect_extent("5");
  expect_type("st_multipolygon");
  expect("select falsex, falsey, xyunits,falsez,zunits,falsem,munits,srtext from VYRSCRIPT:vyr.spatial_references "
         "where srid = ?");
  odbc_.binds({"5"});
  for (const char* c : {"falsex", "falsey", "xyunits", "falsez", "zunits", "falsem", "munits"})
    odbc_.column(c, SQL_DOUBLE, 15, 0, false);
  odbc_.column("srtext", SQL_WVARCHAR, 1024, 0, true);
  odbc_.row({"-400", "-400", "1000000", "0", "1", "0", "1", "GEOGCS[\"stored\"]   "});
  ASSERT_EQ(DB_layer_verify(inst_, &layer_), 0);
  EXPECT_EQ(layer_.minx, 1);
  EXPECT_EQ(layer_.maxy, 40);
  EXPECT_EQ(ref_->falsex, -400);
  EXPECT_EQ(ref_->xyunits, 1000000);
  EXPECT_STREQ(ref_->description, "GEOGCS[\"stored\"]") << "trailing blanks dropped, in the reference's own buffer";
  EXPECT_EQ(ref_->description, text_);
}

TEST_F(InformixLayerVerify, AColumnOfAnotherShapeTypeIsRefused) {
  expect_extent("5");
  expect_type("st_point");
  EXPECT_EQ(DB_layer_verify(inst_, &layer_), QO_INVALID_SHAPE_TYPE);
  EXPECT_EQ(layer_.maxx, 10) << "nothing taken over";
}

TEST_F(InformixLayerVerify, ATableWithoutTheColumnIsNoFailure) {
  expect(kExtent);
  odbc_.fail_prepare("S0022", -217, "Column (shape) not found in any table in the query.");
  EXPECT_EQ(DB_layer_verify(inst_, &layer_), 0);
  expect(kExtent);
  odbc_.fail_prepare("HY000", -908, "the server is gone");
  EXPECT_EQ(DB_layer_verify(inst_, &layer_), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -908);
}

}  // namespace
