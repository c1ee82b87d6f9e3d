// A layer's indexes on DB2 around a bulk load: load-only mode keeps the grid sizes and
// drops the grid and row-id indexes (every step run, the first failure the answer), and
// normal I/O makes them again as they were; the adds table's grid index by its name; the
// grid index generated again on request.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "grid_sizes_script.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using db2test::scripted_db2;

// Checks the DDL sent around a bulk load by queuing on a scripted DB2 the exact statements a call
// should send and the refusals it should meet, then comparing the result code. The fixture's two
// records feed the index names: layer 12 gives A12_IX1, while registration 9 gives R9_RK1 and the
// adds table A9. Within a test the calls follow on from one another, so a later script describes
// what the earlier call left behind. Expectations must be queued before the call that uses them.
constexpr const char* kGridIndex =
    "CREATE INDEX A12_IX1 ON GIS.ROADS (SHAPE) EXTEND USING db2gse.spatial_index "
    "(1.000000e+02,0.000000e+00,0.000000e+00) ";
constexpr const char* kRowidIndex = "CREATE UNIQUE INDEX R9_RK1 on GIS.ROADS (OBJECTID ASC) ";

class Db2LayerIoModes : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("GIS", u"gis");
    inst_->clock_read = 1;
    inst_->clock_offset = 0;
    layer_.layer_id = 12;
    layer_.eflags = 0x08000010;
    // Only the first grid size is set, so the index text ends in
    // (1.000000e+02,0.000000e+00,0.000000e+00).
    layer_.gsize1 = 100;
    vyr::core::wcopy(layer_.database_name, QO_LAYER_NAME_LEN, u"GISDB");
    vyr::core::wcopy(layer_.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(layer_.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    reg_.registration_id = 9;
    reg_.object_flags = 0x1;
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(reg_.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  }
  // The grid sizes kept as a new metadata row of the table.
  void expect_sizes_kept() { db2test::expect_roads_grid_sizes_kept(); }
  QO_LAYER layer_{};
  DB_REGINFO reg_{};
};

TEST_F(Db2LayerIoModes, LoadOnlyAndBackLeaveTheIndexesAsTheyWere) {
  // Load-only mode keeps the sizes before the first drop, so they are on record when the index
  // that carried them goes.
  expect_sizes_kept();
  scripted_db2().expect("DROP INDEX A12_IX1");
  scripted_db2().expect("DROP INDEX GIS.R9_RK1");
  // The log may already hold commits from opening the connection, so the search below starts at
  // its present length.
  const size_t mark = scripted_db2().transactions().size();
  ASSERT_EQ(DB_layer_set_load_only_mode(inst_, &layer_, &reg_, 0), 0);
  EXPECT_NE(scripted_db2().transactions().find("commit " + std::to_string(primary_) + ";", mark), std::string::npos);

  // Back to normal: the drops find nothing, the indexes come again with the same sizes.
  scripted_db2().expect("DROP INDEX A12_IX1");
  scripted_db2().fail("42704", -204, "undefined name");
  scripted_db2().expect("DROP INDEX A12_IX1");
  scripted_db2().fail("42704", -204, "undefined name");
  scripted_db2().expect(kGridIndex);
  expect_sizes_kept();
  scripted_db2().expect(kRowidIndex);
  ASSERT_EQ(DB_layer_set_normal_io_mode(inst_, &layer_, &reg_, 0), 0);

  // Twice in a row: the row-id index there already counts as made.
  scripted_db2().expect("DROP INDEX A12_IX1");
  // The first drop now removes the index the previous call made; the second finds nothing, and
  // CREATE has its name free either way.
  scripted_db2().expect("DROP INDEX A12_IX1");
  scripted_db2().fail("42704", -204, "undefined name");
  scripted_db2().expect(kGridIndex);
  expect_sizes_kept();
  scripted_db2().expect(kRowidIndex);
  scripted_db2().fail("42710", -601, "R9_RK1 exists");
  EXPECT_EQ(DB_layer_set_normal_io_mode(inst_, &layer_, &reg_, 0), 0);
}

TEST_F(Db2LayerIoModes, LoadOnlyRunsEveryStepAndAnswersTheFirstFailure) {
  expect_sizes_kept();
  scripted_db2().expect("DROP INDEX A12_IX1");
  // SQLSTATE 57011 does not say the index is missing, so it counts as a failure, where 42704 on a
  // drop would not.
  scripted_db2().fail("57011", -904, "unavailable");
  scripted_db2().expect("DROP INDEX GIS.R9_RK1");
  scripted_db2().fail("57011", -905, "still unavailable");
  // The row-id index's drop still ran; the grid index's failure is the answer.
  EXPECT_EQ(DB_layer_set_load_only_mode(inst_, &layer_, &reg_, 0), QO_DB_IO_ERROR);
}

TEST_F(Db2LayerIoModes, TheAddsTablesGridIndexFollowsTheLayers) {
  layer_.gsize1 = 0;
  const std::string opened = scripted_db2().statements();
  EXPECT_EQ(DB_layer_enable_adds_indices(inst_, &layer_, 9), 0) << "no grid: no index";
  // A first grid size of 0 returns before any SQL is sent, so the statement log must be unchanged.
  EXPECT_EQ(scripted_db2().statements(), opened);
  layer_.gsize1 = 100;
  scripted_db2().expect(
      "CREATE INDEX A12_IX1_a ON GISDB.GIS.A9 (SHAPE) EXTEND USING db2gse.spatial_index "
      "(1.000000e+02,0.000000e+00,0.000000e+00) ");
  scripted_db2().fail("38613", -20000, "grid size too small");
  EXPECT_EQ(DB_layer_enable_adds_indices(inst_, &layer_, 9), QO_GRID_SIZE_TOO_SMALL);
  EXPECT_NE(vyr::core::narrow(inst_->common.xerr.message).find("(A12_IX1_a)"), std::string::npos);
  // The index is created as A12_IX1_a and dropped as A12_IX1_A; DB2 folds unquoted names to upper
  // case, so both name the same index.
  scripted_db2().expect("DROP INDEX A12_IX1_A");
  scripted_db2().fail("42704", -204, "undefined name");
  EXPECT_EQ(DB_layer_disable_adds_indices(inst_, 12, 9), 0) << "a missing index is dropped already";
}

TEST_F(Db2LayerIoModes, AGeneratedSpatialIndexIsDroppedMadeAgainAndCommitted) {
  const DB_STREAM_CALLER caller{u"GIS", nullptr};
  DB_STREAM* stream = nullptr;
  ASSERT_EQ(DB_stream_init(&stream, inst_, &caller, nullptr), 0);
  scripted_db2().expect("DROP INDEX A12_IX1");
  scripted_db2().fail("42704", -204, "undefined name");  // gone already
  scripted_db2().expect("DROP INDEX A12_IX1");
  scripted_db2().fail("42704", -204, "undefined name");
  scripted_db2().expect(kGridIndex);
  // Here the sizes are kept after CREATE has succeeded; in the refused run below no such row is
  // expected.
  expect_sizes_kept();
  const size_t mark = scripted_db2().transactions().size();
  // GoogleTest allows one stdout capture at a time, so each one has to be ended by
  // GetCapturedStdout before the next begins.
  testing::internal::CaptureStdout();
  EXPECT_EQ(DB_layer_generate_spix(stream, &layer_), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Generated Spatial Index\n");
  EXPECT_NE(scripted_db2().transactions().find("commit " + std::to_string(primary_) + ";", mark), std::string::npos);

  scripted_db2().expect("DROP INDEX A12_IX1");
  scripted_db2().expect("DROP INDEX A12_IX1");
  scripted_db2().fail("42704", -204, "undefined name");
  scripted_db2().expect(kGridIndex);
  scripted_db2().fail("38613", -20000, "grid size too small");
  testing::internal::CaptureStdout();
  EXPECT_EQ(DB_layer_generate_spix(stream, &layer_), QO_GRID_SIZE_TOO_SMALL);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "nothing printed for an index not made";
  EXPECT_EQ(DB_layer_generate_spix(nullptr, &layer_), QO_INVALID_POINTER);
  DB_stream_free(stream);
  // DB_stream_init allocated the stream through the null pointer above; DB_stream_free comes
  // first, and then the block itself is released.
  std::free(stream);
}

}  // namespace
