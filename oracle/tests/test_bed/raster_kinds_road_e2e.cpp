// Raster columns of every storage kind through the Oracle build's server: a block-table
// column (raster ids over the four side tables), a GeoRaster column (SDO_GEORASTER values
// over one raster data table) and an ST_Raster column (VYR.ST_RASTER values over an
// auxiliary and a blocks table) are each made, read by name and by id, listed, altered
// and dropped. Each kind makes only its own side tables and drops them with the column.
// Rows inserted into a GeoRaster column keep their value (its raster id, data table and
// metadata document) and their blocks, which decode to the pixels sent; a query of the
// column reads those blocks back through the server.
#include <array>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <vyr/chan/raster_codecs.h>
#include <vyr/client/catalog.h>
#include <vyr/client/edit.h>
#include <vyr/client/query.h>
#include <vyr/core/raster_tile.h>

#include "raster_tile_requests.h"
#include "server_e2e_fixture.h"
#include "test_bed/ora_raster_model.h"

namespace {

class VYR_ON_BED(RasterKindsRoad) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(RasterKindsRoad)() { need({"DB_rastercolumn_verify_table", "DB_rastercolumn_create_tables"}); }

  static QO_RASTERCOLUMN column_record(const std::u16string& table, int32_t kind) {
    QO_RASTERCOLUMN c{};
    std::memcpy(c.tag, "RaC", 4);
    const std::u16string n(u"img"), d(u"aerial photographs");
    table.copy(c.table_name, table.size());
    n.copy(c.column_name, n.size());
    d.copy(c.description, d.size());
    c.minimum_id = 1;
    c.rastercolumn_mask = kind << 16;
    return c;
  }
  static int32_t code_of(Client& c) {
    int32_t rc = 0;
    return CH_read_long(c.channel(), &rc) == 0 ? rc : QO_NET_FAILURE;
  }
  static int32_t column_request(Client& c, int32_t code, const QO_RASTERCOLUMN& column) {
    if (CH_write_command(c.channel(), code) != 0 || CH_write_rastercolumn(c.channel(), &column) != 0)
      return QO_NET_FAILURE;
    return code_of(c);
  }
};

TEST_F(VYR_ON_BED(RasterKindsRoad), ColumnsOfEachKindAreMadeReadListedAlteredAndDropped) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  struct Kind {
    const char* what;
    const char* table;
    int32_t kind;
    std::vector<std::string> made;     // the side tables the kind keeps
    std::vector<std::string> not_made; // those of the other kinds
  } kinds[] = {
      {"block tables", "sheets", 1, {"vyr_ras_", "vyr_bnd_", "vyr_aux_", "vyr_blk_"}, {"vyr_rdt_"}},
      {"GeoRaster", "photos", 2, {"vyr_rdt_"}, {"vyr_ras_", "vyr_bnd_", "vyr_aux_", "vyr_blk_"}},
      {"ST_Raster", "scans", 3, {"vyr_aux_", "vyr_blk_"}, {"vyr_ras_", "vyr_bnd_", "vyr_rdt_"}},
  };
  auto listed_of = [](const std::string& n, const std::vector<std::string>& stems) {
    int found = 0;
    for (const std::string& t : stems) found += tables_listed("editor1", {t + n}) == "1";
    return found;
  };
  std::vector<int32_t> ids;
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.what);
    const std::u16string table(k.table, k.table + std::strlen(k.table));
    EXPECT_EQ("", as_editor1("CREATE TABLE editor1." + std::string(k.table) +
                             " (objectid integer NOT NULL, name varchar(20))"));
    register_plain(c, table);
    ASSERT_EQ(0, column_request(c, SVR_REQ_RASTERCOLUMN_CREATE, column_record(table, k.kind)));
    const int32_t id = std::atoi(
        q("SELECT rastercolumn_id FROM vyr.vyr_raster_columns WHERE table_name = '" + std::string(k.table) + "'").c_str());
    ASSERT_GT(id, 0);
    ids.push_back(id);
    const std::string n = std::to_string(id);
    EXPECT_EQ(int(k.made.size()), listed_of(n, k.made));
    EXPECT_EQ(0, listed_of(n, k.not_made));

    // By name and by id: the kind the column was made with.
    ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_RASTERCOLUMN_GET_BY_NAME));
    ASSERT_EQ(0, CH_write_nstring(c.channel(), table.c_str()));
    ASSERT_EQ(0, CH_write_nstring(c.channel(), u"img"));
    ASSERT_EQ(0, code_of(c));
    QO_RASTERCOLUMN by_name{};
    ASSERT_EQ(0, CH_read_rastercolumn(c.channel(), &by_name));
    CH_rastercolumn_free_coordref(&by_name);
    EXPECT_EQ(id, by_name.rastercolumn_id);
    EXPECT_EQ(k.kind, (by_name.rastercolumn_mask >> 16) & 3);
    ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_RASTERCOLUMN_GET_BY_ID));
    ASSERT_EQ(0, CH_write_long(c.channel(), id));
    ASSERT_EQ(0, code_of(c));
    QO_RASTERCOLUMN by_id{};
    ASSERT_EQ(0, CH_read_rastercolumn(c.channel(), &by_id));
    CH_rastercolumn_free_coordref(&by_id);
    EXPECT_EQ(std::u16string(u"aerial photographs"), std::u16string(by_id.description));
    EXPECT_EQ(k.kind, (by_id.rastercolumn_mask >> 16) & 3);
  }

  // The list holds every column.
  ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_RASTERCOLUMN_GET_LIST));
  ASSERT_EQ(0, code_of(c));
  int32_t count = 0;
  ASSERT_EQ(0, CH_read_long(c.channel(), &count));
  ASSERT_EQ(3, count);
  std::vector<int32_t> listed;
  for (int32_t i = 0; i < count; ++i) {
    QO_RASTERCOLUMN l{};
    ASSERT_EQ(0, CH_read_rastercolumn(c.channel(), &l));
    CH_rastercolumn_free_coordref(&l);
    listed.push_back(l.rastercolumn_id);
    for (size_t k = 0; k < ids.size(); ++k)
      if (ids[k] == l.rastercolumn_id) EXPECT_EQ(kinds[k].kind, (l.rastercolumn_mask >> 16) & 3);
  }
  EXPECT_EQ(ids, listed);

  for (size_t i = 0; i < ids.size(); ++i) {
    const Kind& k = kinds[i];
    SCOPED_TRACE(k.what);
    const std::u16string table(k.table, k.table + std::strlen(k.table));
    // An alter gives the column a new description and minimum id; its kind stays.
    QO_RASTERCOLUMN changed = column_record(table, k.kind);
    const std::u16string d(u"scanned sheets");
    std::memset(changed.description, 0, sizeof changed.description);
    d.copy(changed.description, d.size());
    changed.minimum_id = 100;
    ASSERT_EQ(0, column_request(c, SVR_REQ_RASTERCOLUMN_ALTER, changed));
    ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_RASTERCOLUMN_GET_BY_ID));
    ASSERT_EQ(0, CH_write_long(c.channel(), ids[i]));
    ASSERT_EQ(0, code_of(c));
    QO_RASTERCOLUMN after{};
    ASSERT_EQ(0, CH_read_rastercolumn(c.channel(), &after));
    CH_rastercolumn_free_coordref(&after);
    EXPECT_EQ(d, std::u16string(after.description));
    EXPECT_EQ(100, after.minimum_id);
    EXPECT_EQ(k.kind, (after.rastercolumn_mask >> 16) & 3);

    // The drop takes the column's side tables and its catalogue row.
    ASSERT_EQ(0, CH_write_command(c.channel(), SVR_REQ_RASTERCOLUMN_DELETE));
    ASSERT_EQ(0, CH_write_nstring(c.channel(), table.c_str()));
    ASSERT_EQ(0, CH_write_nstring(c.channel(), u"img"));
    ASSERT_EQ(0, CH_write_long(c.channel(), 1));
    ASSERT_EQ(0, code_of(c));
    EXPECT_EQ(0, listed_of(std::to_string(ids[i]), k.made));
    EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_raster_columns WHERE rastercolumn_id = " + std::to_string(ids[i])));
  }
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}


// A GeoRaster column's rows through an insert stream: each raster's value names its raster,
// the column's raster data table and a metadata document of its bands; its level-0 blocks
// are stored under the raster id and band number (from 0), unprefixed, and decode to the
// pixels sent. A row without a raster keeps NULL. A query stream hands out the rows'
// raster ids and their tiles. A band-definitions update of a row reads its bands from
// the value's metadata.
TEST_F(VYR_ON_BED(RasterKindsRoad), GeoRasterRowsKeepTheirValueAndTheirBlocks) {
  namespace vc = vyr::client;
  constexpr int32_t kSide = 16, kBlock = 8, kBands = 2;
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  EXPECT_EQ("", as_editor1("CREATE TABLE editor1.photos (objectid integer NOT NULL, name varchar(20))"));
  register_plain(c, u"photos");
  ASSERT_EQ(0, column_request(c, SVR_REQ_RASTERCOLUMN_CREATE, column_record(u"photos", 2)));
  const int32_t column_id =
      std::atoi(q("SELECT rastercolumn_id FROM vyr.vyr_raster_columns WHERE table_name = 'photos'").c_str());
  ASSERT_GT(column_id, 0);
  const std::string n = std::to_string(column_id);
  auto pixel = [](int32_t raster, int32_t band, int32_t x, int32_t y) {
    return static_cast<unsigned char>(10 * raster + 60 * band + 3 * x + 5 * y);
  };

  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"photos", {u"objectid", u"img"}, &cols));
  ASSERT_EQ(DB_CT_RASTER, cols.defs[1].type);
  std::vector<std::vector<QO_RASTERBAND>> rasters;
  for (int32_t row = 1; row <= 2; ++row) {
    SCOPED_TRACE(row);
    ASSERT_EQ(0, vc::stream_insert_row_send(c, stream, cols.defs, {vc::EditValue::of(row), vc::EditValue::of(0)}));
    QO_RASTERATTRIBUTE a{};
    std::memcpy(a.tag, "RaA", 4);
    a.width = a.height = kSide;
    a.block_width = a.block_height = kBlock;
    a.band_count = kBands;
    a.pixel_type = 64;  // 8-bit cells
    a.compression = QO_RASTER_COMPRESSION_DEFLATE;
    a.interpolation = 1;
    a.xmax = a.ymax = kSide;
    ASSERT_EQ(0, CH_write_long(c.channel(), column_id));
    ASSERT_EQ(0, CH_write_raster_attribute(c.channel(), &a));
    int32_t count = 0;
    ASSERT_EQ(0, CH_read_long(c.channel(), &count));
    ASSERT_EQ(kBands, count);
    std::vector<QO_RASTERBAND> bands(static_cast<size_t>(kBands));
    for (QO_RASTERBAND& b : bands) ASSERT_EQ(0, CH_read_raster_band(c.channel(), &b));
    // Every level-0 tile in one last buffer.
    VYR_CHANNEL* ch = c.channel();
    ASSERT_EQ(0, CH_write_long(ch, 0));
    ASSERT_EQ(0, CH_write_long(ch, 1));
    ASSERT_EQ(0, CH_write_long(ch, kBands * (kSide / kBlock) * (kSide / kBlock)));
    for (int32_t b = 0; b < kBands; ++b)
      for (int32_t r = 0; r < kSide / kBlock; ++r)
        for (int32_t col = 0; col < kSide / kBlock; ++col) {
          std::vector<unsigned char> px;
          for (int32_t y = 0; y < kBlock; ++y)
            for (int32_t x = 0; x < kBlock; ++x) px.push_back(pixel(row, b, col * kBlock + x, r * kBlock + y));
          std::vector<unsigned char> coded;
          ASSERT_EQ(0, RasterCodec::encode(QO_RASTER_COMPRESSION_DEFLATE, RasterTileShape::ofBand(bands[size_t(b)]),
                                           px.data(), 0, &coded));
          ASSERT_EQ(0, CH_write_long(ch, bands[size_t(b)].rasterband_id));
          for (int32_t v : {0, r, col}) ASSERT_EQ(0, CH_write_long(ch, v));
          ASSERT_EQ(0, MUB_write_direct_blob(ch, coded.data(), int32_t(coded.size())));
        }
    ASSERT_EQ(0, CH_flush(ch));
    int32_t answer = -1;
    ASSERT_EQ(0, CH_read_long(ch, &answer));
    ASSERT_EQ(0, answer) << "the row's code";
    rasters.push_back(bands);
  }
  ASSERT_EQ(0, vc::stream_insert_row(c, stream, cols.defs, {vc::EditValue::of(3), vc::EditValue::null_value()}));
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  ASSERT_NE(rasters[0][0].raster_id, rasters[1][0].raster_id);

  for (int32_t row = 1; row <= 2; ++row) {
    SCOPED_TRACE(row);
    const std::vector<QO_RASTERBAND>& bands = rasters[size_t(row - 1)];
    const int32_t raster_id = bands[0].raster_id;
    for (const QO_RASTERBAND& b : bands) EXPECT_EQ(raster_id, b.raster_id);
    const std::string value = as_editor1("SELECT img FROM editor1.photos WHERE objectid = " + std::to_string(row));
    const std::string head =
        "MDSYS.SDO_GEORASTER(21001, MDSYS.SDO_GEOMETRY(2003, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 3), "
        "MDSYS.SDO_ORDINATE_ARRAY(0, 0, 16, 16)), 'VYR_RDT_" + n + "', " + std::to_string(raster_id) + ", SYS.XMLTYPE(";
    EXPECT_EQ(head, value.substr(0, head.size()));
    for (const char* part : {"<cellDepth>8BIT_U</cellDepth>", "<dimensionSize type=\"ROW\"><size>16</size>",
                             "<dimensionSize type=\"BAND\"><size>2</size>", "<rowBlockSize>8</rowBlockSize>"})
      EXPECT_NE(std::string::npos, value.find(part)) << part;
    for (int32_t b = 0; b < kBands; ++b)
      for (int32_t r = 0; r < kSide / kBlock; ++r)
        for (int32_t col = 0; col < kSide / kBlock; ++col) {
          const std::string hex =
              as_editor1("SELECT hex(rasterBlock) FROM editor1.vyr_rdt_" + n + " WHERE rasterId = " +
                         std::to_string(raster_id) + " AND pyramidLevel = 0 AND bandBlockNumber = " +
                         std::to_string(b) + " AND rowBlockNumber = " + std::to_string(r) +
                         " AND columnBlockNumber = " + std::to_string(col));
          std::vector<unsigned char> stored;
          for (size_t i = 0; i + 1 < hex.size(); i += 2)
            stored.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
          ASSERT_FALSE(stored.empty()) << "band " << b << " tile " << r << "," << col;
          std::vector<unsigned char> px;
          ASSERT_EQ(0, RasterCodec::decode(QO_RASTER_COMPRESSION_DEFLATE, RasterTileShape::ofBand(bands[size_t(b)]),
                                           stored.data(), stored.size(), &px));
          ASSERT_EQ(size_t(kBlock * kBlock), px.size());
          for (int32_t y = 0; y < kBlock; ++y)
            for (int32_t x = 0; x < kBlock; ++x)
              ASSERT_EQ(pixel(row, b, col * kBlock + x, r * kBlock + y), px[size_t(y * kBlock + x)])
                  << "band " << b << " tile " << r << "," << col;
        }
  }
  EXPECT_EQ("", as_editor1("SELECT img FROM editor1.photos WHERE objectid = 3")) << "no raster, no value";

  // A query of the column hands out each row's raster id (NULL for the row without one);
  // the tiles of a fetched raster (every band, or the one band a constraint names) come
  // back from its data table and decode to the pixels sent.
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t query = created[0];
  const VYRWCHAR* tables[] = {u"photos"};
  const VYRWCHAR* columns[] = {u"objectid", u"img"};
  DB_QUERYINFO qi{};
  qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = columns;
  vc::ColumnInfo info;
  ASSERT_EQ(0, vc::stream_query(c, SVR_REQ_STREAM_QUERY, query, qi, &info)) << stream_error(c, query);
  ASSERT_EQ(size_t(2), info.defs.size());
  ASSERT_EQ(DB_CT_RASTER, info.defs[1].type);
  ASSERT_EQ(0, vc::stream_execute(c, query)) << stream_error(c, query);
  std::map<int32_t, std::string> fetched;
  BufferedRows fetch(c, info.defs);
  for (int guard = 0; guard < 100; ++guard) {
    vc::FetchedBuffer f;
    ASSERT_EQ(0, fetch.fetch(c, query, &f));
    ASSERT_FALSE(f.error) << stream_error(c, query);
    while (fetch.next_row())
      fetched[*static_cast<int32_t*>(fetch.values[0])] =
          fetch.ind[1] == DB_IND_NULL ? "null" : std::to_string(*static_cast<int32_t*>(fetch.values[1]));
    if (f.last) break;
  }
  const std::map<int32_t, std::string> want = {{1, std::to_string(rasters[0][0].raster_id)},
                                               {2, std::to_string(rasters[1][0].raster_id)},
                                               {3, "null"}};
  ASSERT_EQ(want, fetched);
  // Each case's tiles as (band from 0, row, column), in the order they come.
  using Places = std::vector<std::array<int32_t, 3>>;
  const Places by_band = {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1}, {1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {1, 1, 1}};
  int32_t second_band[] = {2}, both_bands[] = {2, 1};
  struct TileQuery {
    const char* what;
    int32_t row;  // whose raster; 0 for a raster no row holds
    int32_t band_count;
    int32_t* bands;
    std::vector<int32_t> window;  // minimum column, minimum row, maximum column, maximum row; none if empty
    int32_t order;
    Places places;
  } tile_queries[] = {
      {"every band, by band", 1, 0, nullptr, {}, 0, by_band},
      {"the second band", 1, 1, second_band, {}, 0, {{1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {1, 1, 1}}},
      {"both bands named, by row", 2, 2, both_bands, {}, 1,
       {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 0}, {1, 1, 0}, {0, 1, 1}, {1, 1, 1}}},
      {"the right column of the second band", 2, 1, second_band, {1, 0, 1, 1}, 0, {{1, 0, 1}, {1, 1, 1}}},
      {"the first raster again", 1, 0, nullptr, {}, 0, by_band},
      {"a raster no row holds", 0, 0, nullptr, {}, 0, {}},
  };
  for (const TileQuery& tq : tile_queries) {
    SCOPED_TRACE(tq.what);
    const std::vector<QO_RASTERBAND>& bands = rasters[size_t(tq.row ? tq.row - 1 : 0)];
    const int32_t raster_id = tq.row ? bands[0].raster_id : rasters[1][0].raster_id + 100;
    QO_RASTERCONSTRAINT k{};
    std::memcpy(k.tag, "RaC", 4);
    k.band_count = tq.band_count;
    k.bands = tq.bands;
    k.has_window = !tq.window.empty();
    for (size_t i = 0; i < tq.window.size(); ++i) k.window[i] = tq.window[i];
    k.order = tq.order;
    std::vector<RasterTile> got;
    ASSERT_EQ(0, query_tiles(c, query, raster_id, k, &got)) << stream_error(c, query);
    ASSERT_EQ(tq.places.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
      const RasterTile& t = got[i];
      const auto [b, r, col] = tq.places[i];
      EXPECT_EQ(bands[size_t(b)].rasterband_id, t.band) << i;
      EXPECT_EQ(0, t.level) << i;
      EXPECT_EQ(r, t.row) << i;
      EXPECT_EQ(col, t.col) << i;
      std::vector<unsigned char> px;
      ASSERT_EQ(0, RasterCodec::decode(QO_RASTER_COMPRESSION_DEFLATE, RasterTileShape::ofBand(bands[size_t(b)]),
                                       reinterpret_cast<const unsigned char*>(t.bytes.data()), t.bytes.size(), &px))
          << i;
      ASSERT_EQ(size_t(kBlock * kBlock), px.size()) << i;
      for (int32_t y = 0; y < kBlock; ++y)
        for (int32_t x = 0; x < kBlock; ++x)
          ASSERT_EQ(pixel(tq.row, b, col * kBlock + x, r * kBlock + y), px[size_t(y * kBlock + x)]) << "tile " << i;
    }
  }
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {query, 0}));

  // Band definitions by row id: the row's bands come from its value's metadata (ids 1 and
  // 2), so records of those bands are taken and the value keeps its raster and blocks;
  // a record of another band, or too few, is refused before anything is written.
  ASSERT_EQ(0, c.stream_create(created));
  ASSERT_EQ(0, vc::stream_set_row_by_id(c, created[0], u"photos", {u"img"}, &cols)) << stream_error(c, created[0]);
  auto update = [&](const std::vector<QO_RASTERBAND>& records) -> int32_t {
    QO_RASTERATTRIBUTE a{};
    std::memcpy(a.tag, "RaA", 4);
    a.band_count = int32_t(records.size());
    a.band_definitions = 1;
    if (vc::stream_update_row_send(c, created[0], cols.defs, {vc::EditValue::of(0), vc::EditValue::of(1)}) != 0 ||
        CH_write_long(c.channel(), column_id) != 0 || CH_write_raster_attribute(c.channel(), &a) != 0)
      return QO_NET_FAILURE;
    for (const QO_RASTERBAND& b : records)
      if (CH_write_raster_band(c.channel(), &b) != 0) return QO_NET_FAILURE;
    int32_t rc = QO_NET_FAILURE;
    return CH_read_long(c.channel(), &rc) == 0 ? rc : QO_NET_FAILURE;
  };
  const std::string value_was = as_editor1("SELECT img FROM editor1.photos WHERE objectid = 1");
  const std::string blocks_were = as_editor1("SELECT count(*) FROM editor1.vyr_rdt_" + n);
  std::vector<QO_RASTERBAND> named = rasters[0], foreign = rasters[0];
  const char16_t* names[] = {u"infrared", u"visible"};
  for (size_t b = 0; b < named.size(); ++b) std::u16string(names[b]).copy(named[b].name, 8);
  foreign[1].rasterband_id = 7;
  struct Update {
    const char* what;
    std::vector<QO_RASTERBAND> records;
    int32_t rc;
  } updates[] = {
      {"a band of another raster", foreign, QO_RASTERBAND_NOT_OF_RASTER},
      {"fewer records than bands", {named[0]}, QO_INVALID_PARAM_VALUE},
      {"the row's own bands", named, 0},
  };
  for (const Update& u : updates) {
    SCOPED_TRACE(u.what);
    EXPECT_EQ(u.rc, update(u.records)) << stream_error(c, created[0]);
    const std::string value = as_editor1("SELECT img FROM editor1.photos WHERE objectid = 1");
    EXPECT_EQ(value_was.substr(0, value_was.find("SYS.XMLTYPE(")), value.substr(0, value.find("SYS.XMLTYPE(")))
        << "the same raster in the same data table";
    EXPECT_NE(std::string::npos, value.find("<dimensionSize type=\"BAND\"><size>2</size>"));
    EXPECT_EQ(blocks_were, as_editor1("SELECT count(*) FROM editor1.vyr_rdt_" + n));
  }
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}


// A block-table column of multi-band rasters moved to ST_Raster storage by the storage
// request (keyword ST_RASTERS): each row's value then carries its raster's bands, the
// band and raster tables are gone, and a query of the column hands out the same raster
// ids and every tile byte for byte as it was sent. A copy the DBMS refuses takes the
// move back: the column stays in block tables and reads as before, and the next request
// completes the move. A request on a column already moved answers 0 and sends no DDL.
TEST_F(VYR_ON_BED(RasterKindsRoad), ABlockTableColumnMovedToStRasterKeepsEveryTile) {
  namespace vc = vyr::client;
  constexpr int32_t kSide = 16, kBlock = 8, kBands = 3;
  vyr::ora::testing::OraRasterModel* model = vyr::ora::testing::case_raster_model().get();
  ASSERT_NE(nullptr, model);
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  EXPECT_EQ("", as_editor1("CREATE TABLE editor1.sheets (objectid integer NOT NULL, name varchar(20))"));
  register_plain(c, u"sheets");
  ASSERT_EQ(0, column_request(c, SVR_REQ_RASTERCOLUMN_CREATE, column_record(u"sheets", 1)));
  const int32_t column_id =
      std::atoi(q("SELECT rastercolumn_id FROM vyr.vyr_raster_columns WHERE table_name = 'sheets'").c_str());
  ASSERT_GT(column_id, 0);
  const std::string n = std::to_string(column_id);
  auto pixel = [](int32_t row, int32_t band, int32_t x, int32_t y) {
    return static_cast<unsigned char>(30 * row + 70 * band + 5 * x + 3 * y);
  };

  // Rows 1 and 2 with a raster of three bands, row 3 without one; each tile's bytes as
  // sent, by (band id, row, column).
  std::map<std::array<int32_t, 3>, std::string> sent;
  std::vector<std::vector<QO_RASTERBAND>> rasters;
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, created[0], u"sheets", {u"objectid", u"img"}, &cols));
  for (int32_t row = 1; row <= 2; ++row) {
    SCOPED_TRACE(row);
    ASSERT_EQ(0, vc::stream_insert_row_send(c, created[0], cols.defs, {vc::EditValue::of(row), vc::EditValue::of(0)}));
    QO_RASTERATTRIBUTE a{};
    std::memcpy(a.tag, "RaA", 4);
    a.width = a.height = kSide;
    a.block_width = a.block_height = kBlock;
    a.band_count = kBands;
    a.pixel_type = 64;  // 8-bit cells
    a.compression = QO_RASTER_COMPRESSION_DEFLATE;
    a.interpolation = 1;
    a.xmax = a.ymax = kSide;
    ASSERT_EQ(0, CH_write_long(c.channel(), column_id));
    ASSERT_EQ(0, CH_write_raster_attribute(c.channel(), &a));
    int32_t count = 0;
    ASSERT_EQ(0, CH_read_long(c.channel(), &count));
    ASSERT_EQ(kBands, count);
    std::vector<QO_RASTERBAND> bands(static_cast<size_t>(kBands));
    for (QO_RASTERBAND& b : bands) ASSERT_EQ(0, CH_read_raster_band(c.channel(), &b));
    VYR_CHANNEL* ch = c.channel();
    ASSERT_EQ(0, CH_write_long(ch, 0));
    ASSERT_EQ(0, CH_write_long(ch, 1));
    ASSERT_EQ(0, CH_write_long(ch, kBands * (kSide / kBlock) * (kSide / kBlock)));
    for (int32_t b = 0; b < kBands; ++b)
      for (int32_t r = 0; r < kSide / kBlock; ++r)
        for (int32_t col = 0; col < kSide / kBlock; ++col) {
          std::vector<unsigned char> px;
          for (int32_t y = 0; y < kBlock; ++y)
            for (int32_t x = 0; x < kBlock; ++x) px.push_back(pixel(row, b, col * kBlock + x, r * kBlock + y));
          std::vector<unsigned char> coded;
          ASSERT_EQ(0, RasterCodec::encode(QO_RASTER_COMPRESSION_DEFLATE, RasterTileShape::ofBand(bands[size_t(b)]),
                                           px.data(), 0, &coded));
          sent[{bands[size_t(b)].rasterband_id, r, col}].assign(coded.begin(), coded.end());
          ASSERT_EQ(0, CH_write_long(ch, bands[size_t(b)].rasterband_id));
          for (int32_t v : {0, r, col}) ASSERT_EQ(0, CH_write_long(ch, v));
          ASSERT_EQ(0, MUB_write_direct_blob(ch, coded.data(), int32_t(coded.size())));
        }
    ASSERT_EQ(0, CH_flush(ch));
    int32_t answer = -1;
    ASSERT_EQ(0, CH_read_long(ch, &answer));
    ASSERT_EQ(0, answer) << "the row's code";
    rasters.push_back(bands);
  }
  ASSERT_EQ(0, vc::stream_insert_row(c, created[0], cols.defs, {vc::EditValue::of(3), vc::EditValue::null_value()}));
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));

  // The column's kind as its record says, and every row's raster and tiles through a
  // query stream: the ids the rows hold, each tile of every band as it was sent.
  auto kind_of_column = [&]() -> int32_t {
    if (CH_write_command(c.channel(), SVR_REQ_RASTERCOLUMN_GET_BY_ID) || CH_write_long(c.channel(), column_id))
      return QO_NET_FAILURE;
    if (int32_t rc = code_of(c)) return rc;
    QO_RASTERCOLUMN got{};
    if (CH_read_rastercolumn(c.channel(), &got)) return QO_NET_FAILURE;
    CH_rastercolumn_free_coordref(&got);
    return (got.rastercolumn_mask >> 16) & 3;
  };
  // Moved, the column describes as a raster by its type; in block tables the query hands
  // out the raster ids alike.
  auto read_back = [&](bool moved) {
    ASSERT_EQ(0, c.stream_create(created));
    const VYRWCHAR* tables[] = {u"sheets"};
    const VYRWCHAR* columns[] = {u"objectid", u"img"};
    DB_QUERYINFO qi{};
    qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = columns;
    vc::ColumnInfo info;
    ASSERT_EQ(0, vc::stream_query(c, SVR_REQ_STREAM_QUERY, created[0], qi, &info)) << stream_error(c, created[0]);
    ASSERT_EQ(size_t(2), info.defs.size());
    if (moved) ASSERT_EQ(DB_CT_RASTER, info.defs[1].type);
    ASSERT_EQ(0, vc::stream_execute(c, created[0])) << stream_error(c, created[0]);
    std::map<int32_t, std::string> fetched;
    BufferedRows fetch(c, info.defs);
    for (int guard = 0; guard < 100; ++guard) {
      vc::FetchedBuffer f;
      ASSERT_EQ(0, fetch.fetch(c, created[0], &f));
      ASSERT_FALSE(f.error) << stream_error(c, created[0]);
      while (fetch.next_row())
        fetched[*static_cast<int32_t*>(fetch.values[0])] =
            fetch.ind[1] == DB_IND_NULL ? "null" : std::to_string(*static_cast<int32_t*>(fetch.values[1]));
      if (f.last) break;
    }
    const std::map<int32_t, std::string> want = {{1, std::to_string(rasters[0][0].raster_id)},
                                                 {2, std::to_string(rasters[1][0].raster_id)},
                                                 {3, "null"}};
    ASSERT_EQ(want, fetched);
    for (int32_t row = 1; row <= 2; ++row) {
      SCOPED_TRACE(row);
      const std::vector<QO_RASTERBAND>& bands = rasters[size_t(row - 1)];
      QO_RASTERCONSTRAINT k{};
      std::memcpy(k.tag, "RaC", 4);
      std::vector<RasterTile> got;
      ASSERT_EQ(0, query_tiles(c, created[0], bands[0].raster_id, k, &got)) << stream_error(c, created[0]);
      ASSERT_EQ(size_t(kBands * (kSide / kBlock) * (kSide / kBlock)), got.size());
      std::set<std::array<int32_t, 3>> seen;
      for (const RasterTile& t : got) {
        EXPECT_EQ(0, t.level);
        const std::array<int32_t, 3> at = {t.band, t.row, t.col};
        ASSERT_TRUE(sent.count(at)) << "band " << t.band << " tile " << t.row << "," << t.col;
        EXPECT_EQ(sent[at], t.bytes) << "band " << t.band << " tile " << t.row << "," << t.col;
        seen.insert(at);
        size_t b = 0;
        while (b < bands.size() && bands[b].rasterband_id != t.band) ++b;
        ASSERT_LT(b, bands.size()) << "a band of the row's raster";
        std::vector<unsigned char> px;
        ASSERT_EQ(0, RasterCodec::decode(QO_RASTER_COMPRESSION_DEFLATE, RasterTileShape::ofBand(bands[b]),
                                         reinterpret_cast<const unsigned char*>(t.bytes.data()), t.bytes.size(), &px));
        ASSERT_EQ(size_t(kBlock * kBlock), px.size());
        for (int32_t y = 0; y < kBlock; ++y)
          for (int32_t x = 0; x < kBlock; ++x)
            ASSERT_EQ(pixel(row, int32_t(b), t.col * kBlock + x, t.row * kBlock + y), px[size_t(y * kBlock + x)]);
      }
      EXPECT_EQ(got.size(), seen.size()) << "each tile once";
    }
    ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {created[0], 1}));
  };
  auto migrate = [&]() -> int32_t {
    if (CH_write_command(c.channel(), SVR_REQ_RASTERCOLUMN_MIGRATE_STORAGE)) return QO_NET_FAILURE;
    for (const char16_t* v : {u"sheets", u"img", u"ST_RASTERS"})
      if (CH_write_nstring(c.channel(), v)) return QO_NET_FAILURE;
    return code_of(c);
  };
  auto side_tables = [&](const std::vector<std::string>& stems) {
    std::string listed;
    for (const std::string& t : stems) listed += tables_listed("editor1", {t + n});
    return listed;
  };
  ASSERT_NO_FATAL_FAILURE(read_back(false));

  {
    SCOPED_TRACE("a copy the DBMS refuses");
    model->copy_refusal = "ORA-01652: unable to extend temp segment by 128 in tablespace TEMP";
    EXPECT_EQ(QO_DB_IO_ERROR, migrate());
    EXPECT_TRUE(model->copy_refusal.empty()) << "the copy was sent";
    EXPECT_EQ(1, kind_of_column());
    EXPECT_EQ("1111", side_tables({"vyr_ras_", "vyr_bnd_", "vyr_aux_", "vyr_blk_"}));
    EXPECT_EQ(0u, as_editor1("SELECT vyr_conversion FROM editor1.sheets").rfind("ERROR", 0))
        << "the conversion column went with the move";
    ASSERT_NO_FATAL_FAILURE(read_back(false));
  }
  {
    SCOPED_TRACE("the next request");
    const size_t ddl_before = model->ddl_sent;
    ASSERT_EQ(0, migrate());
    EXPECT_LT(ddl_before, model->ddl_sent);
    EXPECT_EQ(3, kind_of_column());
    EXPECT_EQ("0011", side_tables({"vyr_ras_", "vyr_bnd_", "vyr_aux_", "vyr_blk_"}));
    for (int32_t row = 1; row <= 2; ++row) {
      const std::string head = "VYR.ST_RASTER(" + std::to_string(rasters[size_t(row - 1)][0].raster_id) + ", ";
      const std::string value = as_editor1("SELECT img FROM editor1.sheets WHERE objectid = " + std::to_string(row));
      EXPECT_EQ(head, value.substr(0, head.size())) << "the row's value names its raster";
    }
    EXPECT_EQ("", as_editor1("SELECT img FROM editor1.sheets WHERE objectid = 3")) << "no raster, no value";
    ASSERT_NO_FATAL_FAILURE(read_back(true));
  }
  {
    SCOPED_TRACE("a column already moved");
    const size_t ddl_before = model->ddl_sent;
    const std::string value_was = as_editor1("SELECT img FROM editor1.sheets WHERE objectid = 1");
    EXPECT_EQ(0, migrate());
    EXPECT_EQ(ddl_before, model->ddl_sent) << "no DDL";
    EXPECT_EQ(3, kind_of_column());
    EXPECT_EQ(value_was, as_editor1("SELECT img FROM editor1.sheets WHERE objectid = 1"));
    ASSERT_NO_FATAL_FAILURE(read_back(true));
  }
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

}  // namespace
