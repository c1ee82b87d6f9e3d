// Rasters, bands and auxiliary objects of a raster column's tables on Informix, the tile
// ranges of a band's pyramid levels and the rasters no row holds any more: the shared
// bodies with Informix's texts (band and block statements naming their table in
// AVOID_FULL) and the column's tables in its database and owner. Row writes commit on
// their own outside a user transaction; inside one they are the client's.
#include <string>
#include <string_view>

#include "catalog/ifx_names.h"
#include "catalog/ifx_primary_calls.h"
#include "connection/ifx_instance.h"
#include "raster_store/ifx_raster_columns.h"
#include "raster_store/ifx_raster_statements.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend_api.h"
#include "vyr/cli/raster_store/raster_bands.h"
#include "vyr/cli/stream/shape_refs.h"
#include "vyr/core/wstring.h"
#include "vyr/raster_records.h"

namespace vyr::informix {

namespace {

using vyr::cli::RasterSideTable;

// Passed to the band policy as its table namer: the stem for the chosen side table comes from
// db_raster_side_stem, and the record supplies the rest of the name.
std::u16string raster_side_table(const QO_RASTERCOLUMN& column, RasterSideTable which) {
  return db_make_raster_side_table_name_for_column(column, db_raster_side_stem(which));
}

// The one table of Informix answers that the entry points below hand to the shared bodies. It is a
// function-local static, so it is built at the first call, once even when threads race for it, and
// after that it is only read. A field not set here keeps the default that the empty braces give
// it.
const vyr::cli::RasterBandPolicy& band_policy() {
  static const vyr::cli::RasterBandPolicy policy = [] {
    vyr::cli::RasterBandPolicy p{};
    p.calls = &ifx_primary_calls();
    p.table = raster_side_table;
    // The business table as database:owner.table, for example parks:gis.lots. The three parts are
    // joined as they stand in the record, so the record must already carry its database and owner.
    p.business_table = [](const QO_RASTERCOLUMN& c) {
      return vyr::core::wstr(c.database_name) + u":" + vyr::core::wstr(c.owner) + u"." +
             vyr::core::wstr(c.table_name);
    };
    // Informix keeps every raster in the column's own tables: no name of the column is
    // written into a statement.
    p.quote_identifier = [](std::u16string_view name) { return std::u16string(name); };
    // False for each column: no raster lives inside the business table's own value, so the side
    // tables are the place to read and write.
    p.in_value = [](const QO_RASTERCOLUMN&) { return false; };
    // All 18 columns of the bands table, in an order that differs from CREATE TABLE: there name
    // comes fourth, here it is last. Whatever reads the result by position must follow this list,
    // and a column added to the table has to be added here too.
    p.band_columns =
        u"rasterband_id, sequence_nbr, raster_id, band_flags, eminx, eminy, emaxx, emaxy, cdate, mdate, band_width, "
        u"band_height, block_width, block_height, block_origin_x, block_origin_y, band_types, name";
    p.read_long_value = vyr::cli::db_cursor_read_long_value;
    // Informix's error for a broken unique constraint. The rasters and bands tables declare such
    // constraints, so inserting a raster_id or rasterband_id that is already there fails with this
    // code.
    p.duplicate_key_code = -268;
    p.in_user_transaction = [](const DB_INSTANCE* inst) { return int(inst->user_trans_active != 0); };
    p.export_failure = db_raster_export_failure;
    // The band update and the two block range statements, with %s where the table name goes; the
    // reference stays valid because those texts are a static as well.
    p.texts = &db_raster_band_texts();
    p.row_writes_commit = true;
    p.clear_missing_raster = true;
    return p;
  }();
  return policy;
}

}  // namespace

}  // namespace vyr::informix

using vyr::informix::band_policy;

extern "C" {

// Like the other entry points here, this one checks no pointer itself: the arguments go on as
// given and the shared body's code comes back unchanged.
int DB_raster_def_insert(DB_INSTANCE* inst, const QO_RASTER* raster) {
  return vyr::cli::db_raster_def_insert(band_policy(), inst, raster);
}

int DB_raster_def_delete(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t raster_id, int32_t commit) {
  return vyr::cli::db_raster_def_delete(band_policy(), inst, rastercolumn_id, raster_id, commit);
}

// The unnamed pointer is accepted for the signature's sake and ignored; the two ids alone select
// the raster.
int DB_raster_get_info_by_id(DB_INSTANCE* inst, void*, int32_t rastercolumn_id, int32_t raster_id, QO_RASTER* raster) {
  return vyr::cli::db_raster_get_info_by_id(band_policy(), inst, rastercolumn_id, raster_id, raster);
}

int DB_raster_get_max_id(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t* max_id) {
  return vyr::cli::db_raster_get_max_id(band_policy(), inst, rastercolumn_id, max_id);
}

// The bands table allows a rasterband_id once and a pair of raster_id and sequence_nbr once, so
// raster 5 cannot hold two bands with sequence number 1.
int DB_rasterband_def_insert(DB_INSTANCE* inst, const QO_RASTERBAND* band) {
  return vyr::cli::db_rasterband_def_insert(band_policy(), inst, band);
}

// The band_update text finds the row by rasterband_id and leaves out cdate, so a band keeps its
// creation date however often it is updated.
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

// The block texts match a single rrd_factor, so a range of levels 1 to 3 needs three runs of a
// statement, each over a window of its own level.
int DB_rasterband_save_pyramid(DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window,
                               int32_t first_level, int32_t last_level) {
  return vyr::cli::db_rasterband_save_pyramid(band_policy(), inst, band, window, first_level, last_level);
}

// Setting aside negates the band id, and negating again undoes it: blocks of band 7 stored under
// -7 are found with -7 and become 7 once more.
int DB_rasterband_restore_pyramid(DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window,
                                  int32_t first_level, int32_t last_level) {
  return vyr::cli::db_rasterband_restore_pyramid(band_policy(), inst, band, window, first_level, last_level);
}

int DB_rasterband_delete_pyramid(DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window,
                                 int32_t first_level, int32_t last_level, int32_t current) {
  return vyr::cli::db_rasterband_delete_pyramid(band_policy(), inst, band, window, first_level, last_level, current);
}

// Takes a window but no level, unlike the pyramid calls above.
int DB_rasterband_restore_tiles(DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window) {
  return vyr::cli::db_rasterband_restore_tiles(band_policy(), inst, band, window);
}

int DB_rasterband_delete_tiles(DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window) {
  return vyr::cli::db_rasterband_delete_tiles(band_policy(), inst, band, window);
}

// The unnamed integer between the column id and the band id is ignored: an auxiliary object is
// keyed by band id and type alone, as the table's unique constraint has it.
int DB_rasterband_get_serialized_object(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t, int32_t rasterband_id,
                                        int32_t type, unsigned char** data, int32_t* length) {
  return vyr::cli::db_rasterband_get_serialized_object(band_policy(), inst, rastercolumn_id, rasterband_id, type, data,
                                                       length);
}

// Ignores the same unnamed integer as the getter, so both find an object by the same key.
int DB_rasterband_set_serialized_object(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t, int32_t rasterband_id,
                                        int32_t type, const unsigned char* data, int32_t length, int32_t commit) {
  return vyr::cli::db_rasterband_set_serialized_object(band_policy(), inst, rastercolumn_id, rasterband_id, type, data,
                                                       length, commit);
}

// A raster becomes an orphan when the trigger procedure sees a row deleted, or its raster id set
// to null, and sets the raster's raster_flags to its raster_id.
int DB_rastercolumn_delete_orphans(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  return vyr::cli::db_rastercolumn_delete_orphans(band_policy(), inst, column);
}

}  // extern "C"
