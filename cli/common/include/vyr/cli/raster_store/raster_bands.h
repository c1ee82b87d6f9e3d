// Rasters, bands and auxiliary objects of a raster column's tables for a CLI back-end:
// their rows written, read and deleted, a raster deleted with its bands, the tiles of a
// band's pyramid levels deleted or set aside and brought back, auxiliary objects read and
// written, and the rasters no row holds deleted. The tables' names, how the DBMS keeps
// rasters in values, its long-value read and its failure report are the caller's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/cli/statement/primary_calls.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/raster_records.h"

namespace vyr::cli {

enum class RasterSideTable { raster, band, aux, block };

// The statements a DBMS writes its own way; "%s" stands for the side table (each time it
// appears). The defaults are the first build's forms.
struct RasterBandTexts {
  const char16_t* raster_insert = u"INSERT INTO %s (raster_id, description)            VALUES (?,?)";
  const char16_t* band_insert =
      u"INSERT INTO %s (rasterband_id,sequence_nbr,raster_id,    band_flags,eminx,eminy,emaxx,emaxy,cdate,mdate,name,"
      u"    band_width,band_height,band_types,block_width,    block_height,block_origin_x,block_origin_y)     VALUES "
      u"(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
  const char16_t* band_update =
      u"UPDATE %s SET sequence_nbr = ?,raster_id = ?,       band_flags = ?,eminx = ?, eminy = ?, emaxx = ?,      "
      u"emaxy = ?, mdate = ?, name = ?,band_width = ?, band_height = ?,      band_types = ?, block_width = ?,"
      u"block_height = ?, block_origin_x = ?,      block_origin_y = ? WHERE rasterband_id = ?";
  // After the band rows' select: every band of the column, or one raster's.
  const char16_t* band_list_all = u" ORDER BY rasterband_id";
  const char16_t* aux_insert = u"INSERT INTO %s (rasterband_id, type, object) VALUES (?, ?, ?)";
  // The window statements: band id, level, first and last row, first and last column.
  const char16_t* block_delete =
      u"DELETE FROM %s WHERE rasterband_id = ? AND rrd_factor = ?   AND row_nbr >= ? AND row_nbr <= ? AND col_nbr >= ? "
      u"AND col_nbr <= ?";
  const char16_t* block_negate =
      u"UPDATE %s SET rasterband_id = -rasterband_id WHERE rasterband_id = ?    AND rrd_factor = ? AND row_nbr >= ? "
      u"AND row_nbr <= ? AND col_nbr >= ?    AND col_nbr <= ?";
  // Live tiles of the window that have a set-aside copy at their place.
  const char16_t* block_delete_shadowed =
      u"DELETE FROM %s WHERE EXISTS (SELECT * FROM %s a WHERE a.rasterband_id = ? AND a.rrd_factor = ? AND a.row_nbr "
      u">= ? AND a.row_nbr <= ? AND a.col_nbr >= ? AND a.col_nbr <= ? AND a.rasterband_id = -%s.rasterband_id AND "
      u"a.rrd_factor = %s.rrd_factor AND a.row_nbr = %s.row_nbr AND a.col_nbr = %s.col_nbr)";
};

struct RasterBandPolicy {
  const PrimaryCalls* calls;
  // A side table of the raster column, and its business table.
  std::u16string (*table)(const QO_RASTERCOLUMN& column, RasterSideTable which);
  std::u16string (*business_table)(const QO_RASTERCOLUMN& column);
  std::u16string (*quote_identifier)(std::u16string_view name);
  // Whether the column keeps its rasters and bands in the business table's values: it
  // has no band table and leaves no raster behind.
  bool (*in_value)(const QO_RASTERCOLUMN& column);
  // The select list of a band row.
  const char16_t* band_columns;
  // A long value of the current row, in whatever pieces it comes.
  int (*read_long_value)(vyr::odbc::CliCursor* cursor, int16_t column, std::vector<uint8_t>* value, bool* null);
  // The native code of a duplicate key: the auxiliary object exists.
  int32_t duplicate_key_code;
  int (*in_user_transaction)(const DB_INSTANCE* inst);
  // An export's failure logged with its message; the code it returns.
  int (*export_failure)(DB_INSTANCE* inst, const char* message, int rc);
  // The DBMS's own texts; null: the defaults.
  const RasterBandTexts* texts = nullptr;
  // Raster and band rows written or deleted on their own commit outside a user
  // transaction (a raster's deletion commits its bands with it, as its flag says).
  bool row_writes_commit = false;
  // A read of a raster without a row leaves the record cleared.
  bool clear_missing_raster = false;
};

// The raster column by id, without its coordinate reference.
int db_raster_column_by_id(DB_INSTANCE* inst, int32_t rastercolumn_id, QO_RASTERCOLUMN* out);
// Band rows of a raster (raster id > 0) or of the whole column, by band id: a malloc'ed
// array (null for none).
int db_rasterband_read_list(const RasterBandPolicy& p, DB_INSTANCE* inst, const QO_RASTERCOLUMN& column,
                            int32_t raster_id, QO_RASTERBAND** bands, int32_t* count);
// A band's tiles at every level, its auxiliary objects and its row; nothing committed.
int db_rasterband_delete(const RasterBandPolicy& p, DB_INSTANCE* inst, const QO_RASTERCOLUMN& column,
                         const QO_RASTERBAND& band);
// A raster with all its bands, then its row; commit 1 commits at the end.
int db_raster_delete(const RasterBandPolicy& p, DB_INSTANCE* inst, const QO_RASTERCOLUMN& column, int32_t raster_id,
                     int32_t commit);

// The exports' bodies.
int db_raster_def_insert(const RasterBandPolicy& p, DB_INSTANCE* inst, const QO_RASTER* raster);
int db_raster_def_delete(const RasterBandPolicy& p, DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t raster_id, int32_t commit);
int db_raster_get_info_by_id(const RasterBandPolicy& p, DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t raster_id, QO_RASTER* raster);
int db_raster_get_max_id(const RasterBandPolicy& p, DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t* max_id);
int db_rasterband_def_insert(const RasterBandPolicy& p, DB_INSTANCE* inst, const QO_RASTERBAND* band);
int db_rasterband_def_update(const RasterBandPolicy& p, DB_INSTANCE* inst, const QO_RASTERBAND* band);
int db_rasterband_def_delete(const RasterBandPolicy& p, DB_INSTANCE* inst, const QO_RASTERBAND* band);
int db_rasterband_get_max_id(const RasterBandPolicy& p, DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t* max_id);
int db_rasterband_get_info_by_id(const RasterBandPolicy& p, DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t rasterband_id,
                                 QO_RASTERBAND* band);
int db_rasterband_get_info_list(const RasterBandPolicy& p, DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t raster_id, QO_RASTERBAND** bands,
                                int32_t* count);
int db_rasterband_save_pyramid(const RasterBandPolicy& p, DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window,
                               int32_t first_level, int32_t last_level);
int db_rasterband_restore_pyramid(const RasterBandPolicy& p, DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window,
                                  int32_t first_level, int32_t last_level);
int db_rasterband_delete_pyramid(const RasterBandPolicy& p, DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window,
                                 int32_t first_level, int32_t last_level, int32_t current);
int db_rasterband_restore_tiles(const RasterBandPolicy& p, DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window);
int db_rasterband_delete_tiles(const RasterBandPolicy& p, DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window);
int db_rasterband_get_serialized_object(const RasterBandPolicy& p, DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t rasterband_id,
                                        int32_t type, unsigned char** data, int32_t* length);
int db_rasterband_set_serialized_object(const RasterBandPolicy& p, DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t rasterband_id,
                                        int32_t type, const unsigned char* data, int32_t length, int32_t commit);
int db_rastercolumn_delete_orphans(const RasterBandPolicy& p, DB_INSTANCE* inst, const QO_RASTERCOLUMN* column);

}  // namespace vyr::cli
