// A raster value of an inserted row over the fake back-end, up to its tiles: a tile's
// length is the client's word, so a tile past the band's bound is skipped and refused, and
// one that claims more than comes costs only the bytes that came. The world is the
// request fuzz target's "own raster column".
#include <cstring>

#include <vyr/chan/query_codecs.h>
#include <vyr/chan/raster_codecs.h>
#include <vyr/client/edit.h>
#include <vyr/errors.h>

#include "harness.h"
#include "request_feed.h"

namespace vc = vyr::client;

namespace {

class RasterTiles : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_be_reset();
    for (const request_feed::World& w : request_feed::worlds())
      if (std::strcmp(w.name, "own raster column") == 0)
        for (const auto& [name, value] : w.settings) fake_be_set(name, value);
  }
  // `side` x `side` cells of 8 bits in blocks of `block`, one band, no pyramid.
  static QO_RASTERATTRIBUTE attribute(int32_t side, int32_t block) {
    QO_RASTERATTRIBUTE a{};
    std::memcpy(a.tag, "RaA", 4);
    a.width = a.height = side;
    a.block_width = a.block_height = block;
    a.band_count = 1;
    a.pixel_type = 64;
    a.compression = 0;  // none
    a.xmax = a.ymax = side;
    return a;
  }
  // An insert stream of images, a row and its raster value up to the band list: the
  // bands the server made.
  static std::vector<QO_RASTERBAND> begin_raster(Client& c, int32_t side = 64, int32_t block = 32, int32_t band_count = 1) {
    int32_t created[5] = {};
    EXPECT_EQ(0, c.stream_create(created));
    vc::EditColumns cols;
    EXPECT_EQ(0, vc::stream_insert_table(c, created[0], u"images", {u"objectid", u"img"}, &cols));
    EXPECT_EQ(DB_CT_RASTER, cols.defs.size() > 1 ? cols.defs[1].type : 0);
    EXPECT_EQ(0, vc::stream_insert_row_send(c, created[0], cols.defs, {vc::EditValue::of(1), vc::EditValue::of(0)}));
    QO_RASTERATTRIBUTE a = attribute(side, block);
    a.band_count = band_count;
    EXPECT_EQ(0, CH_write_long(c.channel(), 9));
    EXPECT_EQ(0, CH_write_raster_attribute(c.channel(), &a));
    int32_t count = 0;
    EXPECT_EQ(0, CH_read_long(c.channel(), &count));
    EXPECT_GE(count, 0);
    std::vector<QO_RASTERBAND> bands;
    for (int32_t i = 0; i < count; ++i) {
      QO_RASTERBAND b{};
      EXPECT_EQ(0, CH_read_raster_band(c.channel(), &b));
      bands.push_back(b);
    }
    return bands;
  }
  // A buffer (the last or not) of one level-0 tile whose header claims `length` bytes, of
  // which `sent` (a multiple of 4) follow.
  static void send_tile(Client& c, bool last, int32_t band, int32_t length, int32_t sent) {
    VYR_CHANNEL* ch = c.channel();
    for (int32_t v : {0, last ? 1 : 0, 1, band, 0, 0, 0}) ASSERT_EQ(0, CH_write_long(ch, v));
    if (sent == length) {
      std::vector<unsigned char> bytes(size_t(sent), 7);
      ASSERT_EQ(0, MUB_write_direct_blob(ch, bytes.data(), sent));
    } else {
      ASSERT_EQ(0, CH_write_long(ch, length));
      for (int32_t i = 0; i < sent / 4; ++i) ASSERT_EQ(0, CH_write_long(ch, 0x07070707));
    }
    ASSERT_EQ(0, CH_flush(ch));
  }
};

// A tile past the band's bound (twice its block's cells and 1,024) is read past and the
// row refused: -294 in place of the buffer's acknowledgement, then as the request's code;
// the session goes on.
TEST_F(RasterTiles, ATilePastItsBandsBoundIsRefused) {
  ReadyServer s(1);
  Client c = s.cl();
  std::vector<QO_RASTERBAND> bands = begin_raster(c);
  ASSERT_EQ(1u, bands.size()) << fake_be_call_log();
  const int32_t limit = 32 * 32 * 2 + 1024;
  send_tile(c, false, bands[0].rasterband_id, limit + 4, limit + 4);
  for (int i = 0; i < 2; ++i) {
    int32_t answer = 0;
    ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
    EXPECT_EQ(QO_ROW_TOO_LARGE, answer);
  }
  EXPECT_EQ(std::string::npos, fake_be_call_log().find("DB_execute_insert_tile"));
  s.disconnect_and_join();
}

// One buffer's tiles are held until it ends: tiles each at the band's bound but together
// past what one buffer may hold (32 MiB) are read past and the buffer refused whole, as
// for one tile past its bound; nothing of it is written, and the session goes on.
TEST_F(RasterTiles, ABufferPastItsBoundIsRefusedWhole) {
  ReadyServer s(1);
  Client c = s.cl();
  std::vector<QO_RASTERBAND> bands = begin_raster(c);
  ASSERT_EQ(1u, bands.size()) << fake_be_call_log();
  const int32_t limit = 32 * 32 * 2 + 1024;
  const int32_t count = int32_t((int64_t(32) << 20) / limit + 1);
  VYR_CHANNEL* ch = c.channel();
  for (int32_t v : {0, 0, count}) ASSERT_EQ(0, CH_write_long(ch, v));
  const std::vector<unsigned char> bytes(size_t(limit), 7);
  for (int32_t i = 0; i < count; ++i) {
    for (int32_t v : {bands[0].rasterband_id, 0, i / 1024, i % 1024}) ASSERT_EQ(0, CH_write_long(ch, v));
    ASSERT_EQ(0, MUB_write_direct_blob(ch, bytes.data(), limit));
  }
  ASSERT_EQ(0, CH_flush(ch));
  for (int i = 0; i < 2; ++i) {
    int32_t answer = 0;
    ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
    EXPECT_EQ(QO_ROW_TOO_LARGE, answer);
  }
  EXPECT_EQ(std::string::npos, fake_be_call_log().find("DB_execute_insert_tile"));
  int32_t id = 0;
  EXPECT_EQ(0, c.connection_id_get(&id)) << "the session goes on";
  s.disconnect_and_join();
}

// Tile headers that claim more than the client sends, then the client goes: past the
// bound (2 GiB) or at it (32 MiB and 1,024 for a 16 MiB block). The session ends without
// waiting for the bytes, and without having made room for them first (the request fuzz
// target's seeds for the tile path are these sessions).
TEST_F(RasterTiles, ATileClaimingMoreThanComesEndsWithItsClient) {
  const int32_t limit = 4096 * 4096 * 2 + 1024;
  for (int32_t length : {int32_t(0x7fffffff), limit}) {
    SCOPED_TRACE(length);
    fake_be_clear_calls();
    ReadyServer s(1);
    Client c = s.cl();
    std::vector<QO_RASTERBAND> bands = begin_raster(c, 4096, 4096);
    ASSERT_EQ(1u, bands.size());
    send_tile(c, true, bands[0].rasterband_id, length, 100);
    ::shutdown(s.client_fds[1], SHUT_WR);
    s.join();
    EXPECT_EQ(std::string::npos, fake_be_call_log().find("DB_execute_insert_tile"));
  }
}

// A GeoRaster value numbers its bands 1, 2, ... (its blocks are stored under the band's
// number) and writes no band definitions; the engine's block tables take their band ids
// from the generator and write a definition a band.
TEST_F(RasterTiles, GeoRasterBandsAreNumberedWithinTheirValue) {
  struct Case {
    int32_t storage;
    bool definitions;
  };
  for (const Case& k : {Case{0, true}, Case{2, false}}) {
    SCOPED_TRACE(k.storage);
    fake_be_clear_calls();
    fake_be_set("raster_storage", std::to_string(k.storage).c_str());
    fake_be_set("DB_rasterband_get_max_id", "0");
    ReadyServer s(1);
    Client c = s.cl();
    std::vector<QO_RASTERBAND> bands = begin_raster(c, 64, 32, 3);
    ASSERT_EQ(3u, bands.size()) << fake_be_call_log();
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(i + 1, bands[size_t(i)].sequence_nbr);
      if (!k.definitions) EXPECT_EQ(i + 1, bands[size_t(i)].rasterband_id);
    }
    const std::string log = fake_be_call_log();
    EXPECT_EQ(k.definitions, log.find("DB_rasterband_def_insert") != std::string::npos) << log;
    EXPECT_EQ(k.definitions, log.find("DB_rasterband_get_max_id") != std::string::npos) << log;
    ::shutdown(s.client_fds[1], SHUT_WR);  // the server waits for tiles
    s.join();
  }
}

// The row of a raster is inserted after its tiles, so each tile names the raster the
// server made for the row: the raster id its bands carry, whatever the storage kind.
TEST_F(RasterTiles, EachTileNamesTheRasterOfItsRow) {
  for (int32_t storage : {0, 2}) {
    SCOPED_TRACE(storage);
    fake_be_clear_calls();
    fake_be_set("raster_storage", std::to_string(storage).c_str());
    fake_be_set("DB_rasterband_get_max_id", "0");
    fake_be_set("DB_execute_insert_tile", "0");
    ReadyServer s(1);
    Client c = s.cl();
    std::vector<QO_RASTERBAND> bands = begin_raster(c, 64, 32, 2);
    ASSERT_EQ(2u, bands.size()) << fake_be_call_log();
    ASSERT_GT(bands[0].raster_id, 0);
    EXPECT_EQ(bands[0].raster_id, bands[1].raster_id);
    send_tile(c, false, bands[0].rasterband_id, 32 * 32, 32 * 32);
    int32_t next = -1;
    ASSERT_EQ(0, CH_read_long(c.channel(), &next));
    ASSERT_EQ(0, next);
    send_tile(c, true, bands[1].rasterband_id, 32 * 32, 32 * 32);
    ::shutdown(s.client_fds[1], SHUT_WR);
    s.join();
    const std::string log = fake_be_call_log();
    for (const QO_RASTERBAND& b : bands) {
      const std::string line = "DB_execute_insert_tile raster " + std::to_string(b.raster_id) + " band " +
                               std::to_string(b.rasterband_id) + " length 1024";
      EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
    }
  }
}

// A GeoRaster value keeps its bands in itself: an update by id reads no band table and
// writes no band definitions. A replacement makes a new value whose blocks name its raster;
// a pyramid-only update goes to the back-end's rebuild in the value and leaves the row
// alone, refused when it would skip level 1.
TEST_F(RasterTiles, AGeoRasterUpdateKeepsToItsValue) {
  struct Case {
    const char* what;
    int32_t width, flags;  // width 0: pyramid only
    int32_t answer;
    const char* called;       // in the call log
    bool row_updated;
  };
  const Case cases[] = {
      {"replacement", 64, 0, 0, "DB_execute_insert_tile raster ", true},
      {"pyramid only", 0, 0, 0, "DB_geor_update_pyramid", false},
      {"pyramid skipping level 1", 0, 1, QO_INVALID_PARAM_VALUE, "DB_stream_query_raster_id", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fake_be_clear_calls();
    fake_be_set("raster_storage", "2");
    fake_be_set("registration_flags", "3");
    fake_be_set("column_types", "9,2");  // the raster, then the row id
    for (const char* fn : {"DB_stream_query_raster_id", "DB_execute_insert_tile", "DB_geor_update_pyramid",
                           "DB_rasterband_get_info_list", "DB_rasterband_def_update"})
      fake_be_set(fn, "0");
    ReadyServer s(1);
    Client c = s.cl();
    int32_t created[5] = {};
    ASSERT_EQ(0, c.stream_create(created));
    vc::EditColumns cols;
    ASSERT_EQ(0, vc::stream_set_row_by_id(c, created[0], u"images", {u"img"}, &cols)) << fake_be_call_log();
    ASSERT_EQ(2u, cols.defs.size());
    ASSERT_EQ(0, vc::stream_update_row_send(c, created[0], cols.defs, {vc::EditValue::of(0), vc::EditValue::of(1)}));
    QO_RASTERATTRIBUTE a = attribute(k.width, 32);
    a.band_count = 2;
    a.flags = k.flags;
    if (k.width == 0) a.pyramid_option = 1, a.xmax = a.ymax = 0;
    ASSERT_EQ(0, CH_write_long(c.channel(), 9));
    ASSERT_EQ(0, CH_write_raster_attribute(c.channel(), &a));
    int32_t answer = -1;
    if (k.width > 0) {
      int32_t count = 0;
      ASSERT_EQ(0, CH_read_long(c.channel(), &count));
      ASSERT_EQ(2, count) << fake_be_call_log();
      std::vector<QO_RASTERBAND> bands(2);
      for (QO_RASTERBAND& b : bands) ASSERT_EQ(0, CH_read_raster_band(c.channel(), &b));
      ASSERT_GT(bands[0].raster_id, 0);
      send_tile(c, true, bands[1].rasterband_id, 32 * 32, 32 * 32);
    }
    ASSERT_EQ(0, CH_read_long(c.channel(), &answer));
    EXPECT_EQ(k.answer, answer);
    ::shutdown(s.client_fds[1], SHUT_WR);
    s.join();
    const std::string log = fake_be_call_log();
    EXPECT_NE(std::string::npos, log.find(k.called)) << log;
    EXPECT_EQ(std::string::npos, log.find("DB_rasterband_get_info_list")) << log;
    EXPECT_EQ(std::string::npos, log.find("DB_rasterband_def_")) << log;
    EXPECT_EQ(k.row_updated, log.find("DB_stream_execute_update_row") != std::string::npos) << log;
  }
}

}  // namespace
