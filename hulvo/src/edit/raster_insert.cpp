// The raster insert of a stream row. Tiles of one buffer are written by a writer thread
// while the request thread receives the next buffer (tile_hand_over.h); the pyramid
// is built afterwards on the request thread (the sequential builder), reading the new
// tiles back through a stream of its own and writing through the row's stream. Nothing
// commits here: the row's insert commits or rolls back the raster with it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include <vyr/chan/channel.h>
#include <vyr/chan/query_codecs.h>
#include <vyr/chan/raster_codecs.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>
#include <vyr/shape/coordref.h>

#include "edit/raster_insert.h"
#include "edit/svr_edit.h"
#include "raster/raster_pyramid.h"
#include "edit/svr_raster_operation.h"
#include "raster/tile_decoder_pool.h"
#include "raster/tile_encoder_pool.h"
#include "raster/tile_hand_over.h"
#include "registry/svr_registry.h"

namespace {

constexpr int32_t kCoordrefText = 1024;
constexpr int32_t kQualityObjectKind = 6;

// What one raster of a client may ask the server to make. Bands cost rows, ids and work
// each; a block is the unit the server holds in memory whole (decoded, and four to a
// pyramid level), so its pixels stay within what a session may allocate at once.
constexpr int32_t kMaxBands = 256;
constexpr size_t kMaxBlockBytes = size_t(16) << 20;
// Bytes of a tile read from the channel at a time: a tile's buffer grows as they come.
constexpr int32_t kTileReadPiece = 64 << 10;
// What one buffer of tiles may hold, or one tile at the band's limit when that is more:
// its tiles are kept until the buffer ends, so a client's word alone must not make the
// server hold many tiles at the limit at once.
constexpr int64_t kMaxBufferBytes = int64_t(32) << 20;

// The cell type codes a band may have (band_types bits 16-31): 1, 4, 8 and 16 bits
// unsigned and signed, 24-bit colour, 32-bit unsigned, signed and floating, 64-bit real.
bool known_pixel_type(int32_t t) {
  for (int32_t k : {8, 32, 64, 65, 128, 129, 192, 256, 257, 258, 512})
    if (t == k) return true;
  return false;
}

bool near_equal(double a, double b, double magnitude) {
  double scale = std::abs(magnitude) > 1 ? std::abs(magnitude) : 1;
  return std::abs(a - b) <= 1e-9 * scale;
}

}  // namespace

int32_t raster_auto_levels(int32_t width, int32_t height, int32_t block_width, int32_t block_height) {
  int32_t levels = 0;
  while (width > block_width || height > block_height) {
    width = (width + 1) / 2, height = (height + 1) / 2;
    ++levels;
  }
  return levels > QO_RASTERBAND_MAX_LEVEL_MASK ? QO_RASTERBAND_MAX_LEVEL_MASK : levels;
}

int32_t raster_pyramid_probe_tiles(SVR_HANDLE* h, int32_t rastercolumn_id, int32_t rasterband_id,
                                   const IntEnvelope& window, int32_t level, int32_t tile_size) {
  const std::string name = std::to_string(h->connection_id) + "_probe";
  DB_STREAM_CALLER caller{h->user_name, name.c_str()};
  DB_STREAM* probe = nullptr;
  int32_t rc = DB_stream_init(&probe, h->instance, &caller, &h->options);
  if (rc == 0) rc = DB_stream_set_rastercolumn_id(probe, rastercolumn_id);
  const QO_TILE_WINDOW w{window.xmin, window.ymin, window.xmax, window.ymax};
  if (rc == 0) rc = DB_stream_query_pixel_data(probe, nullptr, rasterband_id, level, &w, 0, 0, tile_size, nullptr, 1);
  QO_PIXELBLOCK_DATA block;
  // One tile answers the question; the rest of the result goes with the stream.
  if (rc == 0) rc = DB_stream_next_pixel_data(probe, &block);
  if (probe) {
    DB_stream_close(probe, 1, 1);
    DB_stream_free(probe);
    std::free(probe);
  }
  return rc;
}

namespace {

// Pyramid tiles of the operation's bands: read back through a stream of the connection
// (the same session, so the tiles of this insert are seen), written through the row's.
// Between raster_codec_start_encoders and raster_codec_stop_encoders built tiles are encoded by three encoder threads
// and inserted by a writer thread; inside the user's transaction they are encoded and
// inserted at once on the calling thread. Every back-end call takes the stream lock: the
// streams share the connection.
class StreamTileStore final : public PyramidTileStore {
 public:
  StreamTileStore(SVR_STREAM* s, std::mutex* lock, int32_t quality, int32_t tile_limit)
      : s_(s), lock_(lock), quality_(quality), limit_(tile_limit) {}
  ~StreamTileStore() override {
    pool_.reset();
    decoders_.reset();
    if (!aux_) return;
    DB_stream_close(aux_, 1, 1);
    DB_stream_free(aux_);
    std::free(aux_);
  }
  int32_t open(int32_t rastercolumn_id) {
    SVR_HANDLE* h = s_->server;
    std::string name = std::to_string(h->connection_id) + "_pyramid";
    DB_STREAM_CALLER caller{h->user_name, name.c_str()};
    if (int32_t rc = DB_stream_init(&aux_, h->instance, &caller, &h->options)) return rc;
    column_ = rastercolumn_id;
    return DB_stream_set_rastercolumn_id(aux_, rastercolumn_id);
  }
  // Not while the encoders run: they read the band's shape and compression.
  void setBand(const QO_RASTERBAND& band) {
    band_ = band;
    shape_ = RasterTileShape::ofBand(band);
    kind_ = RasterCodec::compressionOf(band);
  }
  void raster_codec_start_encoders() {
    if (s_->server->user_trans_open) return;
    // The queue holds what one transfer buffer would, and one more tile.
    const size_t tiles = size_t(std::max<int64_t>(1, kTransferBytes / std::max<int64_t>(1, shape_.pixelBytes())));
    pool_ = std::make_unique<TileEncoderPool>(
        kEncoders, tiles + 1, tiles,
        [this](const PyramidTileJob& job, std::vector<unsigned char>* coded) {
          return RasterCodec::encode(kind_, shape_, job.pixels.data(), quality_, coded);
        },
        [this](std::vector<EncodedTile>& encoded) -> int32_t {
          for (EncodedTile& t : encoded) {
            std::lock_guard<std::mutex> g(*lock_);
            if (int32_t rc = DB_execute_insert_tile(s_->db_stream, band_.raster_id, t.band, t.level, t.row, t.column,
                                                    t.data.data(), int32_t(t.data.size() - 4)))
              return rc;
          }
          return 0;
        });
  }
  // The decoder pool of the sequential builders (started again by each build).
  void raster_codec_start_decoders() {
    decoders_.reset();
    decoders_ = std::make_unique<TileDecoderPool>(
        kDecoders, kDecoderQueueTiles, [this](const EncodedTile& tile, std::vector<unsigned char>* pixels) {
          return RasterCodec::decodeTile(kind_, shape_, tile.data.data(), tile.data.size(), pixels);
        });
  }
  int32_t raster_codec_stop_decoders() {
    if (!decoders_) return 0;
    const int32_t rc = decoders_->stop();
    decoders_.reset();
    return rc;
  }
  // Waits until every queued tile is written; the first failure of the threads or 0.
  int32_t raster_codec_stop_encoders() {
    if (!pool_) return 0;
    const int32_t rc = pool_->finish();
    pool_.reset();
    return rc;
  }
  int32_t readPyramidChildren(const IntEnvelope& w, int32_t level, RasterTileData children[4]) override {
    for (int32_t k = 0; k < 4; ++k) children[k].clear();
    std::lock_guard<std::mutex> g(*lock_);
    QO_TILE_WINDOW window{w.xmin, w.ymin, w.xmax, w.ymax};
    int32_t rc = DB_stream_query_pixel_data(aux_, nullptr, band_.rasterband_id, level, &window, 0, 0, limit_, nullptr, 0);
    QO_PIXELBLOCK_DATA block;
    while (rc == 0 && (rc = DB_stream_next_pixel_data(aux_, &block)) == 0) {
      const int32_t k = (block.row - w.ymin) * 2 + (block.column - w.xmin);
      if (k < 0 || k > 3) continue;
      // A tile with a mask keeps it: the step counts only its pixels with data.
      rc = RasterCodec::decodeTile(kind_, shape_, block.data, size_t(block.length), &children[k].pixels);
    }
    return rc == QO_NO_MORE_ROWS ? 0 : rc;
  }
  int32_t readTile(int32_t row, int32_t column, int32_t level, RasterTileData* tile) override {
    RasterTileData four[4];
    int32_t rc = readPyramidChildren({column & ~1, row & ~1, (column & ~1) + 1, (row & ~1) + 1}, level, four);
    *tile = four[(row & 1) * 2 + (column & 1)];
    return rc;
  }
  int32_t probeTiles(const IntEnvelope& w, int32_t level) override {
    std::lock_guard<std::mutex> g(*lock_);
    return raster_pyramid_probe_tiles(s_->server, column_, band_.rasterband_id, w, level, limit_);
  }
  int32_t writePyramidTile(const RasterTileData& tile, int32_t row, int32_t column, int32_t level) override {
    return pool_ ? raster_pyramid_write_tile_queued(tile, row, column, level)
                 : raster_pyramid_write_tile_direct(tile, row, column, level);
  }

 private:
  int32_t raster_pyramid_write_tile_queued(const RasterTileData& tile, int32_t row, int32_t column, int32_t level) {
    return pool_->put(PyramidTileJob{band_.rasterband_id, level, row, column, tile.pixels});
  }
  int32_t raster_pyramid_write_tile_direct(const RasterTileData& tile, int32_t row, int32_t column, int32_t level) {
    std::vector<unsigned char> coded;
    if (int32_t rc = RasterCodec::encode(kind_, shape_, tile.pixels.data(), quality_, &coded)) return rc;
    std::vector<unsigned char> slot(coded.size() + 4);
    std::memcpy(slot.data() + 4, coded.data(), coded.size());
    std::lock_guard<std::mutex> g(*lock_);
    return DB_execute_insert_tile(s_->db_stream, band_.raster_id, band_.rasterband_id, level, row, column,
                                  slot.data(), int32_t(coded.size()));
  }

  SVR_STREAM* s_;
  std::mutex* lock_;
  int32_t quality_;
  int32_t limit_;
  DB_STREAM* aux_ = nullptr;
  int32_t column_ = 0;
  static constexpr int32_t kEncoders = 3;
  static constexpr int32_t kDecoders = 4;
  static constexpr size_t kDecoderQueueTiles = 4;
  static constexpr int64_t kTransferBytes = 256 * 1024;
  QO_RASTERBAND band_{};
  RasterTileShape shape_;
  int32_t kind_ = 0;
  std::unique_ptr<TileEncoderPool> pool_;
  std::unique_ptr<TileDecoderPool> decoders_;
};

}  // namespace

svrRasterOperation::svrRasterOperation(SVR_STREAM* s) : chObject(s->server->channel), stream(s), server(s->server) {}

svrRasterOperation::~svrRasterOperation() {
  CH_raster_attribute_free_objects(&attribute);
  if (columnRef) delete[] columnRef->description;
  delete columnRef;
}

int32_t svrRasterOperation::raster_operation_find_column() const {
  const SVR_EDIT* e = stream->edit;
  if (!e) return -1;
  for (int16_t i = 0; i < e->column_count; ++i)
    if (e->defs[i].type == DB_CT_RASTER && e->indicators[i] == DB_IND_VALUE) return i;
  return -1;
}

void svrRasterOperation::raster_operation_read_arguments() {
  const int32_t column_id = readLong();
  raster_must(CH_read_raster_attribute(channel_, &attribute));
  columnRef = new KxCoordRef{};
  columnRef->description = new char[kCoordrefText]();
  rasterColumn.coordref = columnRef;
  if (int32_t rc = DB_rastercolumn_get_info_by_id(server->instance, nullptr, column_id, &rasterColumn)) {
    last_xerr_from_instance(server);
    throw int(rc);
  }
  compressionQuality = (attribute.compression >> 16) & 0xffff;
  channelState = 1;
}

void svrRasterOperation::raster_operation_send_bands() {
  writeLong(int32_t(bands.size()));
  writeRasterBandList(bands.data(), int32_t(bands.size()));
  channelState = 2;
}

void svrRasterOperation::raster_operation_fail_with(int32_t code, const char* message) {
  std::memset(&stream->xerr, 0, sizeof stream->xerr);
  stream->xerr.code = code;
  for (int32_t i = 0; message[i] && i < DB_XERR_MSG_LEN - 1; ++i) stream->xerr.message[i] = VYRWCHAR(message[i]);
  throw int(code);
}

void svrRasterOperation::raster_operation_report_error(int32_t code) {
  if (code == QO_NET_FAILURE || channelState == 0) return;
  try {
    if (channelState == 2 || channelState == 4) {
      // The client is sending: its buffer is read first, and a client that gave up
      // itself (its own code in the buffer) gets no answer.
      if (readLong() != 0) return;
      readLong();
      const int32_t count = readLong();
      for (int32_t i = 0; i < count; ++i) {
        for (int k = 0; k < 4; ++k) readLong();
        const int32_t length = readLong();
        raster_must(MUB_read_direct_blob(channel_, length, 1, nullptr, nullptr));
      }
    }
    writeLong(code);
  } catch (int) {
  }
  channelState = 0;
}

// ---- insert ----

int32_t svrRasterInsert::maxTileSize() const {
  const size_t pixels = RasterTileShape::ofBand(bands.front()).pixelBytes();
  return pixels > size_t(INT32_MAX - 1024) / 2 ? INT32_MAX : int32_t(pixels * 2 + 1024);
}

void svrRasterInsert::run() {
  columnIndex = raster_operation_find_column();
  raster_operation_read_arguments();
  // The row's stream writes this column's tiles.
  raster_must(DB_stream_set_rastercolumn_id(stream->db_stream, rasterColumn.rastercolumn_id));
  checkAttribute();
  createRaster();
  setRowValue();
  if (bands.empty()) return;  // an empty value: the raster and nothing more
  raster_operation_send_bands();
  receiveTiles();
  buildPyramids();
}

// The bands' type, size and tiling as the attribute gives them.
QO_RASTERBAND svrRasterInsert::bandShape() const {
  QO_RASTERBAND t{};
  std::memcpy(t.tag, "RbD", 4);
  const int32_t kind = attribute.compression & 0xffff;
  t.band_types = int32_t(uint32_t(attribute.pixel_type) << 16) | (kind & 0x3f) << 10;
  t.band_width = attribute.width;
  t.band_height = attribute.height;
  t.block_width = attribute.block_width > 0 ? attribute.block_width : attribute.width;
  t.block_height = attribute.block_height > 0 ? attribute.block_height : attribute.height;
  return t;
}

// The attribute's refusals come before anything of the raster is made: a DBMS that keeps
// what a refused request wrote (no undo of its own) would otherwise keep a raster row.
void svrRasterInsert::checkAttribute() {
  if (attribute.band_count < 0 || attribute.band_count > kMaxBands)
    raster_operation_fail_with(QO_INVALID_PARAM_VALUE, "Invalid band count.");
  if (attribute.band_count > 0) {
    const QO_RASTERBAND t = bandShape();
    if (attribute.width <= 0 || attribute.height <= 0)
      raster_operation_fail_with(QO_INVALID_PARAM_VALUE, "Invalid raster size.");
    if (attribute.block_width < 0 || attribute.block_height < 0 || t.block_width > t.band_width ||
        t.block_height > t.band_height || RasterTileShape::ofBand(t).pixelBytes() > kMaxBlockBytes)
      raster_operation_fail_with(QO_INVALID_PARAM_VALUE, "Invalid block size.");
    if (!known_pixel_type(attribute.pixel_type))
      raster_operation_fail_with(QO_INVALID_PARAM_VALUE, "Invalid pixel type.");
    // A level past the one whose single tile holds the whole band has nothing to show.
    const int32_t levels = attribute.pyramid_level;
    if (levels < -1 || levels > raster_auto_levels(t.band_width, t.band_height, t.block_width, t.block_height))
      raster_operation_fail_with(QO_INVALID_PARAM_VALUE, "Invalid pyramid level.");
    if (!RasterCodec::checkCompression(attribute.compression & 0xffff, RasterTileShape::ofBand(t)))
      throw int(QO_COMPRESSION_NOT_SUPPORTED);
  }
  checkOrigin();
}

void svrRasterInsert::checkOrigin() {
  const bool geo = raster_storage_kind(rasterColumn) == kRasterStorageGeoRaster;
  if (attribute.placement && geo) throw int(QO_REDUCED_BUILD);
  if (!attribute.origin_set) return;
  if (!rasterColumn.coordref || geo) throw int(QO_RASTER_ORIGIN_WITHOUT_REFERENCE);
  if (attribute.placement || attribute.band_count == 0 || attribute.width <= 0 || attribute.height <= 0) return;
  // The origin lies on the grid of the extent's cells, taken at their centres.
  const double cell_w = (attribute.xmax - attribute.xmin) / attribute.width;
  const double cell_h = (attribute.ymax - attribute.ymin) / attribute.height;
  const double xmin = attribute.xmin + cell_w / 2, xmax = attribute.xmax - cell_w / 2;
  const double ymin = attribute.ymin + cell_h / 2, ymax = attribute.ymax - cell_h / 2;
  const double x0 = attribute.origin_x, y0 = attribute.origin_y;
  const double nx = std::floor((xmax - x0) / cell_w + 0.5), ny = std::floor((y0 - ymin) / cell_h + 0.5);
  const bool fits = x0 <= xmin && y0 >= ymax && nx > 0 && ny > 0 &&
                    near_equal((xmax - x0) / nx, cell_w, xmax) && near_equal((y0 - ymin) / ny, cell_h, ymin);
  if (!fits) throw int(QO_RASTER_ORIGIN_OFF_GRID);
}

void svrRasterInsert::undo() {
  if (rasterId <= 0 || raster_storage_kind(rasterColumn) >= kRasterStorageGeoRaster) return;
  DB_raster_def_delete(server->instance, rasterColumn.rastercolumn_id, rasterId, server->user_trans_open ? 0 : 1);
}

void svrRasterInsert::createRaster() {
  const bool external = raster_storage_kind(rasterColumn) >= kRasterStorageGeoRaster;
  DB_INSTANCE* inst = server->instance;
  rasterId = raster_new_id(server, rasterColumn);
  const std::vector<int32_t> bandIds = newBandIds();
  if (!external) {
    QO_RASTER r{};
    std::memcpy(r.tag, "RaS", 4);
    r.raster_id = rasterId;
    r.rastercolumn_id = rasterColumn.rastercolumn_id;
    if (int32_t rc = DB_raster_def_insert(inst, &r)) {
      last_xerr_from_instance(server);
      throw int(rc);
    }
  }
  createBands(bandIds);
}

std::vector<int32_t> svrRasterInsert::newBandIds() {
  const bool geo = raster_storage_kind(rasterColumn) == kRasterStorageGeoRaster;
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < attribute.band_count; ++i) ids.push_back(geo ? i + 1 : rasterband_new_id(server, rasterColumn));
  return ids;
}

void svrRasterInsert::createBands(const std::vector<int32_t>& bandIds) {
  const bool external = raster_storage_kind(rasterColumn) >= kRasterStorageGeoRaster;
  DB_INSTANCE* inst = server->instance;
  if (attribute.band_count == 0) return;
  QO_RASTERBAND t = bandShape();
  const int32_t kind = attribute.compression & 0xffff;
  const bool skip = attribute.flags & 1;
  int32_t levels = attribute.pyramid_level;
  t.band_flags = (attribute.interpolation & 7) | (skip ? QO_RASTERBAND_SKIP_LEVEL_ONE : 0);
  if (levels < 0) {
    t.band_flags |= 0x200;
    levels = raster_auto_levels(t.band_width, t.band_height, t.block_width, t.block_height);
  }
  t.band_flags |= (levels & QO_RASTERBAND_MAX_LEVEL_MASK) << QO_RASTERBAND_MAX_LEVEL_SHIFT;
  if (attribute.origin_set) {
    t.band_flags |= 0x800;
    t.block_origin_x = attribute.origin_x;
    t.block_origin_y = attribute.origin_y;
  }
  t.eminx = attribute.xmin, t.eminy = attribute.ymin, t.emaxx = attribute.xmax, t.emaxy = attribute.ymax;
  t.rastercolumn_id = rasterColumn.rastercolumn_id;
  t.raster_id = rasterId;
  t.cdate = t.mdate = int32_t(std::time(nullptr));
  for (int32_t i = 0; i < attribute.band_count; ++i) {
    QO_RASTERBAND b = t;
    b.sequence_nbr = i + 1;
    b.rasterband_id = bandIds[size_t(i)];
    if (!external) {
      if (int32_t rc = DB_rasterband_def_insert(inst, &b)) {
        last_xerr_from_instance(server);
        throw int(rc);
      }
    }
    bands.push_back(b);
  }
  // A lossy compression keeps its quality with the first band: a 4-byte length, the quality.
  if (!external && (kind == QO_RASTER_COMPRESSION_JPEG2000 || (kind == QO_RASTER_COMPRESSION_JPEG && compressionQuality > 0))) {
    const unsigned char object[8] = {8, 0, 0, 0, static_cast<unsigned char>(compressionQuality & 0xff),
                                     static_cast<unsigned char>(compressionQuality >> 8), 0, 0};
    if (int32_t rc = DB_rasterband_set_serialized_object(inst, rasterColumn.rastercolumn_id, bands.front().raster_id,
                                                         bands.front().rasterband_id, kQualityObjectKind, object, 8, 0)) {
      last_xerr_from_instance(server);
      throw int(rc);
    }
  }
}

void svrRasterInsert::setRowValue() {
  if (!bands.empty() && (bands.front().band_flags & QO_RASTERBAND_SKIP_LEVEL_ONE) &&
      ((bands.front().band_flags >> QO_RASTERBAND_MAX_LEVEL_SHIFT) & QO_RASTERBAND_MAX_LEVEL_MASK) == 1)
    raster_operation_fail_with(QO_INVALID_PARAM_VALUE, "Invalid pyramid level.");
  SVR_EDIT* e = stream->edit;
  auto* value = static_cast<QO_RASTERATTR*>(e->row_values[columnIndex]);
  value->raster_id = bands.empty() ? rasterId : bands.front().raster_id;
  value->band_count = 0;
  // Binary block storage keeps only the raster id in the row; a GeoRaster or ST_Raster
  // value carries the raster's bands as well (without their objects): the back-end makes
  // the value's metadata from them.
  if (raster_storage_kind(rasterColumn) < kRasterStorageGeoRaster || bands.empty()) return;
  const int32_t n = int32_t(bands.size());
  if (value->band_capacity < n) {
    void* grown = std::realloc(value->bands, sizeof(QO_RASTERBAND) * size_t(n));
    if (!grown) throw int(QO_OUT_OF_MEMORY);
    value->bands = static_cast<QO_RASTERBAND*>(grown);
    value->band_capacity = n;
  }
  for (int32_t i = 0; i < n; ++i) {
    QO_RASTERBAND b = bands[size_t(i)];
    b.statistics = nullptr, b.colormap = nullptr, b.transform = nullptr, b.reserved2 = nullptr, b.reserved4 = nullptr;
    for (SerializedObject*& o : b.objects) o = nullptr;
    value->bands[i] = b;
  }
  value->band_count = n;
}

void svrRasterInsert::receiveBuffer(std::vector<ReceivedTile>* tiles, bool* last, bool mosaic, IntEnvelope* changed) {
  const int32_t limit = maxTileSize();
  const int32_t max_level = (bands.front().band_flags >> QO_RASTERBAND_MAX_LEVEL_SHIFT) & QO_RASTERBAND_MAX_LEVEL_MASK;
  tiles->clear();
  if (int32_t client = readLong()) throw int(client);
  *last = readLong() != 0;
  const int32_t count = readLong();
  if (count < 0) throw int(QO_TILE_LENGTH_MISMATCH);
  int32_t refused = 0;
  const int64_t bound = std::max<int64_t>(kMaxBufferBytes, limit);
  int64_t held = 0;
  for (int32_t i = 0; i < count; ++i) {
    ReceivedTile t{};
    t.band = readLong(), t.level = readLong(), t.row = readLong(), t.column = readLong();
    const int32_t length = readLong();
    if (length < 0) throw int(QO_NET_FAILURE);
    bool known = false;
    for (const QO_RASTERBAND& b : bands) known = known || b.rasterband_id == t.band;
    // Over stored tiles an empty tile says its place has no data; a new raster has no
    // place for one. Past the buffer's bound the tiles are read and dropped, as every
    // tile after a refusal: the buffer is refused whole.
    const bool over = held + length > bound;
    if (refused || over || length > limit || (length == 0 && !mosaic)) {
      raster_must(MUB_read_direct_blob(channel_, length, 1, nullptr, nullptr));
      if (!refused) refused = length == 0 ? QO_TILE_LENGTH_MISMATCH : QO_ROW_TOO_LARGE;
      tiles->clear();
      continue;
    }
    held += length;
    // The buffer grows as the bytes come, never ahead of them on the client's word.
    t.data.resize(4);
    for (int32_t done = 0; done < length;) {
      const int32_t piece = std::min(length - done, kTileReadPiece);
      t.data.resize(t.data.size() + size_t(piece));
      DB_BLOB_VALUE v{};
      v.data = t.data.data() + 4 + done;
      v.capacity = piece;
      raster_must(MUB_read_direct_blob(channel_, piece, 0, nullptr, &v));
      done += piece;
    }
    // Over stored tiles only level 0 is taken: the pyramid above is built here.
    if (!known || t.level < 0 || t.level > (mosaic ? 0 : max_level) || t.row < 0 || t.column < 0) {
      if (!refused) refused = QO_INVALID_PARAM_VALUE;
      continue;
    }
    if (changed && t.level == 0) {
      IntEnvelope& c = *changed;
      const bool none = c.xmin > c.xmax;
      c.xmin = none || t.column < c.xmin ? t.column : c.xmin;
      c.xmax = none || t.column > c.xmax ? t.column : c.xmax;
      c.ymin = none || t.row < c.ymin ? t.row : c.ymin;
      c.ymax = none || t.row > c.ymax ? t.row : c.ymax;
    }
    tiles->push_back(std::move(t));
  }
  // After the last buffer the client waits only for the request's code.
  channelState = *last ? 0 : 3;
  if (refused) throw int(refused);
}

void svrRasterInsert::receiveTiles() {
  std::vector<ReceivedTile> received;
  bool last = false;
  receiveBuffer(&received, &last, false, nullptr);
  if (received.empty()) {
    if (last) {
      channelState = 0;
      return;
    }
    throw int(QO_TILE_LENGTH_MISMATCH);
  }

  // Each buffer is written while the next one is received.
  TileHandOver<std::vector<ReceivedTile>> hand([this](std::vector<ReceivedTile>& tiles) {
    for (ReceivedTile& t : tiles) {
      std::lock_guard<std::mutex> g(streamLock);
      // The row is inserted after its tiles: the raster id goes with each of them.
      if (int32_t rc = DB_execute_insert_tile(stream->db_stream, rasterId, t.band, t.level, t.row, t.column,
                                              t.data.data(), int32_t(t.data.size() - 4)))
        return rc;
    }
    return 0;
  });
  for (;;) {
    if (int32_t rc = hand.put(received)) throw int(rc);
    if (last) break;
    writeLong(0);  // the next buffer, please
    channelState = 4;
    receiveBuffer(&received, &last, false, nullptr);
  }
  channelState = 0;
  if (int32_t rc = hand.finish()) throw int(rc);
}

void svrRasterInsert::buildPyramids(const IntEnvelope* changed) {
  channelState = 0;
  if (attribute.placement || bands.empty() || raster_storage_kind(rasterColumn) == kRasterStorageGeoRaster) return;
  if (((bands.front().band_flags >> QO_RASTERBAND_MAX_LEVEL_SHIFT) & QO_RASTERBAND_MAX_LEVEL_MASK) <= 0) return;
  if (changed && changed->xmin > changed->xmax) return;  // no level-0 tile written
  StreamTileStore store(stream, &streamLock, compressionQuality, maxTileSize());
  if (int32_t rc = store.open(rasterColumn.rastercolumn_id)) throw int(rc);
  for (size_t i = 0; i < bands.size(); ++i) {
    const QO_RASTERBAND& band = bands[i];
    store.setBand(band);
    // Builds on the encoder threads; every tile is stored when it returns.
    auto built = [&store](Pyramid& pyramid, int32_t level) {
      store.raster_codec_start_decoders();
      store.raster_codec_start_encoders();
      const int32_t rc = pyramid.build(level);
      const int32_t stored = store.raster_codec_stop_encoders();
      const int32_t decoded = store.raster_codec_stop_decoders();
      if (rc != 0) throw int(rc);
      if (stored != 0) throw int(stored);
      if (decoded != 0) throw int(decoded);
    };
    if (!changed) {
      const int32_t from = i < rebuildFrom.size() ? rebuildFrom[i] : 0;
      if (from < 0) continue;
      ImagePyramid pyramid(band, &store);
      built(pyramid, from);
      continue;
    }
    // The stored tiles above the region are set aside; the rebuild writes them again
    // from the new level 0 and the stored tiles beside the region.
    PartialImagePyramid pyramid(band, &store, *changed);
    const int32_t top = pyramid.getMaxLevel();
    if (top <= 0) continue;
    const int32_t kept = std::min(top, storedLevels(i));
    const int32_t first = pyramid.skipsLevelOne() ? 2 : 1;
    if (first <= kept) {
      const IntEnvelope above = changed->getByLevel(first);
      const QO_TILE_WINDOW window{above.xmin, above.ymin, above.xmax, above.ymax};
      std::lock_guard<std::mutex> g(streamLock);
      if (int32_t rc = DB_rasterband_save_pyramid(server->instance, &band, &window, first, kept)) {
        last_xerr_from_instance(server);
        throw int(rc);
      }
      ++pyramidsSetAside;
    }
    if (kept > 0) built(pyramid, kept);
    // A grown raster has levels the stored one had not: built whole from the highest kept.
    if (top > kept) {
      ImagePyramid above(band, &store);
      built(above, kept);
    }
  }
}

int32_t svrRasterInsert::storedLevels(size_t band) const {
  if (band < keptLevels.size()) return keptLevels[band];
  return (bands[band].band_flags >> QO_RASTERBAND_MAX_LEVEL_SHIFT) & QO_RASTERBAND_MAX_LEVEL_MASK;
}

int32_t raster_operation_begin(svrRasterOperation* made, svrRasterOperation** op) {
  *op = nullptr;
  if (!made) return QO_OUT_OF_MEMORY;
  if (made->raster_operation_find_column() < 0) {
    delete made;
    return 0;
  }
  *op = made;
  try {
    made->run();
  } catch (int code) {
    made->raster_operation_report_error(code);
    return code;
  }
  return 0;
}

extern "C" {

int32_t raster_insert_column_set(SVR_STREAM* s, const VYRWCHAR* table) {
  QO_RASTERCOLUMN column{};
  int32_t rc = DB_rastercolumn_get_info_by_name(s->server->instance, s->db_stream, table, nullptr, s->server->user_name,
                                                &column);
  if (rc == QO_NO_RASTER_COLUMN) return 0;
  if (rc != 0) return rc;
  // The column holds raster values: it travels and binds as the raster column, and its
  // holder becomes a raster value.
  if (SVR_EDIT* e = s->edit)
    for (int16_t i = 0; i < e->column_count; ++i) {
      if (!registration_names_equal(s->server, e->defs[i].name, column.column_name)) continue;
      if (e->defs[i].type != DB_CT_RASTER && e->row_values) {
        auto* value = static_cast<QO_RASTERATTR*>(std::calloc(1, sizeof(QO_RASTERATTR)));
        if (!value) return QO_OUT_OF_MEMORY;
        std::free(e->row_values[i]);
        e->row_values[i] = value;
      }
      e->defs[i].type = DB_CT_RASTER;
    }
  return DB_stream_set_rastercolumn_id(s->db_stream, column.rastercolumn_id);
}

int32_t raster_insert_begin(SVR_STREAM* s, svrRasterOperation** op) {
  *op = nullptr;
  return raster_operation_begin(new (std::nothrow) svrRasterInsert(s), op);
}

void raster_insert_done(svrRasterOperation* op) { delete op; }

void raster_insert_fail(svrRasterOperation* op) {
  if (!op) return;
  try {
    op->undo();
  } catch (int) {
  }
  delete op;
}

}  // extern "C"
