// The raster update of a stream row (requests 62 and 63). The exchange is the insert's:
// the raster column id and the attribute, the band list, tile buffers. A row without a
// raster gets a new one; an attribute without a mosaic mode gives the row's raster new
// bands in place of its old ones; one with a mosaic mode writes its tiles over the
// stored raster (a new tile takes the stored one's place, merged into its pixels first
// when the new tile carries a mask; an empty tile changes nothing), growing it when its
// extent reaches past the stored one, and the pyramid is rebuilt only above the tiles
// written (levels a grown raster adds are built whole). Growing left or up moves every
// stored tile on the grid: they are written again at their new places and the whole
// pyramid is built again. An attribute without a size gives the stored bands a new
// pyramid, new definitions (band records after it) or the objects it carries.
// Nothing commits here: the row's update commits or rolls back the raster with it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <climits>

#include <vyr/core/raster.h>
#include <vyr/errors.h>

#include "edit/raster_insert.h"
#include "edit/raster_update.h"
#include "edit/svr_edit.h"
#include "edit/svr_raster_operation.h"

namespace {

// Band records a band-definition update may announce (as many as a raster may have).
constexpr int32_t kMaxBandRecords = 256;

// The width of one cell of an extent n cells wide, as the mosaic compares them.
double cell_size(double low, double high, int32_t n) { return n > 1 ? (high - low) / (n - 1) : high - low; }

bool cell_size_equal(double a, double b, double magnitude) {
  const double scale = std::abs(magnitude) > 1 ? std::abs(magnitude) : 1;
  return std::abs(a - b) <= 1e-9 * scale;
}

// The level-0 tiles of a band.
IntEnvelope tile_extent(const QO_RASTERBAND& b) {
  IntEnvelope e;
  if (RasterBand(b).getBlockExtent(&e.xmin, &e.ymin, &e.xmax, &e.ymax) != 0) return IntEnvelope{};
  return e;
}

// The attribute's objects of kinds 5, 7, 8 and 9: the mask bit that names each and the
// band flag that says the band has it.
constexpr int32_t kObjectBits[4] = {0x10, 0x20, 0x40, 0x80};
constexpr int32_t kObjectFlags[4] = {0x400, 0x1000000, 0x2000000, 0x4000000};
constexpr int32_t kHasStatisticsFlag = 0x8000;

bool attribute_carries_objects(const QO_RASTERATTRIBUTE& a) {
  for (const SerializedObject* o : a.objects)
    if (o) return true;
  for (int32_t i = 0; a.statistics && i < a.statistics_count; ++i)
    if (a.statistics[i]) return true;
  return false;
}

// The bin type a statistics object was serialized with (after its 4-byte length); 0 for
// none.
int32_t statistics_bin_type(const QoStatistics* s) {
  if (!s) return 0;
  const SerializedObject* o = s->getSerializedObject();
  if (!o->getObject() || o->getObjectLength() < 8) return 0;
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(o->getObject()[4 + i]) << (8 * i);
  return int32_t(v);
}

int32_t row_id_of_update(const SVR_STREAM* s) {
  const SVR_EDIT* e = s->edit;
  if (e->kind == EDIT_UPDATE_ROW && e->row_id > 0) return int32_t(e->row_id);
  const int16_t last = int16_t(e->column_count - 1);
  const void* v = e->exec[last];
  if (!v) return 0;
  return e->defs[last].type == DB_CT_INT64 ? int32_t(*static_cast<const int64_t*>(v)) : *static_cast<const int32_t*>(v);
}

}  // namespace

void svrRasterUpdate::run() {
  columnIndex = raster_operation_find_column();
  raster_operation_read_arguments();
  const bool unsized = attribute.width == 0 && attribute.height == 0;
  if (unsized && attribute.pyramid_option == 0 && attribute.band_definitions != 0) {
    channelState = 0;  // the client sends its records and waits for the code alone
    if (attribute.band_count <= 0 || attribute.band_count > kMaxBandRecords)
      raster_operation_fail_with(QO_INVALID_PARAM_VALUE, "Invalid band count.");
    bandRecordsDue = attribute.band_count;
  }
  // The band records come whatever is refused: read, the channel stays in step.
  try {
    runKind();
  } catch (int code) {
    if (code != QO_NET_FAILURE)
      for (; bandRecordsDue > 0; --bandRecordsDue) {
        QoRasterBand skipped;
        readRasterBand(&skipped.record);
      }
    throw;
  }
}

void svrRasterUpdate::runKind() {
  // These kinds send no tiles: the client waits for no band list, only for the code.
  const bool unsized = attribute.width == 0 && attribute.height == 0;
  const bool pyramid_only = unsized && attribute.pyramid_option != 0;
  const bool band_definitions = bandRecordsDue > 0;
  const bool band_objects = unsized && attribute.band_count >= 0 && attribute_carries_objects(attribute);
  if (pyramid_only || band_definitions || band_objects) channelState = 0;
  raster_must(DB_stream_set_rastercolumn_id(stream->db_stream, rasterColumn.rastercolumn_id));

  const SVR_EDIT* e = stream->edit;
  DB_STATE_SELECT state;
  std::memset(&state, 0, sizeof state);
  state.state_id = e->state_id;
  state.lineage_name = e->lineage_name;
  const int64_t row = byId ? row_id_of_update(stream) : 0;
  // A value that keeps its bands (ST_Raster) answers them with the raster id.
  QO_RASTERBAND* list = nullptr;
  int32_t count = 0;
  int32_t rc = DB_stream_query_raster_id(stream->db_stream, &stream->registration, e->state_id ? &state : nullptr,
                                         nullptr, &row, byId ? 1 : 0, &rasterId, &count, &list);
  if (rc == 0 && list) oldBands.assign(list, list + count);
  std::free(list);
  list = nullptr;
  if (rc == QO_RASTER_NOEXIST) throw int(QO_NO_ROWS_UPDATED);
  if (rc != 0) throw int(rc);

  // A GeoRaster value keeps its bands in its own metadata: there is no band table to
  // read, and a replacement is a new value whose blocks go with it.
  if (raster_storage_kind(rasterColumn) == kRasterStorageGeoRaster) {
    if (pyramid_only) return geoRasterPyramid();
    if (band_definitions) return bandDefinitions();
    if (attribute.mosaic_mode == 0) return geoRasterReplace();
    return;
  }
  if (rasterId == 0) return newRaster();
  if (oldBands.empty() && !valueKeepsBands()) {
    count = 0;
    rc = DB_rasterband_get_info_list(server->instance, rasterColumn.rastercolumn_id, rasterId, &list, &count);
    if (rc == 0 && list) oldBands.assign(list, list + count);
    std::free(list);
    if (rc != 0) {
      last_xerr_from_instance(server);
      throw int(rc);
    }
  }
  if (columnIndex < 0) return;
  if (pyramid_only) return pyramidOnly();
  if (attribute.mosaic_mode != 0) return mosaic();
  if (band_definitions) return bandDefinitions();
  if (band_objects) return bandObjects();
  replaceBands();
}

void svrRasterUpdate::bandObjects() {
  // The bands keep their definitions: only the objects the attribute names change. The
  // rollback of the row's update takes the writes back.
  const int32_t mask = attribute.object_mask;
  const size_t count = oldBands.size();
  if (attribute.statistics_count != 0 && size_t(attribute.statistics_count) != count)
    raster_operation_fail_with(QO_INVALID_PARAM_VALUE, "Band statistics do not match the stored bands.");
  auto given = [&](size_t i) { return attribute.statistics_count ? attribute.statistics[i] : nullptr; };
  std::vector<QoRasterBand> prepared(count);
  std::vector<bool> written(count, true);
  bool same_bins = true;
  for (size_t i = 1; i < count; ++i) same_bins = same_bins && statistics_bin_type(given(i)) == statistics_bin_type(given(0));
  for (size_t i = 0; i < count; ++i) {
    QO_RASTERBAND& b = prepared[i].record;
    b = oldBands[i];
    QoRasterBand::forgetObjects(&b);
    b.statistics_mask = 0;  // nothing computed or stored unless the attribute says so
    b.mdate = int32_t(std::time(nullptr));
    if (i == 0)
      for (int k = 0; k < 4; ++k) {
        if (!(mask & kObjectBits[k])) continue;
        const SerializedObject* o = attribute.objects[k];
        if (!o) {
          b.band_flags &= ~kObjectFlags[k];
          continue;
        }
        b.objects[k] = new SerializedObject();
        if (b.objects[k]->setObject(o->getObject(), o->getObjectLength()) != 0) throw int(QO_OUT_OF_MEMORY);
        b.band_flags |= kObjectFlags[k];
      }
    const QoStatistics* st = given(i);
    const int32_t bins = statistics_bin_type(st);
    if (!(mask & 1) && (mask & 4)) {
      if (!st) continue;
      b.band_flags |= kHasStatisticsFlag;
      b.statistics = new QoStatistics(*st);
      b.statistics_mask = mask;
    } else if (mask & 1) {
      if (!same_bins && bins == 0) {
        written[i] = i == 0;
        continue;
      }
      b.statistics_mask = mask;
      if (bins == 0) {
        b.band_flags &= ~kHasStatisticsFlag;
        continue;
      }
      b.band_flags |= kHasStatisticsFlag;
      b.statistics = new QoStatistics(*st);
    }
  }
  // Bands of one interleaved raster keep their objects with the first.
  const bool first_only = ((attribute.flags >> 5) & 3) == 1;
  svrRasterBand writer(server);
  int32_t failure = 0;
  for (size_t i = 0; i < count; ++i) {
    written[i] = written[i] && !(first_only && i > 0);
    if (!written[i]) continue;
    try {
      writer.band_definition_update(prepared[i].record, rasterColumn);
    } catch (int code) {
      if (code == QO_NET_FAILURE) throw;
      if (!failure) failure = code;
    }
  }
  if (failure) throw int(failure);
  bands.clear();
  for (size_t i = 0; i < count; ++i) {
    QO_RASTERBAND b = written[i] ? prepared[i].record : oldBands[i];
    QoRasterBand::forgetObjects(&b);
    bands.push_back(b);
  }
  setRowValue();
}

void svrRasterUpdate::replaceBands() {
  checkAttribute();
  DB_INSTANCE* inst = server->instance;
  // The new bands' ids before anything is written (see createBands).
  const std::vector<int32_t> bandIds = newBandIds();
  // Bands kept in the value have no definitions to detach or attach: the row's old
  // value keeps them until the row is updated.
  const bool in_value = valueKeepsBands();
  failureHook = [this, inst, in_value] {
    for (const QO_RASTERBAND& b : bands) DB_rasterband_def_delete(inst, &b);
    if (in_value) return;
    for (QO_RASTERBAND b : oldBands) {
      b.raster_id = rasterId;
      DB_rasterband_def_update(inst, &b);
    }
  };
  successHook = [this, inst] {
    for (const QO_RASTERBAND& b : oldBands) DB_rasterband_def_delete(inst, &b);
  };
  // The old bands leave the raster (detached, as a band of no raster is) until the row
  // is updated.
  for (QO_RASTERBAND b : oldBands) {
    if (in_value) break;
    b.raster_id = -b.rasterband_id;
    if (int32_t rc = DB_rasterband_def_update(inst, &b)) {
      last_xerr_from_instance(server);
      throw int(rc);
    }
  }
  createBands(bandIds);
  setRowValue();
  if (bands.empty()) return;
  raster_operation_send_bands();
  receiveTiles();
  buildPyramids();
}

void svrRasterUpdate::geoRasterPyramid() {
  // The back-end rebuilds the pyramid in the row's value; the row is not written again.
  noRowUpdate = true;
  if (attribute.flags & 1)
    raster_operation_fail_with(QO_INVALID_PARAM_VALUE, "Skipping pyramid level not supported for SDO_GEORASTER.");
  if (int32_t rc = DB_geor_update_pyramid(stream->db_stream, &stream->registration, stream->edit->exec, &rasterColumn,
                                          &attribute, byId ? 1 : 0))
    throw int(rc);
}

void svrRasterUpdate::geoRasterReplace() {
  // The row's rollback takes the new value back: no hooks.
  checkAttribute();
  createRaster();
  setRowValue();
  if (bands.empty()) return;
  raster_operation_send_bands();
  receiveTiles();
}

void svrRasterUpdate::newRaster() {
  checkAttribute();
  // The rollback takes the definition back as well; the hook covers a column whose
  // definitions are written apart from the row.
  failureHook = [this] {
    if (rasterId > 0) DB_raster_def_delete(server->instance, rasterColumn.rastercolumn_id, rasterId, 1);
  };
  createRaster();
  setRowValue();
  if (bands.empty()) return;
  raster_operation_send_bands();
  receiveTiles();
  buildPyramids();
}

void svrRasterUpdate::checkMosaic() {
  if (!rasterColumn.coordref) raster_operation_fail_with(QO_RASTER_MOSAIC_MISMATCH, "No spatial reference.");
  if (oldBands.empty() || int32_t(oldBands.size()) != attribute.band_count)
    raster_operation_fail_with(QO_RASTER_MOSAIC_MISMATCH, "Number of bands does not match.");
  const QO_RASTERBAND& stored = oldBands.front();
  if (stored.band_flags & QO_RASTERBAND_HAS_COLORMAP) raster_operation_fail_with(QO_RASTER_MOSAIC_MISMATCH, "Colormap not allowed.");
  if (uint32_t(stored.band_types) >> 16 != uint32_t(attribute.pixel_type))
    raster_operation_fail_with(QO_RASTER_MOSAIC_MISMATCH, "Different pixel type.");
  const double stored_w = cell_size(stored.eminx, stored.emaxx, stored.band_width);
  const double stored_h = cell_size(stored.eminy, stored.emaxy, stored.band_height);
  const double new_w = cell_size(attribute.xmin, attribute.xmax, attribute.width);
  const double new_h = cell_size(attribute.ymin, attribute.ymax, attribute.height);
  if (!cell_size_equal(stored_w, new_w, stored.emaxx) || !cell_size_equal(stored_h, new_h, stored.emaxy))
    raster_operation_fail_with(QO_RASTER_MOSAIC_MISMATCH, "Different cell size.");
  if (bool(stored.band_flags & QO_RASTERBAND_SKIP_LEVEL_ONE) != bool(attribute.flags & 1))
    raster_operation_fail_with(QO_RASTER_MOSAIC_MISMATCH, "Different pyramid skip level.");
  // Within half a cell of the stored extent counts as inside it.
  const double tx = stored_w / 2, ty = stored_h / 2;
  const bool inside = attribute.xmin >= stored.eminx - tx && attribute.xmax <= stored.emaxx + tx &&
                      attribute.ymin >= stored.eminy - ty && attribute.ymax <= stored.emaxy + ty;
  if (attribute.mosaic_mode == 2 && !inside) raster_operation_fail_with(QO_RASTER_MOSAIC_MISMATCH, "Extent out of bound.");
  if (stored_w <= 0 || stored_h <= 0) raster_operation_fail_with(QO_RASTER_MOSAIC_MISMATCH, "Extent out of bound.");
}

bool svrRasterUpdate::growBands(int32_t* left, int32_t* up) {
  const QO_RASTERBAND& stored = oldBands.front();
  const double cw = cell_size(stored.eminx, stored.emaxx, stored.band_width);
  const double ch = cell_size(stored.eminy, stored.emaxy, stored.band_height);
  // Whole cells of the stored grid the new extent reaches past each side.
  auto cells = [](double past, double cell) { return past > cell / 2 ? int32_t(past / cell + 0.5) : 0; };
  const int32_t dx = cells(stored.eminx - attribute.xmin, cw), dy = cells(attribute.ymax - stored.emaxy, ch);
  const int32_t right = cells(attribute.xmax - stored.emaxx, cw), down = cells(stored.eminy - attribute.ymin, ch);
  if (left) *left = dx;
  if (up) *up = dy;
  if (dx == 0 && dy == 0 && right == 0 && down == 0) return false;
  const int64_t w64 = int64_t(stored.band_width) + dx + right, h64 = int64_t(stored.band_height) + dy + down;
  if (w64 > INT32_MAX || h64 > INT32_MAX) raster_operation_fail_with(QO_RASTER_MOSAIC_MISMATCH, "Extent out of bound.");
  const int32_t width = int32_t(w64), height = int32_t(h64);
  std::vector<QO_RASTERBAND> grown;
  for (const QO_RASTERBAND& old : oldBands) {
    QO_RASTERBAND b = old;
    b.band_width = width, b.band_height = height;
    b.eminx = old.eminx - dx * cw, b.emaxy = old.emaxy + dy * ch;
    b.emaxx = b.eminx + (width - 1) * cw;
    b.eminy = b.emaxy - (height - 1) * ch;
    // An origin the grown extent now reaches past is no origin of its grid.
    if ((b.band_flags & 0x800) && (b.block_origin_x > b.eminx + cw / 2 || b.block_origin_y < b.emaxy - ch / 2))
      b.band_flags &= ~0x800;
    const int32_t levels = (old.band_flags >> QO_RASTERBAND_MAX_LEVEL_SHIFT) & QO_RASTERBAND_MAX_LEVEL_MASK;
    keptLevels.push_back(levels);
    // A band that takes as many levels as its size allows gets the new size's.
    if (old.band_flags & 0x200) {
      b.band_flags &= ~(QO_RASTERBAND_MAX_LEVEL_MASK << QO_RASTERBAND_MAX_LEVEL_SHIFT);
      b.band_flags |= raster_auto_levels(width, height, b.block_width, b.block_height) << QO_RASTERBAND_MAX_LEVEL_SHIFT;
    }
    b.mdate = int32_t(std::time(nullptr));
    if (int32_t rc = valueKeepsBands() ? 0 : DB_rasterband_def_update(server->instance, &b)) {
      last_xerr_from_instance(server);
      throw int(rc);
    }
    grown.push_back(b);
  }
  bands = std::move(grown);
  return true;
}

void svrRasterUpdate::mosaic() {
  channelState = 0;
  checkMosaic();
  // Inside the stored extent the bands keep their definitions and their pyramid levels.
  bands = oldBands;
  // The back-end may commit while it sets tiles aside, so a rollback cannot bring the
  // stored tiles back: the hooks do, or drop them once the row is updated.
  const QO_RASTERBAND& stored = oldBands.front();
  const double cw = cell_size(stored.eminx, stored.emaxx, stored.band_width);
  const double ch = cell_size(stored.eminy, stored.emaxy, stored.band_height);
  if (attribute.xmin < stored.eminx - cw / 2 || attribute.ymax > stored.emaxy + ch / 2) return shiftedMosaic();
  auto changed = std::make_shared<IntEnvelope>();
  failureHook = [this, changed] { settleSetAside(true, *changed); };
  successHook = [this, changed] { settleSetAside(false, *changed); };
  growBands();
  setRowValue();
  raster_operation_send_bands();
  mergeTiles(changed.get());
  buildPyramids(changed.get());
}

void svrRasterUpdate::mergeTiles(IntEnvelope* changed) {
  // Over a large band the new tiles may all fall where nothing is stored: each band
  // whose stored tiles miss the new window takes its tiles as an insert does. Not after
  // a shift, whose moved tiles are this operation's own.
  noneStored.clear();
  for (const QO_RASTERBAND& b : bands) {
    if (!changed || (b.band_width <= kProbedBandPixels && b.band_height <= kProbedBandPixels)) continue;
    const IntEnvelope window = newWindow(b);
    if (window.xmin > window.xmax || window.ymin > window.ymax) continue;
    const int32_t rc = raster_pyramid_probe_tiles(server, rasterColumn.rastercolumn_id, b.rasterband_id, window, 0,
                                                  maxTileSize());
    if (rc == QO_NO_MORE_ROWS) noneStored.push_back(b.rasterband_id);
    else if (rc != 0) throw int(rc);
  }
  std::vector<ReceivedTile> received;
  bool last = false;
  receiveBuffer(&received, &last, true, changed);
  if (received.empty() && !last) throw int(QO_TILE_LENGTH_MISMATCH);
  // The client waits while a buffer is merged: a failure is answered in place of its
  // acknowledgement (channelState 3), or as the request's code after the last.
  for (;;) {
    for (ReceivedTile& t : received) mergeTile(t);
    if (last) break;
    writeLong(0);  // the next buffer, please
    channelState = 4;
    receiveBuffer(&received, &last, true, changed);
  }
  channelState = 0;
}

IntEnvelope svrRasterUpdate::newWindow(const QO_RASTERBAND& b) const {
  const double cw = cell_size(b.eminx, b.emaxx, b.band_width), ch = cell_size(b.eminy, b.emaxy, b.band_height);
  if (!(cw > 0 && ch > 0) || b.block_width < 1 || b.block_height < 1) return IntEnvelope{};
  // The first pixel the attribute's extent covers on the band's grid, clamped to it.
  const auto first = [](double v) { return v < 0 ? int64_t(0) : int64_t(v + 0.5); };
  const int64_t x0 = first((attribute.xmin - b.eminx) / cw), y0 = first((b.emaxy - attribute.ymax) / ch);
  const int64_t x1 = x0 + std::max<int64_t>(attribute.width, 1) - 1, y1 = y0 + std::max<int64_t>(attribute.height, 1) - 1;
  const IntEnvelope all = tile_extent(b);
  return {int32_t(std::min<int64_t>(x0 / b.block_width, all.xmax)), int32_t(std::min<int64_t>(y0 / b.block_height, all.ymax)),
          int32_t(std::min<int64_t>(x1 / b.block_width, all.xmax)), int32_t(std::min<int64_t>(y1 / b.block_height, all.ymax))};
}

void svrRasterUpdate::mergeTile(ReceivedTile& t) {
  const QO_RASTERBAND* band = nullptr;
  for (const QO_RASTERBAND& b : bands)
    if (b.rasterband_id == t.band) band = &b;
  // An empty tile has no pixel with data: the stored one stays as it is.
  const size_t length = t.data.size() - 4;
  if (!band || length == 0) return;
  // Nothing is stored where the band's new tiles go: each goes in as it came.
  if (std::find(noneStored.begin(), noneStored.end(), t.band) != noneStored.end()) {
    if (int32_t rc = DB_execute_insert_tile(stream->db_stream, rasterId, t.band, 0, t.row, t.column, t.data.data(),
                                            int32_t(length)))
      throw int(rc);
    return;
  }
  const RasterTileShape shape = RasterTileShape::ofBand(*band);
  const int32_t kind = RasterCodec::compressionOf(*band);
  std::vector<unsigned char> given;
  // Only a kind that codes bytes can bring a mask; the decoded length tells.
  if (RasterCodec::carriesMask(kind))
    if (int32_t rc = RasterCodec::decodeTile(kind, shape, t.data.data() + 4, length, &given)) throw int(rc);
  const bool masked = given.size() == shape.maskedBytes();
  const QO_TILE_WINDOW at{t.column, t.row, t.column, t.row};
  mergeStored.clear();
  if (masked) {
    // The stored tile at the place, read on the row's stream.
    int32_t rc = DB_stream_query_pixel_data(stream->db_stream, nullptr, band->rasterband_id, 0, &at, 0, 0, maxTileSize(),
                                            nullptr, 0);
    QO_PIXELBLOCK_DATA block;
    bool found = false;
    while (rc == 0 && (rc = DB_stream_next_pixel_data(stream->db_stream, &block)) == 0) {
      if (found || block.row != t.row || block.column != t.column) continue;
      found = true;
      rc = RasterCodec::decodeTile(kind, shape, block.data, size_t(block.length), &mergeStored);
    }
    if (rc != QO_NO_MORE_ROWS) throw int(rc);
    if (int32_t merged = RasterTile(shape).merge(given.data(), given.size(), &mergeStored, &mergeBitmap)) throw int(merged);
    if (!mergeStored.empty()) {
      const int32_t encoded = mergeStored.size() == shape.maskedBytes()
                                  ? RasterCodec::encodeMasked(kind, shape, mergeStored.data(), compressionQuality, &mergeCoded)
                                  : RasterCodec::encode(kind, shape, mergeStored.data(), compressionQuality, &mergeCoded);
      if (encoded) throw int(encoded);
    }
    // Neither tile carries data anywhere: nothing to put in place.
    if (mergeStored.empty() && !found) return;
  }
  if (int32_t rc = dropReplaced ? DB_rasterband_delete_tiles(server->instance, band, &at)
                                : DB_rasterband_save_pyramid(server->instance, band, &at, 0, 0)) {
    last_xerr_from_instance(server);
    throw int(rc);
  }
  if (masked && mergeStored.empty()) return;
  if (masked) {
    // The merged tile goes in the received one's place, behind the room for its length.
    t.data.resize(mergeCoded.size() + 4);
    std::memcpy(t.data.data() + 4, mergeCoded.data(), mergeCoded.size());
  }
  if (int32_t rc = DB_execute_insert_tile(stream->db_stream, rasterId, t.band, 0, t.row, t.column, t.data.data(),
                                          int32_t(t.data.size() - 4)))
    throw int(rc);
}

void svrRasterUpdate::bandDefinitions() {
  // Every record is read before anything is written; a band keeps its place, size,
  // tiling, cell type and pyramid, whatever the record says of them.
  std::vector<QoRasterBand> records;
  int32_t refused = 0;
  const int32_t due = bandRecordsDue;
  for (int32_t i = 0; i < due; ++i) {
    QoRasterBand record;
    readRasterBand(&record.record);
    --bandRecordsDue;
    QO_RASTERBAND& r = record.record;
    if (size_t(i) >= oldBands.size()) {
      if (!refused) refused = QO_INVALID_PARAM_VALUE;
      continue;
    }
    const QO_RASTERBAND& old = oldBands[size_t(i)];
    if (r.rasterband_id != old.rasterband_id) {
      if (!refused) refused = QO_RASTERBAND_NOT_OF_RASTER;
      continue;
    }
    constexpr int32_t kStructure = 7 | 0x200 | QO_RASTERBAND_SKIP_LEVEL_ONE | QO_RASTERBAND_MAX_LEVEL_MASK
                                                                               << QO_RASTERBAND_MAX_LEVEL_SHIFT;
    std::memcpy(r.tag, old.tag, sizeof r.tag);
    r.sequence_nbr = old.sequence_nbr, r.raster_id = old.raster_id, r.rastercolumn_id = old.rastercolumn_id;
    r.band_width = old.band_width, r.band_height = old.band_height;
    r.block_width = old.block_width, r.block_height = old.block_height, r.band_types = old.band_types;
    r.band_flags = (r.band_flags & ~kStructure) | (old.band_flags & kStructure);
    r.cdate = old.cdate, r.mdate = int32_t(std::time(nullptr));
    if (!(r.eminx <= r.emaxx && r.eminy <= r.emaxy)) {
      if (!refused) refused = QO_INVALID_PARAM_VALUE;
      continue;
    }
    records.push_back(std::move(record));
  }
  if (refused) raster_operation_fail_with(refused, refused == QO_RASTERBAND_NOT_OF_RASTER
                                                       ? "Band does not belong to the raster."
                                                       : "Band definitions do not match the stored bands.");
  if (records.size() != oldBands.size())
    raster_operation_fail_with(QO_INVALID_PARAM_VALUE, "Band definitions do not match the stored bands.");
  // The rollback of the row's update takes these writes back.
  svrRasterBand writer(server);
  for (QoRasterBand& r : records) writer.band_definition_update(r.record, rasterColumn);
  bands.clear();
  for (const QoRasterBand& r : records) {
    QO_RASTERBAND b = r.record;
    QoRasterBand::forgetObjects(&b);
    bands.push_back(b);
  }
  setRowValue();
}

void svrRasterUpdate::pyramidOnly() {
  noRowUpdate = !valueKeepsBands();
  if (oldBands.empty()) return setRowValue();
  // Every band is checked before anything is written.
  const bool skip = attribute.flags & 1;
  std::vector<QO_RASTERBAND> next;
  for (const QO_RASTERBAND& old : oldBands) {
    QO_RASTERBAND b = old;
    const int32_t most = raster_auto_levels(b.band_width, b.band_height, b.block_width, b.block_height);
    int32_t level = attribute.pyramid_level;
    if (level < -1 || level > most || (skip && (level == 1 || (level == -1 && most == 1))))
      raster_operation_fail_with(QO_INVALID_PARAM_VALUE, "Invalid pyramid level.");
    b.band_flags &= ~(7 | QO_RASTERBAND_SKIP_LEVEL_ONE | 0x200 | QO_RASTERBAND_MAX_LEVEL_MASK << QO_RASTERBAND_MAX_LEVEL_SHIFT);
    b.band_flags |= (attribute.interpolation & 7) | (skip ? QO_RASTERBAND_SKIP_LEVEL_ONE : 0);
    if (level < 0) {
      b.band_flags |= 0x200;
      level = most;
    }
    b.band_flags |= (level & QO_RASTERBAND_MAX_LEVEL_MASK) << QO_RASTERBAND_MAX_LEVEL_SHIFT;
    b.mdate = int32_t(std::time(nullptr));
    next.push_back(b);
  }
  DB_INSTANCE* inst = server->instance;
  struct SetAside {
    size_t band;
    int32_t from, to;
  };
  auto aside = std::make_shared<std::vector<SetAside>>();
  auto levels_of = [](const QO_RASTERBAND& b) {
    return (b.band_flags >> QO_RASTERBAND_MAX_LEVEL_SHIFT) & QO_RASTERBAND_MAX_LEVEL_MASK;
  };
  auto window_at = [](const QO_RASTERBAND& b, int32_t level) {
    const IntEnvelope e = tile_extent(b).getByLevel(level);
    return QO_TILE_WINDOW{e.xmin, e.ymin, e.xmax, e.ymax};
  };
  // Moving tiles aside may commit as it goes: the hooks put back or drop what was moved.
  failureHook = [this, inst, aside, levels_of, window_at] {
    for (size_t i = 0; i < bands.size() && i < rebuildFrom.size(); ++i) {
      const int32_t top = levels_of(bands[i]);
      if (rebuildFrom[i] >= 0 && rebuildFrom[i] < top) {
        const QO_TILE_WINDOW w = window_at(bands[i], rebuildFrom[i] + 1);
        DB_rasterband_delete_pyramid(inst, &bands[i], &w, rebuildFrom[i] + 1, top, 1);
      }
    }
    for (const SetAside& a : *aside) {
      const QO_TILE_WINDOW w = window_at(oldBands[a.band], a.from);
      DB_rasterband_restore_pyramid(inst, &oldBands[a.band], &w, a.from, a.to);
    }
    if (!valueKeepsBands())
      for (const QO_RASTERBAND& b : oldBands) DB_rasterband_def_update(inst, &b);
    if (!server->user_trans_open) DB_trans_def_commit(inst);
  };
  // The row is not written: nothing else commits what was built.
  successHook = [this, inst, aside, window_at] {
    for (const SetAside& a : *aside) {
      const QO_TILE_WINDOW w = window_at(oldBands[a.band], a.from);
      DB_rasterband_delete_pyramid(inst, &oldBands[a.band], &w, a.from, a.to, 0);
    }
    if (!server->user_trans_open) DB_trans_def_commit(inst);
  };
  bands = next;
  rebuildFrom.assign(bands.size(), -1);
  for (size_t i = 0; i < bands.size(); ++i) {
    const QO_RASTERBAND& old = oldBands[i];
    const QO_RASTERBAND& b = bands[i];
    const int32_t was = levels_of(old), now = levels_of(b);
    // The stored levels stay when they were built the same way.
    const bool same = (old.band_flags & 7) == (b.band_flags & 7) &&
                      (old.band_flags & QO_RASTERBAND_SKIP_LEVEL_ONE) == (b.band_flags & QO_RASTERBAND_SKIP_LEVEL_ONE);
    int32_t drop_from = 0;
    if (same) {
      if (was < now) rebuildFrom[i] = was;
      drop_from = now + 1;
    } else {
      rebuildFrom[i] = now > 0 ? 0 : -1;
      drop_from = old.band_flags & QO_RASTERBAND_SKIP_LEVEL_ONE ? 2 : 1;
    }
    if (drop_from <= was) {
      const QO_TILE_WINDOW w = window_at(old, drop_from);
      if (int32_t rc = DB_rasterband_save_pyramid(inst, &old, &w, drop_from, was)) {
        last_xerr_from_instance(server);
        throw int(rc);
      }
      aside->push_back({i, drop_from, was});
    }
    if (int32_t rc = valueKeepsBands() ? 0 : DB_rasterband_def_update(inst, &b)) {
      last_xerr_from_instance(server);
      throw int(rc);
    }
  }
  setRowValue();
  buildPyramids();
}

void svrRasterUpdate::shiftedMosaic() {
  // Tiles are numbered from the band's upper-left corner: every stored tile takes a new
  // place, so none of the stored pyramid stays either.
  failureHook = [this] { settleShifted(true); };
  successHook = [this] { settleShifted(false); };
  int32_t left = 0, up = 0;
  growBands(&left, &up);
  for (size_t i = 0; i < bands.size(); ++i) shiftStoredTiles(i, left, up);
  setRowValue();
  raster_operation_send_bands();
  dropReplaced = true;
  mergeTiles(nullptr);
  buildPyramids();
}

void svrRasterUpdate::shiftStoredTiles(size_t i, int32_t left, int32_t up) {
  const QO_RASTERBAND& old = oldBands[i];
  const QO_RASTERBAND& band = bands[i];
  DB_INSTANCE* inst = server->instance;
  const IntEnvelope was = tile_extent(old);
  const QO_TILE_WINDOW all{was.xmin, was.ymin, was.xmax, was.ymax};
  // The stored level-0 tiles, still encoded, read before they are set aside.
  std::map<std::pair<int32_t, int32_t>, std::vector<unsigned char>> stored;
  {
    SVR_HANDLE* h = server;
    const std::string name = std::to_string(h->connection_id) + "_mosaic";
    DB_STREAM_CALLER caller{h->user_name, name.c_str()};
    DB_STREAM* aux = nullptr;
    int32_t rc = DB_stream_init(&aux, inst, &caller, &h->options);
    if (rc == 0) rc = DB_stream_set_rastercolumn_id(aux, rasterColumn.rastercolumn_id);
    if (rc == 0) rc = DB_stream_query_pixel_data(aux, nullptr, old.rasterband_id, 0, &all, 0, 0, maxTileSize(), nullptr, 0);
    QO_PIXELBLOCK_DATA block;
    while (rc == 0 && (rc = DB_stream_next_pixel_data(aux, &block)) == 0)
      stored[{block.row, block.column}].assign(block.data, block.data + block.length);
    if (aux) {
      DB_stream_close(aux, 1, 1);
      DB_stream_free(aux);
      std::free(aux);
    }
    if (rc != QO_NO_MORE_ROWS) throw int(rc);
  }
  const int32_t old_top = (old.band_flags >> QO_RASTERBAND_MAX_LEVEL_SHIFT) & QO_RASTERBAND_MAX_LEVEL_MASK;
  if (int32_t rc = DB_rasterband_save_pyramid(inst, &old, &all, 0, old_top)) {
    last_xerr_from_instance(server);
    throw int(rc);
  }
  shiftedBands = i + 1;
  auto insert = [&](int32_t row, int32_t col, const std::vector<unsigned char>& coded) {
    std::vector<unsigned char> slot(coded.size() + 4);
    std::memcpy(slot.data() + 4, coded.data(), coded.size());
    if (int32_t rc = DB_execute_insert_tile(stream->db_stream, rasterId, band.rasterband_id, 0, row, col,
                                            slot.data(), int32_t(coded.size())))
      throw int(rc);
  };
  const int32_t bw = old.block_width, bh = old.block_height;
  // A shift by whole tiles moves the tiles as they are stored.
  if (left % bw == 0 && up % bh == 0) {
    for (auto& [at, coded] : stored) insert(at.first + up / bh, at.second + left / bw, coded);
    return;
  }
  // Otherwise each new tile is cut from the up to four stored tiles under it.
  const int32_t kind = RasterCodec::compressionOf(old);
  const RasterTileShape shape = RasterTileShape::ofBand(old);
  const size_t pixel = size_t(shape.channels) * size_t(shape.bytes_per_sample);
  std::map<std::pair<int32_t, int32_t>, std::vector<unsigned char>> decoded;
  auto pixels_of = [&](int32_t row, int32_t col) -> const std::vector<unsigned char>* {
    auto known = decoded.find({row, col});
    if (known != decoded.end()) return &known->second;
    auto it = stored.find({row, col});
    if (it == stored.end()) return nullptr;
    std::vector<unsigned char>& px = decoded[{row, col}];
    if (int32_t rc = RasterCodec::decodeTile(kind, shape, it->second.data(), it->second.size(), &px)) throw int(rc);
    return &px;
  };
  const IntEnvelope now = tile_extent(band);
  std::vector<unsigned char> cut(shape.pixelBytes()), coded;
  const size_t pixels = shape.pixelCount();
  for (int32_t row = now.ymin; row <= now.ymax; ++row) {
    // Stored rows of tiles above this one are done with.
    const int64_t first_needed = (int64_t(row) * bh - up) / bh - 1;
    for (auto it = decoded.begin(); it != decoded.end();)
      it = it->first.first < first_needed ? decoded.erase(it) : std::next(it);
    for (int32_t col = now.xmin; col <= now.xmax; ++col) {
      const int64_t x0 = int64_t(col) * bw - left, y0 = int64_t(row) * bh - up;  // on the stored grid
      if (x0 + bw <= 0 || y0 + bh <= 0 || x0 >= int64_t(was.xmax + 1) * bw || y0 >= int64_t(was.ymax + 1) * bh) continue;
      std::fill(cut.begin(), cut.end(), 0);
      bool any = false;
      // Set for the pixels that carry data, when a stored tile under the cut has a mask.
      bool masked = false;
      mergeBitmap.reset(pixels, false);
      for (int32_t y = 0; y < bh; ++y) {
        const int64_t sy = y0 + y;
        if (sy < 0) continue;
        for (int32_t x = int32_t(std::max<int64_t>(0, -x0)); x < bw;) {
          const int64_t sx = x0 + x;
          // The run of this row that one stored tile gives.
          const int32_t n = int32_t(std::min<int64_t>(bw - x, bw - sx % bw));
          if (const std::vector<unsigned char>* px = pixels_of(int32_t(sy / bh), int32_t(sx / bw))) {
            const size_t to = size_t(y) * size_t(bw) + size_t(x), from = size_t(sy % bh) * size_t(bw) + size_t(sx % bw);
            std::memcpy(cut.data() + to * pixel, px->data() + from * pixel, size_t(n) * pixel);
            any = true;
            const unsigned char* bits = px->size() == shape.maskedBytes() ? px->data() + shape.pixelBytes() : nullptr;
            masked = masked || bits;
            for (size_t k = 0; k < size_t(n); ++k)
              if (!bits || (bits[(from + k) >> 3] & (0x80u >> ((from + k) & 7)))) mergeBitmap.set(to + k);
          }
          x += n;
        }
      }
      if (!any) continue;
      // Under a stored mask the cut keeps one: its pixels with data are those the stored
      // tiles had, the others 0.
      if (masked) {
        const size_t with_data = mergeBitmap.count();
        if (with_data == 0) continue;
        if (with_data < pixels) {
          for (size_t k = 0; k < pixels; ++k)
            if (!mergeBitmap.get(k)) std::memset(cut.data() + k * pixel, 0, pixel);
          cut.resize(shape.pixelBytes());
          cut.insert(cut.end(), mergeBitmap.bytes().begin(), mergeBitmap.bytes().end());
          if (int32_t rc = RasterCodec::encodeMasked(kind, shape, cut.data(), compressionQuality, &coded)) throw int(rc);
          cut.resize(shape.pixelBytes());
          insert(row, col, coded);
          continue;
        }
      }
      if (int32_t rc = RasterCodec::encode(kind, shape, cut.data(), compressionQuality, &coded)) throw int(rc);
      insert(row, col, coded);
    }
  }
}

void svrRasterUpdate::settleShifted(bool restore) {
  DB_INSTANCE* inst = server->instance;
  for (size_t i = 0; i < shiftedBands && i < oldBands.size(); ++i) {
    const QO_RASTERBAND& old = oldBands[i];
    const IntEnvelope was = tile_extent(old);
    const QO_TILE_WINDOW all{was.xmin, was.ymin, was.xmax, was.ymax};
    const int32_t old_top = (old.band_flags >> QO_RASTERBAND_MAX_LEVEL_SHIFT) & QO_RASTERBAND_MAX_LEVEL_MASK;
    if (!restore) {
      DB_rasterband_delete_pyramid(inst, &old, &all, 0, old_top, 0);
      continue;
    }
    // What this update wrote goes, then the stored tiles come back at their places.
    const QO_RASTERBAND& band = bands[i];
    const IntEnvelope now = tile_extent(band);
    const QO_TILE_WINDOW grown{now.xmin, now.ymin, now.xmax, now.ymax};
    const int32_t top = (band.band_flags >> QO_RASTERBAND_MAX_LEVEL_SHIFT) & QO_RASTERBAND_MAX_LEVEL_MASK;
    DB_rasterband_delete_pyramid(inst, &band, &grown, 0, top, 1);
    DB_rasterband_restore_pyramid(inst, &old, &all, 0, old_top);
  }
  if (!restore) return;
  if (!valueKeepsBands())
    for (const QO_RASTERBAND& b : oldBands) DB_rasterband_def_update(inst, &b);
  if (!server->user_trans_open) DB_trans_def_commit(inst);
}

void svrRasterUpdate::settleSetAside(bool restore, const IntEnvelope& changed) {
  DB_INSTANCE* inst = server->instance;
  // A grown raster's bands take their stored size again.
  if (restore && !keptLevels.empty() && !valueKeepsBands())
    for (const QO_RASTERBAND& b : oldBands) DB_rasterband_def_update(inst, &b);
  for (size_t i = 0; i < bands.size(); ++i) {
    const QO_RASTERBAND& band = bands[i];
    const int32_t top = (band.band_flags >> QO_RASTERBAND_MAX_LEVEL_SHIFT) & QO_RASTERBAND_MAX_LEVEL_MASK;
    const int32_t kept = std::min(top, storedLevels(i));
    // The levels a grown raster added go whole.
    if (restore && top > kept) {
      const IntEnvelope first_new = tile_extent(band).getByLevel(kept + 1);
      const QO_TILE_WINDOW all{first_new.xmin, first_new.ymin, first_new.xmax, first_new.ymax};
      DB_rasterband_delete_pyramid(inst, &band, &all, kept + 1, top, 1);
    }
    if (changed.xmin > changed.xmax) continue;
    const QO_TILE_WINDOW base{changed.xmin, changed.ymin, changed.xmax, changed.ymax};
    if (restore && i < oldBands.size() && !keptLevels.empty()) {
      // New tiles where the stored raster had none have no copy to give way to.
      const IntEnvelope was = tile_extent(oldBands[i]);
      const QO_TILE_WINDOW right{std::max(changed.xmin, was.xmax + 1), changed.ymin, changed.xmax, changed.ymax};
      const QO_TILE_WINDOW below{changed.xmin, std::max(changed.ymin, was.ymax + 1), std::min(changed.xmax, was.xmax),
                                 changed.ymax};
      for (const QO_TILE_WINDOW& w : {right, below})
        if (w.min_col <= w.max_col && w.min_row <= w.max_row) DB_rasterband_delete_pyramid(inst, &band, &w, 0, 0, 1);
    }
    if (restore) DB_rasterband_restore_tiles(inst, &band, &base);
    else DB_rasterband_delete_pyramid(inst, &band, &base, 0, 0, 0);
    const int32_t first = band.band_flags & QO_RASTERBAND_SKIP_LEVEL_ONE ? 2 : 1;
    if (first > kept || int32_t(i) >= pyramidsSetAside) continue;
    const IntEnvelope above = changed.getByLevel(first);
    const QO_TILE_WINDOW window{above.xmin, above.ymin, above.xmax, above.ymax};
    if (restore) {
      DB_rasterband_delete_pyramid(inst, &band, &window, first, kept, 1);
      DB_rasterband_restore_pyramid(inst, &band, &window, first, kept);
    } else {
      DB_rasterband_delete_pyramid(inst, &band, &window, first, kept, 0);
    }
  }
  // After the rollback: what was put back stays so.
  if (restore && !server->user_trans_open) DB_trans_def_commit(inst);
}

void svrRasterUpdate::undo() {
  if (failureHook && raster_storage_kind(rasterColumn) != kRasterStorageGeoRaster) failureHook();
}

void svrRasterUpdate::finish() {
  if (successHook && raster_storage_kind(rasterColumn) != kRasterStorageGeoRaster) successHook();
}

namespace {

int32_t update_begin(SVR_STREAM* s, svrRasterOperation** op, int32_t* no_row_update, bool by_id) {
  if (no_row_update) *no_row_update = 0;
  svrRasterUpdate* update = new (std::nothrow) svrRasterUpdate(s, by_id);
  const int32_t rc = raster_operation_begin(update, op);
  if (rc == 0 && *op && no_row_update) *no_row_update = update->noRowUpdate ? 1 : 0;
  return rc;
}

}  // namespace

extern "C" {

int32_t raster_update_begin(SVR_STREAM* s, svrRasterOperation** op, int32_t* no_row_update) {
  return update_begin(s, op, no_row_update, false);
}

int32_t raster_update_by_id_begin(SVR_STREAM* s, svrRasterOperation** op, int32_t* no_row_update) {
  return update_begin(s, op, no_row_update, true);
}

void raster_update_done(svrRasterOperation* op) {
  if (!op) return;
  try {
    op->finish();
  } catch (int) {
  }
  delete op;
}

void raster_update_fail(svrRasterOperation* op) { raster_insert_fail(op); }

}  // extern "C"
