// Exports of raster columns stored by the back-end: the raster-column rows and their side
// tables, rasters and bands, auxiliary objects, tiles and pyramid levels.
#pragma once

#include <cstdint>

#include "vyr/raster_column_record.h"
#include "vyr/raster_records.h"
#include "vyr/reginfo.h"
#include "vyr/types.h"

struct DB_INSTANCE;
struct DB_STREAM;
struct DB_STATE_SELECT;

extern "C" {
// Reads. The record's coordinate reference is filled when the caller gives one (its
// description a buffer of 1,024 bytes), else left null. -226 when there is no such column.
VYR_EXPORT int DB_rastercolumn_get_info_by_id(DB_INSTANCE* inst, DB_STREAM* stream, int32_t rastercolumn_id,
                                              QO_RASTERCOLUMN* column);
// table [[database.]owner.]table, owner defaulting to user (the current user when null);
// column null for the table's only raster column.
VYR_EXPORT int DB_rastercolumn_get_info_by_name(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table,
                                                const VYRWCHAR* column, const VYRWCHAR* user,
                                                QO_RASTERCOLUMN* out);
// The raster columns the current user may read, as one malloc'ed block (records, then
// their coordinate references and texts); the caller frees the block.
VYR_EXPORT int DB_rastercolumn_get_info_list(DB_INSTANCE* inst, QO_RASTERCOLUMN** list, int32_t* count);
// The raster columns made for views of a base column: a malloc'ed array, null for none.
VYR_EXPORT int DB_view_rastercolumn_get_ids(DB_INSTANCE* inst, int32_t base_rastercolumn_id, int32_t* count,
                                            int32_t** ids);

// A new raster column checked against its table (-96, -162, -443, -114, -26); the record
// gets its owner, database, unqualified table name and storage kind.
VYR_EXPORT int DB_rastercolumn_verify_table(DB_INSTANCE* inst, QO_RASTERCOLUMN* column);
VYR_EXPORT int DB_rastercolumn_create_tables(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column);
VYR_EXPORT int DB_rastercolumn_drop_tables(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column);
VYR_EXPORT int DB_rastercolumn_truncate_tables(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column,
                                               const DB_REGINFO* registration);
// Adds the column (and its index, delete trigger, adds-table column) to the user table.
VYR_EXPORT int DB_rastercolumn_alter_user_table(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column,
                                                const DB_REGINFO* registration);
VYR_EXPORT int DB_rastercolumn_create_user_trigger(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column);
VYR_EXPORT int DB_rastercolumn_drop_user_trigger(DB_INSTANCE* inst, int32_t rastercolumn_id);
// Drops the column from the user table (and its adds table); -37 when it is gone already.
VYR_EXPORT int DB_rastercolumn_set_null(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column,
                                        const DB_REGINFO* registration);
VYR_EXPORT int DB_rastercolumn_create_views(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column);
VYR_EXPORT int DB_rastercolumn_drop_views(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column);
// Privileges 2 SELECT, 4 UPDATE, 8 INSERT, 16 DELETE on the user table and the side tables.
VYR_EXPORT int DB_rastercolumn_grant_access(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t privileges,
                                            int32_t with_grant_option, const VYRWCHAR* grantee);
VYR_EXPORT int DB_rastercolumn_revoke_access(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t privileges,
                                             const VYRWCHAR* grantee);
// Deletes the rasters the user table's delete trigger marked.
VYR_EXPORT int DB_rastercolumn_delete_orphans(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column);

// Rasters.
VYR_EXPORT int DB_raster_def_insert(DB_INSTANCE* inst, const QO_RASTER* raster);
// With its bands, their auxiliary objects and tiles; commit 1 commits at the end.
VYR_EXPORT int DB_raster_def_delete(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t raster_id,
                                    int32_t commit);
// -233 for a raster id without a row.
VYR_EXPORT int DB_raster_get_info_by_id(DB_INSTANCE* inst, void* reserved, int32_t rastercolumn_id,
                                        int32_t raster_id, QO_RASTER* raster);
VYR_EXPORT int DB_raster_get_max_id(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t* max_id);

// Bands.
VYR_EXPORT int DB_rasterband_def_insert(DB_INSTANCE* inst, const QO_RASTERBAND* band);
VYR_EXPORT int DB_rasterband_def_update(DB_INSTANCE* inst, const QO_RASTERBAND* band);
VYR_EXPORT int DB_rasterband_def_delete(DB_INSTANCE* inst, const QO_RASTERBAND* band);
VYR_EXPORT int DB_rasterband_get_max_id(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t* max_id);
// A band id without a row leaves the record zeroed and succeeds.
VYR_EXPORT int DB_rasterband_get_info_by_id(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t rasterband_id,
                                            QO_RASTERBAND* band);
// The bands of a raster (all bands for raster id 0) as one malloc'ed array.
VYR_EXPORT int DB_rasterband_get_info_list(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t raster_id,
                                           QO_RASTERBAND** bands, int32_t* count);
// Tile windows of one level: level n+1 covers each bound halved.
VYR_EXPORT int DB_rasterband_save_pyramid(DB_INSTANCE* inst, const QO_RASTERBAND* band, const QO_TILE_WINDOW* window,
                                          int32_t first_level, int32_t last_level);
VYR_EXPORT int DB_rasterband_restore_pyramid(DB_INSTANCE* inst, const QO_RASTERBAND* band,
                                             const QO_TILE_WINDOW* window, int32_t first_level,
                                             int32_t last_level);
// current 1 deletes the band's tiles, 0 their saved copies.
VYR_EXPORT int DB_rasterband_delete_pyramid(DB_INSTANCE* inst, const QO_RASTERBAND* band,
                                            const QO_TILE_WINDOW* window, int32_t first_level, int32_t last_level,
                                            int32_t current);
VYR_EXPORT int DB_rasterband_restore_tiles(DB_INSTANCE* inst, const QO_RASTERBAND* band,
                                           const QO_TILE_WINDOW* window);
// Level 0 tiles of a window.
VYR_EXPORT int DB_rasterband_delete_tiles(DB_INSTANCE* inst, const QO_RASTERBAND* band,
                                          const QO_TILE_WINDOW* window);
// Auxiliary objects (colour maps, statistics) of a band by type; the buffer is
// malloc'ed for the caller, empty with length 0 when the band has none of the type.
// The raster id names the row whose value holds the objects where a storage kind keeps
// them there (Oracle's GeoRaster); the block tables find them by the band alone.
VYR_EXPORT int DB_rasterband_get_serialized_object(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t raster_id,
                                                   int32_t rasterband_id, int32_t type, unsigned char** data,
                                                   int32_t* length);
VYR_EXPORT int DB_rasterband_set_serialized_object(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t raster_id,
                                                   int32_t rasterband_id, int32_t type, const unsigned char* data,
                                                   int32_t length, int32_t commit);

// Tiles through a stream whose raster column was found by its insert or query set-up.
// data points at 4 bytes kept free for the length prefix, the length bytes of the tile
// following them; length 0 commits what is pending outside a user transaction. The raster
// id names the raster the tile belongs to where the storage keeps it with each block
// (Oracle's GeoRaster): its row may not be written yet. The block tables find the raster
// by the band and ignore it.
VYR_EXPORT int DB_execute_insert_tile(DB_STREAM* stream, int32_t raster_id, int32_t rasterband_id, int32_t level,
                                      int32_t row, int32_t column, unsigned char* data, int32_t length);
// The tiles of one band and level inside a window, ordered by row and column. At level 0
// the window is moved by the origins and the rows and columns handed out are relative
// to them. The statement runs on the secondary connection when asked (outside a user
// transaction).
VYR_EXPORT int DB_stream_query_pixel_data(DB_STREAM* stream, void* reserved, int32_t rasterband_id, int32_t level,
                                          const QO_TILE_WINDOW* window, int32_t column_origin, int32_t row_origin,
                                          int32_t tile_size, void* reserved2, int32_t secondary);
// Pixel reads and tile writes of a stream that no query set up: the raster column by id
// (-226 when there is none). Tiles written after it commit with the caller's
// transaction, never on their own. Rows and tiles of the stream's query are not touched.
VYR_EXPORT int DB_stream_set_rastercolumn_id(DB_STREAM* stream, int32_t rastercolumn_id);
// The raster column id the stream works on: the one set, or its query's raster column;
// 0 when it has none. -65 without an output.
VYR_EXPORT int DB_stream_get_rastercolumn_id(DB_STREAM* stream, int32_t* rastercolumn_id);
// The next tile: -4 after the last one; -295 for a tile whose prefix does not match its
// bytes; -294 for one larger than the tile size the query gave.
VYR_EXPORT int DB_stream_next_pixel_data(DB_STREAM* stream, QO_PIXELBLOCK_DATA* block);

// Tile queries of a stream whose query found its raster column: the constraint (the
// stream owns it from here and frees the one it held; the tile SELECT is kept while
// constraints of the same band count, window flag and order follow), the origins
// subtracted from the rows and columns handed out, and the largest tile size.
VYR_EXPORT int DB_stream_set_raster_constraint(DB_STREAM* stream, QO_RASTERCONSTRAINT* constraint,
                                               int32_t column_origin, int32_t row_origin, int32_t tile_size);
// -226 when the stream's query selects no raster column.
VYR_EXPORT int DB_stream_init_raster_query(DB_STREAM* stream);
// The next tile of a raster, -4 after its last one (the next call starts over); another
// raster id starts that raster's tiles. The data stays valid until the next fetch.
VYR_EXPORT int DB_stream_fetch_tile(DB_STREAM* stream, int32_t raster_id, QO_RASTERTILE* tile);
// Sets the level-0 tile at the record's band, row and column aside for a later restore or
// delete of the band's saved tiles.
VYR_EXPORT int DB_stream_save_conflict_tile(DB_STREAM* stream, const QO_RASTERTILE* tile);
// The raster of the row an update set-up of the stream selects, with its bands for
// ST_Raster storage (a malloc'ed array the caller frees). column naming the stream's
// raster column answers *row_value (use_row_value set) or the raster the tile query
// returns last, without a statement. A row update that takes its row id from each row
// reads the row *row_value names. Multiversioned registrations read the row as the
// state select's version sees it. -235 when no row matches, -83 for more than one.
VYR_EXPORT int DB_stream_query_raster_id(DB_STREAM* stream, const DB_REGINFO* registration,
                                         const DB_STATE_SELECT* state_select, const VYRWCHAR* column,
                                         const int64_t* row_value, int32_t use_row_value, int32_t* raster_id,
                                         int32_t* band_count, QO_RASTERBAND** bands);
}  // extern "C"
