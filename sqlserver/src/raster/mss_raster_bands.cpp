// Rasters, bands and auxiliary objects of a raster column's tables, and the tile ranges
// of a band's pyramid levels: deleted, or set aside and brought back by negating their
// band id.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "connection/mss_connect.h"
#include "catalog/mss_primary_calls.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_exec.h"
#include "raster/mss_raster_store.h"
#include "stream/mss_shape_values.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend_api.h"
#include "vyr/cli/raster_store/raster_bands.h"
#include "vyr/common/raster_tiles.h"
#include "vyr/core/errlog.h"
#include "vyr/core/raster.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

// The policy is built at the first call and then shared; C++ makes that first initialisation
// happen once even when threads race for it. Being local, it also does not depend on the order in
// which the program's other static objects are set up. It keeps the address of the primary calls,
// so db_primary_calls must go on returning the same lasting object.
const vyr::cli::RasterBandPolicy& band_policy() {
  static const vyr::cli::RasterBandPolicy policy{
      &db_primary_calls(),
      [](const QO_RASTERCOLUMN& column, vyr::cli::RasterSideTable which) {
        using vyr::cli::RasterSideTable;
        // Translates the shared code's table kinds into this backend's. Whatever is not raster,
        // band or aux ends as the block table, so a new kind needs its own branch here or it would
        // be sent to the tiles.
        const RasterTable table = which == RasterSideTable::raster ? RasterTable::raster
                                  : which == RasterSideTable::band ? RasterTable::band
                                  : which == RasterSideTable::aux  ? RasterTable::aux
                                                                   : RasterTable::block;
        return db_raster_table(column, table);
      },
      [](const QO_RASTERCOLUMN& column) {
        // The business table is found by its own name, while the side tables above are named from
        // the raster column's id; both lie in the same database under the same owner.
        return db_raster_qualified(vyr::core::wstr(column.database_name), vyr::core::wstr(column.owner),
                                   vyr::core::wstr(column.table_name));
      },
      db_bracket_identifier,
      // ST_Raster storage keeps the raster and its bands in the business table's value.
      [](const QO_RASTERCOLUMN& column) { return db_raster_storage_kind(column) == kRasterKindStRaster; },
      kBandColumns,
      db_cursor_read_long_value,
      2627,  // a duplicate key
      db_trans_in_user_transaction,
      db_raster_export,
  };
  return policy;
}

}  // namespace

// The bare name is made from the table kind and rastercolumn_id, and table_name plays no part in
// it. The column must therefore have its database, owner and id filled in, even when the caller
// knows the business table.
std::u16string db_raster_table(const QO_RASTERCOLUMN& column, RasterTable table) {
  return db_raster_qualified(vyr::core::wstr(column.database_name), vyr::core::wstr(column.owner),
                             db_raster_table_bare(table, column.rastercolumn_id));
}

// This lookup takes no band policy, because it finds the description from which the other calls
// derive their table names.
int db_raster_column_by_id(DB_INSTANCE* inst, int32_t rastercolumn_id, QO_RASTERCOLUMN* out) {
  return vyr::cli::db_raster_column_by_id(inst, rastercolumn_id, out);
}

// For callers that already hold the column's description; DB_rasterband_get_info_list is the entry
// for those that have only its id.
int db_rasterband_read_list(DB_INSTANCE* inst, const QO_RASTERCOLUMN& column, int32_t raster_id,
                            QO_RASTERBAND** bands, int32_t* count) {
  return vyr::cli::db_rasterband_read_list(band_policy(), inst, column, raster_id, bands, count);
}

int db_rasterband_delete(DB_INSTANCE* inst, const QO_RASTERCOLUMN& column, const QO_RASTERBAND& band) {
  return vyr::cli::db_rasterband_delete(band_policy(), inst, column, band);
}

// The commit flag is handed on, so a caller with further changes in the same unit of work can
// decide when it ends. db_rasterband_delete has no such flag.
int db_raster_delete(DB_INSTANCE* inst, const QO_RASTERCOLUMN& column, int32_t raster_id, int32_t commit) {
  return vyr::cli::db_raster_delete(band_policy(), inst, column, raster_id, commit);
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_raster_def_insert(DB_INSTANCE* inst, const QO_RASTER* raster) {
  return vyr::cli::db_raster_def_insert(band_policy(), inst, raster);
}

// Does the work of db_raster_delete for a caller that knows only ids, so the column's description
// has to be found from rastercolumn_id before the side tables can be named.
int DB_raster_def_delete(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t raster_id, int32_t commit) {
  return vyr::cli::db_raster_def_delete(band_policy(), inst, rastercolumn_id, raster_id, commit);
}

// The unnamed pointer belongs to the common signature and is ignored here; the two ids are enough
// to find the raster.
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

// No raster id is taken, so the highest band id is that of the whole raster column and not of one
// raster.
int DB_rasterband_get_max_id(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t* max_id) {
  return vyr::cli::db_rasterband_get_max_id(band_policy(), inst, rastercolumn_id, max_id);
}

// The column's id is needed beside the band's because every raster column has its own band table.
int DB_rasterband_get_info_by_id(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t rasterband_id,
                                 QO_RASTERBAND* band) {
  return vyr::cli::db_rasterband_get_info_by_id(band_policy(), inst, rastercolumn_id, rasterband_id, band);
}

int DB_rasterband_get_info_list(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t raster_id, QO_RASTERBAND** bands,
                                int32_t* count) {
  return vyr::cli::db_rasterband_get_info_list(band_policy(), inst, rastercolumn_id, raster_id, bands, count);
}

// Tiles that are set aside stay in the block table: those of band 7 are kept under -7, where reads
// of band 7 do not meet them. Band ids must be positive for this, since 0 has no distinct
// negative.
int DB_rasterband_save_pyramid(DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window,
                               int32_t first_level, int32_t last_level) {
  return vyr::cli::db_rasterband_save_pyramid(band_policy(), inst, band, window, first_level, last_level);
}

// The counterpart of the save. Nothing else passed here tells which tiles were set aside, so it
// needs the same band, window and range of levels as the save had.
int DB_rasterband_restore_pyramid(DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window,
                                  int32_t first_level, int32_t last_level) {
  return vyr::cli::db_rasterband_restore_pyramid(band_policy(), inst, band, window, first_level, last_level);
}

int DB_rasterband_delete_pyramid(DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window,
                                 int32_t first_level, int32_t last_level, int32_t current) {
  return vyr::cli::db_rasterband_delete_pyramid(band_policy(), inst, band, window, first_level, last_level, current);
}

// Takes a window but no levels, unlike the pyramid calls above.
int DB_rasterband_restore_tiles(DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window) {
  return vyr::cli::db_rasterband_restore_tiles(band_policy(), inst, band, window);
}

int DB_rasterband_delete_tiles(DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window) {
  return vyr::cli::db_rasterband_delete_tiles(band_policy(), inst, band, window);
}

// The third argument is ignored: the object is found by raster column, band and type. The length
// is returned separately because the bytes are binary and may contain zeros, so the data cannot be
// measured as a string.
int DB_rasterband_get_serialized_object(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t, int32_t rasterband_id,
                                        int32_t type, unsigned char** data, int32_t* length) {
  return vyr::cli::db_rasterband_get_serialized_object(band_policy(), inst, rastercolumn_id, rasterband_id, type, data, length);
}

// Takes its arguments in the same order as the read and ignores the same one. Only this direction
// changes rows, hence the commit flag at the end.
int DB_rasterband_set_serialized_object(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t, int32_t rasterband_id,
                                        int32_t type, const unsigned char* data, int32_t length, int32_t commit) {
  return vyr::cli::db_rasterband_set_serialized_object(band_policy(), inst, rastercolumn_id, rasterband_id, type, data, length, commit);
}

// Takes the column's description instead of its id. The names of the side tables come from its
// database, owner and rastercolumn_id, so those fields must be filled in by the caller.
int DB_rastercolumn_delete_orphans(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  return vyr::cli::db_rastercolumn_delete_orphans(band_policy(), inst, column);
}

}  // extern "C"
