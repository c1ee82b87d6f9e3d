// The query classes of a GeoRaster column: the band records of a stream's fetched values
// (read from their metadata documents), the operations over one value's metadata, the
// tile query and the pixel-data query over its raster data table, and the block insert.
// Each is made for one call on the stream, whose members hold what outlives the call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "statement/ora_vya.h"
#include "stream/ora_st_raster_values.h"
#include "stream/ora_stream.h"
#include "stream/ora_tile_stream.h"
#include "vyr/raster_column_record.h"
#include "vyr/raster_records.h"

namespace vyr::ora {

// The band statement of up to `rows` rasters and the rows it fetches: one result row a
// raster, in ascending raster id, its column arrays holding a row each. It is kept with
// the stream's fetch (prepared once a stream query) and run after each array fetch.
class GeoRasterBandQuery {
 public:
  GeoRasterBandQuery(DB_STREAM* stream, const QO_RASTERCOLUMN& column, int32_t rows);
  ~GeoRasterBandQuery();
  GeoRasterBandQuery(const GeoRasterBandQuery&) = delete;
  GeoRasterBandQuery& operator=(const GeoRasterBandQuery&) = delete;

  // The fetch's object column defined as MDSYS.SDO_GEORASTER objects for `rows` rows.
  static int32_t initFetchArrays(DB_STREAM* stream, DB_VYA* vya, int32_t position, int32_t rows,
                                 OraStRasterFetch* out);

  // bandSql: the twenty metadata items of the rasters ":rid1" to ":rid<rows>".
  void buildQuery();
  // bandSql prepared on bandStatement, its columns defined, the ids bound.
  int32_t prepareQuery();
  // rasterItems from the first `fetched` rows of `geoRasterFetch`: (raster id, row) of
  // each row with a raster, by raster id.
  int32_t matchRasters(const OraStRasterFetch& geoRasterFetch, int32_t fetched);
  // The band records of the items, one list a fetched row: each raster's every row gets
  // the whole list. -446, -51, -12.
  int32_t fetchBands(std::vector<std::vector<QO_RASTERBAND>>* slots);
  // Runs bandStatement for `rows` ids: the result rows in *found.
  int32_t executeBandQuery(int32_t rows, int32_t* found);
  // The band records of the raster of result row `row` (throws a code on refusal).
  void processMetaData(int32_t row, int32_t raster_id, std::vector<QO_RASTERBAND>* out) const;

  static int32_t getPixelType(DB_STREAM* stream, const std::u16string& cell_depth);
  // The stream's extended error set to `code` and `message`, printed under `function`;
  // throws `code`.
  [[noreturn]] static void raiseError(DB_STREAM* stream, int32_t code, const char* function,
                                      const char16_t* message);

  // The bound ids: raster ids of the rasters fetched (each once), 0 for the rest.
  std::vector<int32_t> ids;

 private:
  struct Row;
  DB_STREAM* stream;
  QO_RASTERCOLUMN rasterColumn{};
  int32_t n;
  std::u16string bandSql;
  DB_VYA bandStatement{};
  bool made = false;
  std::vector<std::pair<int32_t, int32_t>> rasterItems;
  std::vector<int32_t> exists;
  std::vector<VYRWCHAR> shorts, longs;
  std::vector<int16_t> ind;
};

// Operations over a GeoRaster value's metadata, on the stream they serve.
class GeoRasterQuery {
 public:
  explicit GeoRasterQuery(DB_STREAM* stream) : stream(stream) {}
  // The raster's columns and rows and its block sizes (out[0..3]), of the row `row`
  // selects in `rasterColumn`'s table, its parameters and row id bound. -235 for no row,
  // -12 without memory.
  int32_t getDimension(const QO_RASTERCOLUMN& rasterColumn, OraRasterUpdateRow* row, bool by_id, int32_t out[4]);
  // 1 NN, 2 BILINEAR, 3 CUBIC; -446 otherwise.
  int32_t getResamplingType(const std::u16string& name) const;
  // 0 none, 4 DEFLATE, 6 JPEG-F; -446 otherwise.
  int32_t getCompression(const std::u16string& name) const;

 private:
  int32_t dimension(const QO_RASTERCOLUMN& rasterColumn, OraRasterUpdateRow* row, bool by_id, int32_t out[4]);
  DB_STREAM* stream;
};

// The raster data table that holds the GeoRaster blocks the stream reads and writes:
// that of the stream's value, or the column's own, qualified by the column's owner.
std::u16string db_geor_tile_table(const OraTileStream& tiles);

// The tile query of the current raster over its raster data table: the constraint's
// bands as band block numbers, its level, window and order.
class GeoRasterTileQuery {
 public:
  GeoRasterTileQuery(DB_STREAM* stream, OraTileStream& tiles) : stream(stream), tiles(tiles) {}
  // tileSql over `table`; a text kept for that table is reused.
  void buildQuery(const std::u16string& table);
  // tileSql prepared on the tile statement.
  int prepareQuery();
  // The raster's tiles come from the data table its fetched row names, with the band
  // types and pixel count of its first band.
  int resetQuery(int32_t raster_id);
  // The binds of raster `raster_id`, then the statement run.
  int executeQuery(int32_t raster_id);
  // The current row as a tile: its stored place, band block number + 1, its block whole.
  int parseTile(QO_RASTERTILE* tile);

  bool reuseStatement = false;
  bool ownSession = false;

 private:
  DB_STREAM* stream;
  OraTileStream& tiles;
};

// The pixel-data query of one band, level and block window of the stream's raster.
class GeorTileDataQuery {
 public:
  GeorTileDataQuery(DB_STREAM* stream, OraTileStream& tiles) : stream(stream), tiles(tiles) {}
  // The statement over the raster's data table, prepared once for it; nothing runs here.
  int queryPixelData(int32_t blockSize);
  // Rows of blocks up to `blockSize` bytes.
  void defineBlocks(int32_t blockSize);
  // The binds of the read, then the statement run.
  int executeQuery();
  // The current row's block: all its bytes are the tile's.
  int parseTile(const unsigned char** data, int32_t* length);

  bool reuseStatement = false;
  bool ownSession = false;

 private:
  DB_STREAM* stream;
  OraTileStream& tiles;
};

// The raster data table a GeoRaster block of `raster_id` goes into, and the insert
// prepared on it (again when the table changes).
int db_prepare_geor_block_insert(DB_STREAM* stream, int32_t raster_id);
// One block of raster `raster_id`: nothing for 0 bytes, else band - 1 as its band block
// number, its bytes after the 4 reserved ones; counted towards the stream's commit.
int db_insert_geor_block(DB_STREAM* stream, int32_t raster_id, int32_t band, int32_t level, int32_t row,
                         int32_t column, const unsigned char* data, int32_t length);

}  // namespace vyr::ora
