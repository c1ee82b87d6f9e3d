// The raster part of a stream: the raster column its set-up finds among the tables and
// columns it names, tile inserts with their little-endian length prefix and a commit
// every 4 MiB outside a user transaction (none for a column set by id), the tile a
// conflicting write sets aside, and the tile query's text for its constraint.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "raster_store/db2_raster_columns.h"
#include "raster_store/raster_column_script.h"
#include "statement/db2_grantees.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend_api.h"
#include "vyr/cli/raster_store/stream_raster.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_column_record.h"
#include "vyr/raster_records.h"
#include "vyr/reginfo.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kInsert =
    "INSERT INTO GIS.VYR_BLK_4 (rasterband_id, rrd_factor, row_nbr, col_nbr, block_data) VALUES (?, ?, ?, ?, ?)";

int32_t registration_of(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  const std::u16string t = vyr::core::wstr(table);
  if (t == u"ROADS") return 0;
  if (t != u"IMAGES" && t != u"SCENES") return QO_TABLE_NOREGISTERED;
  out->object_flags = 0x40;  // the table has a raster column
  return 0;
}

class Db2StreamRaster : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("GIS", u"gis");
    before_ = vyr::db2::db_group_lookup_set(db2test::no_raster_groups);
    inst_->common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 7; };
    inst_->common.hooks.registration_by_name_hook = registration_of;
    const DB_STREAM_CALLER caller{u"GIS", nullptr};
    ASSERT_EQ(DB_stream_init(&stream_, inst_, &caller, nullptr), 0);
  }
  void TearDown() override {
    if (stream_) DB_stream_close(stream_, 1, 1), DB_stream_free(stream_), std::free(stream_);
    vyr::db2::db_group_lookup_set(before_);
    Db2OpenTest::TearDown();
  }
  static vyr::odbc::ScriptedOdbc& o() { return scripted_db2(); }
  std::string commits() const { return "commit " + std::to_string(primary_) + ";"; }
  // The primary connection's transaction ends so far.
  std::string primary_ends() const { return db2test::connection_ends(o().transactions(), primary_); }
  // The catalogue row of a table's raster column, read once and cached for the case.
  void expect_column(const char* id, const char* table) {
    db2test::expect_raster_column_select(o(), primary_, {"GISDB", "GIS", table});
    db2test::raster_column_row(o(), id, "GIS", table, "RASTER", nullptr);
  }
  int find(std::vector<const char16_t*> columns, std::vector<const char16_t*> tables, int32_t required = 8) {
    return vyr::db2::db_stream_find_raster_column(stream_, int32_t(columns.size()), columns.data(),
                                                  int32_t(tables.size()), tables.data(), required);
  }
  vyr::cli::StreamRaster& part() {
    return *static_cast<vyr::cli::StreamRaster*>(stream_->parts[size_t(vyr::db2::Db2StreamPart::kRaster)]);
  }
  DB_STREAM* stream_ = nullptr;
  vyr::db2::Db2GroupLookup before_ = nullptr;
};

TEST_F(Db2StreamRaster, ASetUpFindsTheOneRasterColumnItsColumnListNames) {
  expect_column("4", "IMAGES");
  expect_column("6", "SCENES");
  struct Case {
    std::vector<const char16_t*> columns, tables;
    int result;
    int32_t position, id;
  };
  const Case cases[] = {
      {{u"OBJECTID", u"RASTER"}, {u"IMAGES"}, 0, 1, 4},
      {{u"*"}, {u"ROADS", u"IMAGES"}, 0, 0, 4},
      {{u"GIS.IMAGES.raster"}, {u"IMAGES"}, 0, 0, 4},
      {{u"OBJECTID"}, {u"IMAGES"}, 0, -1, 0},
      {{u"SCENES.RASTER"}, {u"IMAGES"}, 0, -1, 0},
      {{u"IMAGES.RASTER", u"SCENES.RASTER"}, {u"IMAGES", u"SCENES"}, QO_MULTIPLE_RASTER_COLUMNS, 0, 4},
      {{u"RASTER"}, {u"UNREGISTERED"}, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vyr::core::narrow(c.columns[0]));
    EXPECT_EQ(find(c.columns, c.tables), c.result);
    if (c.result != 0) continue;
    EXPECT_EQ(part().position, c.position);
    int32_t id = -1;
    ASSERT_EQ(DB_stream_get_rastercolumn_id(stream_, &id), 0);
    EXPECT_EQ(id, c.id);
  }
  EXPECT_EQ(DB_stream_get_rastercolumn_id(stream_, nullptr), QO_INVALID_POINTER);
}

TEST_F(Db2StreamRaster, TilesCarryTheirPrefixAndCommitEvery4MiBOutsideAUserTransaction) {
  expect_column("4", "IMAGES");
  ASSERT_EQ(find({u"RASTER"}, {u"IMAGES"}), 0);
  // Four tiles of a MiB each with their prefix: the fourth reaches the interval.
  const int32_t length = 1048572;
  std::vector<unsigned char> block(size_t(length) + 4, 0x5a);
  std::string bound(reinterpret_cast<const char*>(block.data()), block.size());
  bound[0] = char(0xfc), bound[1] = char(0xff), bound[2] = char(0x0f), bound[3] = 0;  // 1048572, little-endian
  // One statement, prepared once for the stream's tiles.
  o().expect(kInsert);
  o().on_connection(primary_);
  for (int i = 0; i < 5; ++i) o().binds({"7", "0", std::to_string(i), "3", bound});
  for (int i = 0; i < 4; ++i) o().binds({"8", "1", std::to_string(i), "0", bound});
  const std::string before = primary_ends();
  for (int i = 0; i < 4; ++i) ASSERT_EQ(DB_execute_insert_tile(stream_, 0, 7, 0, i, 3, block.data(), length), 0);
  EXPECT_EQ(primary_ends(), before + commits());
  EXPECT_EQ(block[0], 0xfc);
  EXPECT_EQ(block[2], 0x0f);
  // A fifth is pending; an empty tile writes no row and commits it.
  ASSERT_EQ(DB_execute_insert_tile(stream_, 0, 7, 0, 4, 3, block.data(), length), 0);
  EXPECT_EQ(primary_ends(), before + commits());
  ASSERT_EQ(DB_execute_insert_tile(stream_, 0, 7, 0, 5, 3, block.data(), 0), 0);
  EXPECT_EQ(primary_ends(), before + commits() + commits());

  // Inside a user transaction the tiles are the client's to commit.
  ASSERT_EQ(DB_trans_user_start(inst_), 0);
  const std::string inside = primary_ends();
  for (int i = 0; i < 4; ++i) ASSERT_EQ(DB_execute_insert_tile(stream_, 0, 8, 1, i, 0, block.data(), length), 0);
  EXPECT_EQ(primary_ends(), inside);
  ASSERT_EQ(DB_trans_user_commit(inst_), 0);
}

TEST_F(Db2StreamRaster, AColumnSetByIdWritesTilesWithTheCallersTransactionAndSetsConflictsAside) {
  // The raster column by id: its row read by id.
  const std::string full = db2test::kRasterColumnSelect;
  o().expect((full.substr(0, full.find(" WHERE database_name")) + " WHERE rastercolumn_id = ?").c_str());
  o().binds({"4"});
  db2test::raster_column_columns(o());
  db2test::raster_column_row(o(), "4", "GIS", "IMAGES", "RASTER", nullptr);
  ASSERT_EQ(DB_stream_set_rastercolumn_id(stream_, 4), 0);
  int32_t id = 0;
  ASSERT_EQ(DB_stream_get_rastercolumn_id(stream_, &id), 0);
  EXPECT_EQ(id, 4);

  std::vector<unsigned char> block(size_t(4) + 4194304, 1);
  o().expect(kInsert);
  std::string bound(reinterpret_cast<const char*>(block.data()), block.size());
  bound[0] = 0, bound[1] = 0, bound[2] = 0x40, bound[3] = 0;
  o().binds({"7", "0", "0", "0", bound});
  const std::string before = primary_ends();
  ASSERT_EQ(DB_execute_insert_tile(stream_, 0, 7, 0, 0, 0, block.data(), 4194304), 0);
  EXPECT_EQ(primary_ends(), before) << "never a commit of its own";

  // The conflicting tile's stored block is set aside, the statement prepared once.
  o().expect(
      "UPDATE GIS.VYR_BLK_4 SET rasterband_id = -rasterband_id WHERE rasterband_id = ? AND rrd_factor = ? AND row_nbr "
      "= ? AND col_nbr = ?");
  o().binds({"7", "0", "2", "3"});
  o().binds({"7", "0", "5", "1"});
  QO_RASTERTILE tile{};
  tile.rasterband_id = 7;
  tile.level = 2;  // always level 0
  tile.row = 2, tile.column = 3;
  ASSERT_EQ(DB_stream_save_conflict_tile(stream_, &tile), 0);
  tile.row = 5, tile.column = 1;
  ASSERT_EQ(DB_stream_save_conflict_tile(stream_, &tile), 0);
  EXPECT_EQ(primary_ends(), before);

  // An id without a raster column answers -226 and keeps the one set.
  const std::string by_id = full.substr(0, full.find(" WHERE database_name")) + " WHERE rastercolumn_id = ?";
  o().expect(by_id.c_str());
  o().binds({"9"});
  db2test::raster_column_columns(o());
  EXPECT_EQ(DB_stream_set_rastercolumn_id(stream_, 9), QO_NO_RASTER_COLUMN);
  ASSERT_EQ(DB_stream_get_rastercolumn_id(stream_, &id), 0);
  EXPECT_EQ(id, 4);
}

TEST_F(Db2StreamRaster, TheTileQueryFollowsItsConstraintsShape) {
  vyr::cli::StreamRaster r;
  r.column.rastercolumn_id = 4;
  vyr::core::wcopy(r.column.owner, 32, u"OWNER");
  int32_t three[] = {1, 2, 3}, one[] = {2};
  QO_RASTERCONSTRAINT c{};
  r.constraint = &c;
  const std::string head =
      "SELECT blk.rasterband_id, rrd_factor, row_nbr, col_nbr, band_types, block_width*block_height, block_data FROM "
      "OWNER.VYR_BND_4 bnd, OWNER.VYR_BLK_4 blk WHERE bnd.rasterband_id = blk.rasterband_id AND raster_id = ? ";
  struct Case {
    int32_t band_count;
    int32_t* bands;
    int32_t has_window, order;
    std::string tail;
  };
  const Case cases[] = {
      {3, three, 1, 1,
       "AND (sequence_nbr IN (?, ?, ?)) AND rrd_factor = ? AND (row_nbr >= ? AND row_nbr <= ? AND col_nbr >= ? AND "
       "col_nbr <= ?) ORDER BY row_nbr, col_nbr, sequence_nbr"},
      {1, one, 0, -1, "AND sequence_nbr = ? AND rrd_factor = ?"},
      {0, nullptr, 0, 0, "AND rrd_factor = ? ORDER BY sequence_nbr, row_nbr, col_nbr"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.band_count);
    c.band_count = k.band_count;
    c.bands = k.bands;
    c.has_window = k.has_window;
    c.order = k.order;
    EXPECT_EQ(vyr::core::narrow(vyr::db2::db_raster_tile_query_text(r)), head + k.tail);
  }
  r.constraint = nullptr;

  // Through the stream: a new level keeps the kept text, a new band count drops it; the
  // largest tile rounds up to 8 bytes.
  auto constraint = [](int32_t bands, int32_t level) {
    auto* k = static_cast<QO_RASTERCONSTRAINT*>(std::calloc(1, sizeof(QO_RASTERCONSTRAINT)));
    k->band_count = bands;
    k->level = level;
    k->order = 1;
    return k;
  };
  ASSERT_EQ(DB_stream_set_raster_constraint(stream_, constraint(3, 0), 1, 2, 1001), 0);
  EXPECT_EQ(part().query_tile_size, 1008);
  EXPECT_EQ(part().query_col_origin, 1);
  part().tile_sql = u"kept";
  ASSERT_EQ(DB_stream_set_raster_constraint(stream_, constraint(3, 1), 0, 0, 1024), 0);
  EXPECT_EQ(part().tile_sql, u"kept");
  EXPECT_EQ(part().query_tile_size, 1024);
  ASSERT_EQ(DB_stream_set_raster_constraint(stream_, constraint(1, 1), 0, 0, 1024), 0);
  EXPECT_EQ(part().tile_sql, u"");
  EXPECT_EQ(DB_stream_set_raster_constraint(nullptr, constraint(1, 1), 0, 0, 8), QO_INVALID_POINTER);
}

}  // namespace
