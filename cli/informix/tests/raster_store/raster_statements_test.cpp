// The statements on a raster column's bands and blocks on Informix, each naming its own
// table in AVOID_FULL, and the tile statement: prepared once with the request bound,
// its buffers sized for blocks rounded up to 8 bytes, defined again only for larger
// blocks (a smaller request clears the counters and defines nothing), its rows landing
// in them.
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "raster_store/ifx_raster_statements.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace ifx_raster_statements_test {

using vyr::informix::TileBuffers;
using vyr::informix::TileRequest;

// A shared body's text on a table: "%s" is the table each time.
std::string on(const char16_t* text, const std::string& table) {
  std::string s = vyr::core::narrow(text), out;
  for (size_t at = 0;;) {
    const size_t p = s.find("%s", at);
    out += s.substr(at, p == std::string::npos ? std::string::npos : p - at);
    if (p == std::string::npos) return out;
    out += table;
    at = p + 2;
  }
}

TEST(InformixRasterStatements, EveryBandAndBlockStatementNamesItsTableInAvoidFull) {
  const auto& t = vyr::informix::db_raster_band_texts();
  const std::string bnd = "gis:ann.vyr_bnd_3", blk = "gis:ann.vyr_blk_3";
  const std::string window =
      " WHERE rasterband_id = ? AND rrd_factor = ? AND row_nbr >= ? AND row_nbr <= ? AND col_nbr >= ? AND col_nbr <= ?";
  EXPECT_EQ(on(t.band_update, bnd),
            "UPDATE /*+AVOID_FULL(gis:ann.vyr_bnd_3)*/gis:ann.vyr_bnd_3 SET sequence_nbr = ?, raster_id = ?, band_flags "
            "= ?, eminx = ?, eminy = ?, emaxx = ?, emaxy = ?, mdate = ?, name = ?, band_width = ?, band_height = ?, "
            "band_types = ?, block_width = ?, block_height = ?, block_origin_x = ?, block_origin_y = ? WHERE "
            "rasterband_id = ?");
  EXPECT_EQ(on(t.block_negate, blk),
            "UPDATE /*+AVOID_FULL(gis:ann.vyr_blk_3)*/gis:ann.vyr_blk_3 SET rasterband_id = -rasterband_id" + window);
  EXPECT_EQ(on(t.block_delete, blk), "DELETE /*+AVOID_FULL(gis:ann.vyr_blk_3)*/ FROM gis:ann.vyr_blk_3" + window);
  EXPECT_EQ(vyr::core::narrow(vyr::informix::db_raster_block_set_aside_sql(u"gis:ann.vyr_blk_3")),
            "UPDATE /*+AVOID_FULL(gis:ann.vyr_blk_3)*/gis:ann.vyr_blk_3 SET rasterband_id = -rasterband_id WHERE "
            "rasterband_id = ? AND rrd_factor = ? AND row_nbr = ? AND col_nbr = ?");
  EXPECT_EQ(vyr::core::narrow(vyr::informix::db_raster_tile_sql(u"gis:ann.vyr_blk_3")),
            "SELECT /*+AVOID_FULL(gis:ann.vyr_blk_3)*/ row_nbr, col_nbr, block_data FROM gis:ann.vyr_blk_3" + window);
}

class InformixTileQuery : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    odbc_.reset();
  }
  int prepare(int64_t size, int32_t rows, bool* defined) {
    return vyr::informix::db_raster_prepare_tile_query(inst_, cursor_, &prepared_, u"gis:ann.vyr_blk_3", request_,
                                                       buffers_, size, rows, defined);
  }
  vyr::odbc::CliCursor cursor_;
  bool prepared_ = false;
  TileRequest request_{};
  TileBuffers buffers_;
};

TEST_F(InformixTileQuery, PreparedOnceAndDefinedAgainOnlyForLargerBlocks) {
  odbc_.expect(
      "SELECT /*+AVOID_FULL(gis:ann.vyr_blk_3)*/ row_nbr, col_nbr, block_data FROM gis:ann.vyr_blk_3 WHERE "
      "rasterband_id = ? AND rrd_factor = ? AND row_nbr >= ? AND row_nbr <= ? AND col_nbr >= ? AND col_nbr <= ?");
  odbc_.on_connection(first_);
  odbc_.column("row_nbr", SQL_INTEGER, 10, 0, false);
  odbc_.column("col_nbr", SQL_INTEGER, 10, 0, false);
  odbc_.column("block_data", SQL_LONGVARBINARY, 0, 0, false);
  odbc_.binds({"7", "1", "0", "3", "2", "5"});
  odbc_.row_bytes({"2", "4", "tile"});
  request_ = TileRequest{7, 1, 0, 3, 2, 5};
  bool defined = false;
  ASSERT_EQ(prepare(1001, 4, &defined), 0) << odbc_.faults();
  EXPECT_TRUE(defined);
  EXPECT_EQ(buffers_.block_size, 1008) << "raised to a multiple of 8";
  EXPECT_EQ(buffers_.data.size(), 4u * 1008u);
  ASSERT_TRUE(SQL_SUCCEEDED(cursor_.executeBound()));
  SQLULEN fetched = 0;
  ASSERT_TRUE(SQL_SUCCEEDED(cursor_.fetchBlock(4, &fetched)));
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(buffers_.row_nbr[0], 2);
  EXPECT_EQ(buffers_.col_nbr[0], 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffers_.data.data()), size_t(buffers_.lengths[0])), "tile");

  // A block no larger: the counters go, nothing is defined.
  buffers_.fetched = 3;
  buffers_.handed = 2;
  ASSERT_EQ(prepare(1008, 4, &defined), 0);
  EXPECT_FALSE(defined);
  EXPECT_EQ(buffers_.fetched, 0);
  EXPECT_EQ(buffers_.handed, 0);
  EXPECT_EQ(buffers_.block_size, 1008);
  // A larger one: defined again for it.
  ASSERT_EQ(prepare(2000, 4, &defined), 0);
  EXPECT_TRUE(defined);
  EXPECT_EQ(buffers_.block_size, 2000);
  EXPECT_EQ(prepare(0, 4, &defined), QO_INVALID_PARAM_VALUE);
}

}  // namespace ifx_raster_statements_test
