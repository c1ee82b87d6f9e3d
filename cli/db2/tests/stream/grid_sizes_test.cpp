// Grid sizes of a layer on DB2: a layer of evenly spread points sized from its row count,
// any other layer from the envelope of every shape, nothing to measure -47, a failed
// statement -51 with the DBMS's error kept; the index statistics are not offered.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/shape/coordref.h"

namespace {

using db2test::scripted_db2;

// Column order matters: expect_envelopes scripts its rows as min x, min y, max x, max y to match
// this select list.
constexpr const char* kEnvelopes =
    "SELECT DB2GSE.ST_MinX(SHAPE),DB2GSE.ST_MinY(SHAPE),DB2GSE.ST_MaxX(SHAPE),DB2GSE.ST_MaxY(SHAPE) FROM GIS.ROADS "
    "WHERE SHAPE IS NOT NULL";

// Each test works on a hand-filled record of GIS.ROADS that is passed straight to the call, so the
// layer cache plays no part. The results land in g_.
class Db2GridSizes : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("GIS", u"gis");
    const DB_STREAM_CALLER caller{u"GIS", nullptr};
    ASSERT_EQ(DB_stream_init(&stream_, inst_, &caller, nullptr), 0);
    ASSERT_EQ(db_coordref_create_with_text(&layer_.coordref, 64), 0);
    // Ten system units a map unit: a cell is kept from 25.6 map units on.
    ASSERT_EQ(KxCoordRefSetOriginsUnits(layer_.coordref, 0, 0, 10, 0, 1, 0, 1), 0);
    vyr::core::wcopy(layer_.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(layer_.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    // The extent covers 1000 by 1000 map units. With the row count it gives the density: 100
    // points leave 10000 square units each, a cell of side 100.
    layer_.minx = 0, layer_.miny = 0, layer_.maxx = 1000, layer_.maxy = 1000;
  }
  // The stream goes before the instance it was opened on, which the base class takes down last.
  // DB_stream_free releases what the stream holds and std::free the block itself.
  void TearDown() override {
    if (stream_) DB_stream_free(stream_), std::free(stream_);
    db_coordref_free_with_text(layer_.coordref);
    Db2OpenTest::TearDown();
  }
  void expect_count(const char* rows) {
    scripted_db2().expect("SELECT COUNT(*) FROM GIS.ROADS where SHAPE IS NOT NULL");
    scripted_db2().column("1", SQL_BIGINT, 19, 0, false);
    scripted_db2().row({rows});
  }
  // Row i is a box 5 by 5 starting at x = 10 * i, so n = 3 gives x ranges 0..5, 10..15 and 20..25.
  // With n = 0 the columns are still described but no row follows.
  void expect_envelopes(int n) {
    scripted_db2().expect(kEnvelopes);
    for (const char* c : {"1", "2", "3", "4"}) scripted_db2().column(c, SQL_DOUBLE, 15, 0, false);
    for (int i = 0; i < n; ++i) {
      const std::string x = std::to_string(i * 10), x2 = std::to_string(i * 10 + 5);
      scripted_db2().row({x.c_str(), "0", x2.c_str(), "5"});
    }
  }
  DB_STREAM* stream_ = nullptr;
  QO_LAYER layer_{};
  // Starting at -1 lets an expected 0 in the second and third size show that the call wrote it.
  double g_[3] = {-1, -1, -1};
};

TEST_F(Db2GridSizes, EvenlySpreadPointsGetOneLevelFromTheirDensity) {
  layer_.eflags = 0x2;
  expect_count("100");
  ASSERT_EQ(DB_layer_calculate_grid_sizes(stream_, &layer_, &g_[0], &g_[1], &g_[2]), 0);
  EXPECT_DOUBLE_EQ(g_[0], 100);
  EXPECT_EQ(g_[1], 0);
  EXPECT_EQ(g_[2], 0);

  // Cells too fine for the density: the envelopes decide.
  expect_count("100000000");
  // A hundred million points on the same extent leave 0.01 square units each, a side of 0.1 and
  // far below 25.6, so a second statement follows the count.
  expect_envelopes(3);
  ASSERT_EQ(DB_layer_calculate_grid_sizes(stream_, &layer_, &g_[0], &g_[1], &g_[2]), 0);
  EXPECT_GT(g_[0], 0);

  // A count of zero settles the answer by itself, so no envelope statement is scripted behind it.
  expect_count("0");
  EXPECT_EQ(DB_layer_calculate_grid_sizes(stream_, &layer_, &g_[0], &g_[1], &g_[2]), QO_NO_SPATIAL_COLUMN);
}

TEST_F(Db2GridSizes, OtherLayersAreSizedFromEveryShapesEnvelope) {
  // The last value contains 0x2 as well: that bit leads to the row count when it stands alone, not
  // together with 0x40000.
  for (int32_t flags : {0x4, 0x10, 0x2 | 0x40000}) {
    SCOPED_TRACE(flags);
    layer_.eflags = flags;
    expect_envelopes(300);  // more than one block of rows
    ASSERT_EQ(DB_layer_calculate_grid_sizes(stream_, &layer_, &g_[0], &g_[1], &g_[2]), 0);
    EXPECT_GT(g_[0], 0) << "a line or area layer never counts rows";
  }
  layer_.eflags = 0x10;
  expect_envelopes(0);
  EXPECT_EQ(DB_layer_calculate_grid_sizes(stream_, &layer_, &g_[0], &g_[1], &g_[2]), QO_NO_SPATIAL_COLUMN);

  scripted_db2().expect(kEnvelopes);
  scripted_db2().fail("42704", -204, "undefined name");
  EXPECT_EQ(DB_layer_calculate_grid_sizes(stream_, &layer_, &g_[0], &g_[1], &g_[2]), QO_DB_IO_ERROR);
  // The native code is read from the instance's error record, although the call was given the
  // stream.
  EXPECT_EQ(inst_->common.xerr.dbms_code, -204);
}

TEST_F(Db2GridSizes, NamesThatAreNoIdentifiersSendNothingAndStatisticsAreNotOffered) {
  // Opening the instance has already sent statements, so the test compares with a snapshot instead
  // of an empty text.
  const std::string before = scripted_db2().statements();
  layer_.eflags = 0x10;
  vyr::core::wcopy(layer_.spatial_column, QO_LAYER_NAME_LEN, u"SH\nAPE");
  EXPECT_EQ(DB_layer_calculate_grid_sizes(stream_, &layer_, &g_[0], &g_[1], &g_[2]), QO_INVALID_NAME);
  EXPECT_EQ(scripted_db2().statements(), before);
  // The column name is still the bad one here, so this answer also shows that the stream pointer
  // is checked before the names.
  EXPECT_EQ(DB_layer_calculate_grid_sizes(nullptr, &layer_, &g_[0], &g_[1], &g_[2]), QO_INVALID_POINTER);
  EXPECT_EQ(DB_layer_sp_stats(inst_, &layer_, nullptr), QO_OPERATION_NOT_AVAILABLE);
}

}  // namespace
