// Rasters, bands and auxiliary objects of a raster column's tables on DB2, the tile
// ranges of a band's pyramid levels, and the rasters no row holds any more: the shared
// bodies with DB2's texts and names. Row writes commit on their own outside a user
// transaction; inside one they are the client's.
#include <cstdint>
#include <string>

#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "connection/db2_instance.h"
#include "raster_store/db2_raster_columns.h"
#include "transactions/db2_transactions.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend_api.h"
#include "vyr/cli/raster_store/raster_bands.h"
#include "vyr/cli/stream/shape_refs.h"
#include "vyr/core/wstring.h"
#include "vyr/raster_records.h"

namespace vyr::db2 {

using vyr::cli::RasterSideTable;

std::u16string db_raster_side_table_bare(int32_t rastercolumn_id, RasterSideTable which) {
  const char16_t* prefix = which == RasterSideTable::raster ? u"VYR_RAS_"
                           : which == RasterSideTable::band ? u"VYR_BND_"
                           : which == RasterSideTable::aux  ? u"VYR_AUX_"
                                                            : u"VYR_BLK_";
  return prefix + vyr::core::widen(std::to_string(rastercolumn_id));
}

std::u16string db_raster_side_table(const QO_RASTERCOLUMN& column, RasterSideTable which) {
  const std::u16string owner = vyr::core::wstr(column.owner);
  const std::u16string bare = db_raster_side_table_bare(column.rastercolumn_id, which);
  return owner.empty() ? bare : owner + u"." + bare;
}

namespace {

const vyr::cli::RasterBandTexts kTexts = [] {
  vyr::cli::RasterBandTexts t;
  t.raster_insert = u"INSERT INTO %s (raster_id, description) VALUES (?, ?)";
  t.band_insert =
      u"INSERT INTO %s (rasterband_id, sequence_nbr, raster_id, band_flags, eminx, eminy, emaxx, emaxy, cdate, mdate, "
      u"name, band_width, band_height, band_types, block_width, block_height, block_origin_x, block_origin_y) VALUES "
      u"(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
  t.band_update =
      u"UPDATE %s SET sequence_nbr = ?, raster_id = ?, band_flags = ?, eminx = ?, eminy = ?, emaxx = ?, emaxy = ?, "
      u"mdate = ?, name = ?, band_width = ?, band_height = ?, band_types = ?, block_width = ?, block_height = ?, "
      u"block_origin_x = ?, block_origin_y = ? WHERE rasterband_id = ?";
  t.band_list_all = u"";
  t.aux_insert = u"INSERT INTO %s (rasterband_id, type, object) VALUES (?,?,?)";
  t.block_delete =
      u"DELETE FROM %s WHERE rasterband_id = ? AND rrd_factor = ? AND row_nbr >= ? AND row_nbr <= ? AND col_nbr >= ? "
      u"AND col_nbr <= ?";
  t.block_negate =
      u"UPDATE %s SET rasterband_id = -rasterband_id WHERE rasterband_id = ? AND rrd_factor = ? AND row_nbr >= ? AND "
      u"row_nbr <= ? AND col_nbr >= ? AND col_nbr <= ?";
  t.block_delete_shadowed =
      u"DELETE FROM %s WHERE (rasterband_id, rrd_factor, row_nbr, col_nbr) IN (SELECT a.rasterband_id, a.rrd_factor, "
      u"a.row_nbr, a.col_nbr FROM %s a, %s b WHERE a.rasterband_id = ? AND a.rrd_factor = ? AND a.row_nbr >= ? AND "
      u"a.row_nbr <= ? AND a.col_nbr >= ? AND a.col_nbr <= ? AND a.rasterband_id = -b.rasterband_id AND a.rrd_factor "
      u"= b.rrd_factor AND a.row_nbr = b.row_nbr AND a.col_nbr = b.col_nbr)";
  return t;
}();

const vyr::cli::RasterBandPolicy& band_policy() {
  static const vyr::cli::RasterBandPolicy policy = [] {
    vyr::cli::RasterBandPolicy p{};
    p.calls = &db2_primary_calls();
    p.table = db_raster_side_table;
    p.business_table = [](const QO_RASTERCOLUMN& c) {
      return vyr::core::wstr(c.owner) + u"." + vyr::core::wstr(c.table_name);
    };
    p.quote_identifier = [](std::u16string_view name) { return db_delimited_identifier(name); };
    // DB2 keeps every raster in the column's own tables.
    p.in_value = [](const QO_RASTERCOLUMN&) { return false; };
    p.band_columns =
        u"rasterband_id, sequence_nbr, raster_id, band_flags, eminx, eminy, emaxx, emaxy, cdate, mdate, band_width, "
        u"band_height, block_width, block_height, block_origin_x, block_origin_y, band_types, name";
    p.read_long_value = vyr::cli::db_cursor_read_long_value;
    p.duplicate_key_code = -803;
    p.in_user_transaction = db_trans_in_user_trans;
    p.export_failure = db_raster_export_failure;
    p.texts = &kTexts;
    p.row_writes_commit = true;
    p.clear_missing_raster = true;
    return p;
  }();
  return policy;
}

}  // namespace

}  // namespace vyr::db2

using vyr::db2::band_policy;

extern "C" {

int DB_raster_def_insert(DB_INSTANCE* inst, const QO_RASTER* raster) {
  return vyr::cli::db_raster_def_insert(band_policy(), inst, raster);
}

int DB_raster_def_delete(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t raster_id, int32_t commit) {
  return vyr::cli::db_raster_def_delete(band_policy(), inst, rastercolumn_id, raster_id, commit);
}

int DB_raster_get_info_by_id(DB_INSTANCE* inst, void*, int32_t rastercolumn_id, int32_t raster_id, QO_RASTER* raster) {
  return vyr::cli::db_raster_get_info_by_id(band_policy(), inst, rastercolumn_id, raster_id, raster);
}

int DB_raster_get_max_id(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t* max_id) {
  return vyr::cli::db_raster_get_max_id(band_policy(), inst, rastercolumn_id, max_id);
}

int DB_rasterband_def_insert(DB_INSTANCE* inst, const QO_RASTERBAND* band) {
  return vyr::cli::db_rasterband_def_insert(band_policy(), inst, band);
}

int DB_rasterband_def_update(DB_INSTANCE* inst, const QO_RASTERBAND* band) {
  return vyr::cli::db_rasterband_def_update(band_policy(), inst, band);
}

int DB_rasterband_def_delete(DB_INSTANCE* inst, const QO_RASTERBAND* band) {
  return vyr::cli::db_rasterband_def_delete(band_policy(), inst, band);
}

int DB_rasterband_get_max_id(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t* max_id) {
  return vyr::cli::db_rasterband_get_max_id(band_policy(), inst, rastercolumn_id, max_id);
}

int DB_rasterband_get_info_by_id(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t rasterband_id,
                                 QO_RASTERBAND* band) {
  return vyr::cli::db_rasterband_get_info_by_id(band_policy(), inst, rastercolumn_id, rasterband_id, band);
}

int DB_rasterband_get_info_list(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t raster_id, QO_RASTERBAND** bands,
                                int32_t* count) {
  return vyr::cli::db_rasterband_get_info_list(band_policy(), inst, rastercolumn_id, raster_id, bands, count);
}

int DB_rasterband_save_pyramid(DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window,
                               int32_t first_level, int32_t last_level) {
  return vyr::cli::db_rasterband_save_pyramid(band_policy(), inst, band, window, first_level, last_level);
}

int DB_rasterband_restore_pyramid(DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window,
                                  int32_t first_level, int32_t last_level) {
  return vyr::cli::db_rasterband_restore_pyramid(band_policy(), inst, band, window, first_level, last_level);
}

int DB_rasterband_delete_pyramid(DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window,
                                 int32_t first_level, int32_t last_level, int32_t current) {
  return vyr::cli::db_rasterband_delete_pyramid(band_policy(), inst, band, window, first_level, last_level, current);
}

int DB_rasterband_restore_tiles(DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window) {
  return vyr::cli::db_rasterband_restore_tiles(band_policy(), inst, band, window);
}

int DB_rasterband_delete_tiles(DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window) {
  return vyr::cli::db_rasterband_delete_tiles(band_policy(), inst, band, window);
}

int DB_rasterband_set_serialized_object(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t, int32_t rasterband_id,
                                        int32_t type, const unsigned char* data, int32_t length, int32_t commit) {
  return vyr::cli::db_rasterband_set_serialized_object(band_policy(), inst, rastercolumn_id, rasterband_id, type, data,
                                                       length, commit);
}

int DB_rastercolumn_delete_orphans(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  return vyr::cli::db_rastercolumn_delete_orphans(band_policy(), inst, column);
}

}  // extern "C"
