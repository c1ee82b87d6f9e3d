// GeoRaster tiles through a stream: the tile query and the pixel-data query over the
// raster data table of the raster they read, and the block insert into the table of the
// raster written. GeoRaster blocks carry no length prefix and count their bands from 0.
#include <cstdint>
#include <string>

#include "raster_store/ora_geor_query.h"
#include "raster_store/ora_tile_stream_parts.h"
#include "raster_store/ora_raster_column.h"
#include "stream/ora_stream_fetch.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;

// A block as stored: all its bytes are the tile's.
int read_geor_block(OraCursor& c, int col, int32_t tile_size, OraTileStream& t, const unsigned char** data,
                    int32_t* length) {
  if (int rc = ts_read_bytes(c, col, tile_size, t)) return rc;
  if (t.block.size() > size_t(INT32_MAX)) return QO_ROW_TOO_LARGE;
  *data = t.block.empty() ? nullptr : t.block.data();
  *length = int32_t(t.block.size());
  return 0;
}

}  // namespace

Text db_geor_tile_table(const OraTileStream& t) {
  if (t.value_column_id != t.column_id || t.value_data_table.empty()) return t.blocks_table;
  return Text(t.column.owner) + u"." + t.value_data_table;
}

void GeoRasterTileQuery::buildQuery(const Text& table) {
  OraTileStream& t = tiles;
  // A kept text reads the data table it was built for: another one builds it anew.
  reuseStatement = !t.tile_sql.empty() && table == t.tile_table;
  if (reuseStatement) return;
  const QO_RASTERCONSTRAINT& c = *t.constraint;
  Text sql = db_raster_taken_over(t.column)
                 ? Text(u"SELECT ")
                 : u"SELECT /* INDEX (" + table + u" " + db_make_raster_blocks_uk_name(t.column_id) + u") */ ";
  // The band placeholders are numbered by their place, as in the block-table text; the
  // values are band block numbers.
  sql += u"pyramidLevel, bandBlockNumber, rowBlockNumber, columnBlockNumber, rasterBlock FROM " + table +
         u" WHERE rasterId = :rasterId ";
  sql += band_condition(u"bandBlockNumber", c.band_count);
  sql += u"AND pyramidLevel = :pyramidLevel";
  t.tile_sql = sql + ts_window_and_order(c, u"rowBlockNumber", u"columnBlockNumber", u"bandBlockNumber");
  t.tile_table = table;
}

int GeoRasterTileQuery::prepareQuery() {
  OraTileStream& t = tiles;
  t.query_ready = false;
  // A reused text is prepared again: a query's initialisation starts its statement anew.
  if (int rc = t.tile_query.prepare(stream->common.instance, stream, t.tile_sql)) {
    // Not prepared: the next query builds it again.
    t.tile_sql.clear();
    t.tile_table.clear();
    return rc;
  }
  t.current_raster_id = 0;
  t.tiles_fetched = 0;
  t.query_ready = true;
  return 0;
}

int GeoRasterTileQuery::resetQuery(int32_t raster_id) {
  OraTileStream& t = tiles;
  t.raster_band_types = t.raster_pixels = 0;
  const std::vector<QO_RASTERBAND>* bands = db_stream_fetched_raster_bands(stream, raster_id);
  if (bands && !bands->empty()) {
    t.raster_band_types = bands->front().band_types;
    t.raster_pixels = bands->front().block_width * bands->front().block_height;
  }
  // A raster no row of the current fetch holds keeps the text there is.
  Text table;
  if (!db_stream_fetched_raster_table(stream, raster_id, &table) || table.empty()) return 0;
  buildQuery(Text(t.column.owner) + u"." + table);
  if (reuseStatement) return 0;
  if (int rc = prepareQuery()) return rc;
  t.current_raster_id = raster_id;
  return 0;
}

int GeoRasterTileQuery::executeQuery(int32_t raster_id) {
  const QO_RASTERCONSTRAINT& c = *tiles.constraint;
  OraCursor& q = tiles.tile_query;
  int pos = 1;
  int rc = q.setInt(pos++, 0, raster_id);
  // Band block numbers count from 0.
  for (int32_t b = 0; rc == 0 && b < c.band_count; ++b) rc = q.setInt(pos++, 0, c.bands[b] - 1);
  if (rc == 0) rc = q.setInt(pos++, 0, c.level);
  if (c.has_window) {
    const int32_t window[] = {c.window[1], c.window[3], c.window[0], c.window[2]};
    for (int32_t v : window)
      if (rc == 0) rc = q.setInt(pos++, 0, v);
  }
  if (rc == 0) rc = q.executeCount(nullptr);
  return rc;
}

int GeoRasterTileQuery::parseTile(QO_RASTERTILE* tile) {
  OraTileStream& t = tiles;
  OraCursor& c = t.tile_query;
  // Stored places; no origins apply.
  int32_t band = 0;
  int rc = 0;
  if ((rc = ts_int_column(c, 1, &tile->level)) || (rc = ts_int_column(c, 2, &band)) ||
      (rc = ts_int_column(c, 3, &tile->row)) || (rc = ts_int_column(c, 4, &tile->column)))
    return rc;
  tile->rasterband_id = band + 1;
  tile->band_types = t.raster_band_types;
  tile->pixels = t.raster_pixels;
  return read_geor_block(c, 5, t.tile_size, t, &tile->data, &tile->length);
}

void GeorTileDataQuery::defineBlocks(int32_t blockSize) {
  if (blockSize > tiles.pixel_tile_size) tiles.pixel_tile_size = blockSize;
}

int GeorTileDataQuery::queryPixelData(int32_t blockSize) {
  OraTileStream& t = tiles;
  defineBlocks(blockSize);
  const Text table = db_geor_tile_table(t);
  reuseStatement = t.pixel_ready && table == t.pixel_table;
  if (reuseStatement) return 0;
  t.pixel_ready = false;
  if (int rc = t.pixel_query.prepare(
          stream->common.instance, stream,
          u"SELECT rowBlockNumber, columnBlockNumber, rasterBlock FROM " + table +
              u" WHERE rasterID = :raster_id AND pyramidLevel = :rrd_factor AND bandBlockNumber = :rasterband_id "
              u"AND rowBlockNumber >= :miny AND rowBlockNumber <= :maxy AND columnBlockNumber >= :minx AND "
              u"columnBlockNumber <= :maxx"))
    return rc;
  t.pixel_table = table;
  t.pixel_ready = true;
  return 0;
}

int GeorTileDataQuery::executeQuery() {
  OraTileStream& t = tiles;
  OraCursor& c = t.pixel_query;
  int pos = 1;
  int rc = c.setInt(pos++, 0, t.pixel_raster_id);
  // The text names the level before the band.
  const int32_t values[] = {t.pixel_level, t.pixel_band, t.first_row, t.last_row, t.first_col, t.last_col};
  for (int i = 0; rc == 0 && i < 6; ++i) rc = c.setInt(pos++, 0, values[i]);
  if (rc == 0) rc = c.executeCount(nullptr);
  return rc;
}

int GeorTileDataQuery::parseTile(const unsigned char** data, int32_t* length) {
  return read_geor_block(tiles.pixel_query, 3, tiles.pixel_tile_size, tiles, data, length);
}

int db_prepare_geor_block_insert(DB_STREAM* s, int32_t raster_id) {
  OraTileStream& t = *s->tiles;
  // The row of a raster being inserted is written after its blocks, so the stream holds
  // no value of it yet: its blocks go to the column's own table.
  const Text table =
      t.value_column_id == t.column_id && t.value_raster_id == raster_id ? db_geor_tile_table(t) : t.blocks_table;
  if (t.insert_ready && table == t.insert_table) return 0;
  t.insert_ready = false;
  if (int rc = t.single_insert.prepare(s->common.instance, s,
                                       u"INSERT INTO " + table +
                                           u" (rasterId, pyramidLevel, bandBlockNumber, rowBlockNumber, "
                                           u"columnBlockNumber, rasterBlock) VALUES (:raster_id, :rrd_factor, "
                                           u":band_nbr, :row_nbr, :col_nbr, :block_data)"))
    return rc;
  t.insert_table = table;
  t.insert_ready = true;
  return 0;
}

int db_insert_geor_block(DB_STREAM* s, int32_t raster_id, int32_t band, int32_t level, int32_t row, int32_t column,
                         const unsigned char* data, int32_t length) {
  if (length == 0) return 0;
  if (raster_id < 1) {
    MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR,
                     "DB_execute_insert_tile(): a GeoRaster block needs its raster id\n");
    return QO_INVALID_PARAM_VALUE;
  }
  if (band < 1) return QO_INVALID_PARAM_VALUE;
  if (int rc = db_prepare_geor_block_insert(s, raster_id)) return rc;
  OraCursor& c = s->tiles->single_insert;
  int rc = c.setInt(1, 0, raster_id);
  if (rc == 0) rc = c.setInt(2, 0, level);
  if (rc == 0) rc = c.setInt(3, 0, band - 1);
  if (rc == 0) rc = c.setInt(4, 0, row);
  if (rc == 0) rc = c.setInt(5, 0, column);
  if (rc == 0) rc = c.setBlob(6, 0, std::span<const unsigned char>(data + 4, size_t(length)));
  if (rc == 0) rc = c.executeCount(nullptr);
  if (rc) return rc;
  return ts_count_written(s, c, length);
}

}  // namespace vyr::ora
