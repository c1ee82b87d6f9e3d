// A layer's R-tree index on Informix: nothing made when the table has an R-tree index of
// any name, else the index over the spatial column and the table's statistics.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/layers.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"

namespace {

// The match is on the access method in sysams and not on an index name, so an R-tree index under
// any name gives a row. Owner and table name are the two bound values.
constexpr const char* kRtreeIndex =
    " SELECT  si.idxname  FROM    systables st, sysindices si, sysams sa  WHERE   st.tabtype = 'T' AND  st.owner = ?  "
    "AND  st.tabname = ? AND  si.tabid = st.tabid AND  si.amid = sa.am_id AND  sa.am_name = 'rtree' ";
// The 7 in A7_IX1 is the layer id set in SetUp. The trailing blank belongs to the text, because
// AFailedCreateNamesItsIndex looks for it in the log just before the closing bracket.
constexpr const char* kCreate = "CREATE INDEX A7_IX1 on ann.parcels (shape St_Geometry_Ops) using RTree ";

class InformixLayerIndexes : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    layer_.layer_id = 7;
    // The byte counts include the terminator: "ann" is 4 UTF-16 units, so 8 bytes.
    std::memcpy(layer_.owner, u"ann", 8);
    std::memcpy(layer_.table_name, u"parcels", 16);
    std::memcpy(layer_.spatial_column, u"shape", 12);
  }
  // A null index scripts a result with its column but no row, which is what leads on to the
  // CREATE.
  void expect_rtree(const char* index) {
    expect(kRtreeIndex);
    odbc_.binds({"ann", "parcels"});
    odbc_.column("idxname", SQL_WVARCHAR, 32, 0, false);
    if (index) odbc_.row({index});
  }
  QO_LAYER layer_{};
};

TEST_F(InformixLayerIndexes, AnRtreeIndexOfAnyNameMeansNothingToDo) {
  expect_rtree("parcels_spx");
  ASSERT_EQ(DB_layer_enable_attr_indices(inst_, &layer_), 0);
  EXPECT_EQ(odbc_.transactions(), "");
  odbc_.reset();

  expect_rtree(nullptr);
  expect(kCreate);
  expect("UPDATE STATISTICS FOR TABLE ann.parcels");
  ASSERT_EQ(DB_layer_enable_attr_indices(inst_, &layer_), 0);
  const std::string commit = "commit " + std::to_string(first_) + ";";
  // Two commits, one each for the index and the statistics, while the lookup that found an index
  // above left none.
  EXPECT_EQ(odbc_.transactions(), commit + commit);
}

// No lookup is scripted here: the twin is created without asking for an existing index.
// Registration id 12 gives the table a12, the layer id gives A7_IX1 and the suffix _a marks the
// twin.
TEST_F(InformixLayerIndexes, AnAddsTableGetsTheTwinIndexEveryTime) {
  expect("CREATE INDEX A7_IX1_a on VYRSCRIPT:'ann'.a12 (shape St_Geometry_Ops) using RTree ");
  expect("UPDATE STATISTICS FOR TABLE VYRSCRIPT:'ann'.a12");
  ASSERT_EQ(DB_layer_enable_adds_indices(inst_, &layer_, 12), 0);
  EXPECT_EQ(DB_layer_enable_adds_indices(inst_, &layer_, 0), QO_INVALID_PARAM_VALUE);
}

TEST_F(InformixLayerIndexes, AFailedCreateNamesItsIndex) {
  expect_rtree(nullptr);
  expect(kCreate);
  odbc_.fail("HY000", -9809, "the column has no operator class");
  EXPECT_EQ(DB_layer_enable_attr_indices(inst_, &layer_), QO_DB_IO_ERROR);
  EXPECT_NE(vyr::core::narrow(vyr::core::wstr(inst_->common.xerr.message)).find("A7_IX1"), std::string::npos);
  EXPECT_NE(log_text().find(std::string("SQL stmt <") + kCreate + ">"), std::string::npos);
  // A name that is not plain never reaches the DDL.
  std::memcpy(layer_.spatial_column, u"a) x", 10);
  // The bracket in the column name would end the column list of the CREATE early.
  EXPECT_EQ(DB_layer_enable_attr_indices(inst_, &layer_), QO_INVALID_PARAM_VALUE);
}

}  // namespace
