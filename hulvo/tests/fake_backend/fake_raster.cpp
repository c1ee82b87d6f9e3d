// Raster exports of the fake back-end: each logs its call and answers "not supported"
// unless a result is programmed for it; reads clear their outputs first.
#include <cstdlib>
#include <cstring>
#include <string>

#include <vyr/backend_api.h>
#include <vyr/errors.h>

#include "fake_internal.h"

using namespace fakebe;

namespace {

int raster_answer(const char* fn) {
  record(fn);
  return result_or(fn, QO_FUNCTION_NOT_SUPPORTED);
}

template <class T>
void clear(T* out) {
  if (out) std::memset(out, 0, sizeof *out);
}

}  // namespace

extern "C" {

VYR_EXPORT int DB_rastercolumn_get_info_by_id(DB_INSTANCE*, DB_STREAM*, int32_t, QO_RASTERCOLUMN* column) {
  if (column) {
    KxCoordRef* ref = column->coordref;
    std::memset(column, 0, sizeof *column);
    column->coordref = ref;
    column->rastercolumn_mask = int32_t(num("raster_storage", 0)) << 16;
  }
  return raster_answer("DB_rastercolumn_get_info_by_id");
}
VYR_EXPORT int DB_rastercolumn_get_info_list(DB_INSTANCE*, QO_RASTERCOLUMN** list, int32_t* count) {
  if (list) *list = nullptr;
  if (count) *count = 0;
  return raster_answer("DB_rastercolumn_get_info_list");
}
VYR_EXPORT int DB_view_rastercolumn_get_ids(DB_INSTANCE*, int32_t, int32_t* count, int32_t** ids) {
  if (count) *count = 0;
  if (ids) *ids = nullptr;
  return raster_answer("DB_view_rastercolumn_get_ids");
}
VYR_EXPORT int DB_rastercolumn_verify_table(DB_INSTANCE*, QO_RASTERCOLUMN*) {
  return raster_answer("DB_rastercolumn_verify_table");
}
VYR_EXPORT int DB_rastercolumn_create_tables(DB_INSTANCE*, const QO_RASTERCOLUMN*) {
  return raster_answer("DB_rastercolumn_create_tables");
}
VYR_EXPORT int DB_rastercolumn_drop_tables(DB_INSTANCE*, const QO_RASTERCOLUMN*) {
  return raster_answer("DB_rastercolumn_drop_tables");
}
VYR_EXPORT int DB_rastercolumn_truncate_tables(DB_INSTANCE*, const QO_RASTERCOLUMN*, const DB_REGINFO*) {
  return raster_answer("DB_rastercolumn_truncate_tables");
}
VYR_EXPORT int DB_rastercolumn_alter_user_table(DB_INSTANCE*, const QO_RASTERCOLUMN*, const DB_REGINFO*) {
  return raster_answer("DB_rastercolumn_alter_user_table");
}
VYR_EXPORT int DB_rastercolumn_set_null(DB_INSTANCE*, const QO_RASTERCOLUMN*, const DB_REGINFO*) {
  return raster_answer("DB_rastercolumn_set_null");
}
VYR_EXPORT int DB_rastercolumn_create_views(DB_INSTANCE*, const QO_RASTERCOLUMN*) {
  return raster_answer("DB_rastercolumn_create_views");
}
VYR_EXPORT int DB_rastercolumn_drop_views(DB_INSTANCE*, const QO_RASTERCOLUMN*) {
  return raster_answer("DB_rastercolumn_drop_views");
}
VYR_EXPORT int DB_raster_def_insert(DB_INSTANCE*, const QO_RASTER*) { return raster_answer("DB_raster_def_insert"); }
VYR_EXPORT int DB_raster_def_delete(DB_INSTANCE*, int32_t, int32_t, int32_t) {
  return raster_answer("DB_raster_def_delete");
}
VYR_EXPORT int DB_raster_get_info_by_id(DB_INSTANCE*, void*, int32_t, int32_t, QO_RASTER* raster) {
  clear(raster);
  return raster_answer("DB_raster_get_info_by_id");
}
VYR_EXPORT int DB_raster_get_max_id(DB_INSTANCE*, int32_t, int32_t* id) {
  if (id) *id = 0;
  return raster_answer("DB_raster_get_max_id");
}
VYR_EXPORT int DB_rasterband_def_insert(DB_INSTANCE*, const QO_RASTERBAND*) {
  return raster_answer("DB_rasterband_def_insert");
}
VYR_EXPORT int DB_rasterband_def_update(DB_INSTANCE*, const QO_RASTERBAND*) {
  return raster_answer("DB_rasterband_def_update");
}
VYR_EXPORT int DB_rasterband_def_delete(DB_INSTANCE*, const QO_RASTERBAND*) {
  return raster_answer("DB_rasterband_def_delete");
}
VYR_EXPORT int DB_rasterband_get_max_id(DB_INSTANCE*, int32_t, int32_t* id) {
  if (id) *id = 0;
  return raster_answer("DB_rasterband_get_max_id");
}
VYR_EXPORT int DB_rasterband_get_info_by_id(DB_INSTANCE*, int32_t, int32_t, QO_RASTERBAND* band) {
  clear(band);
  return raster_answer("DB_rasterband_get_info_by_id");
}
VYR_EXPORT int DB_rasterband_get_info_list(DB_INSTANCE*, int32_t, int32_t, QO_RASTERBAND** bands, int32_t* count) {
  if (bands) *bands = nullptr;
  if (count) *count = 0;
  return raster_answer("DB_rasterband_get_info_list");
}
VYR_EXPORT int DB_rasterband_get_serialized_object(DB_INSTANCE*, int32_t, int32_t, int32_t, int32_t,
                                                   unsigned char** data, int32_t* length) {
  if (data) *data = nullptr;
  if (length) *length = 0;
  return raster_answer("DB_rasterband_get_serialized_object");
}
VYR_EXPORT int DB_rasterband_set_serialized_object(DB_INSTANCE*, int32_t, int32_t, int32_t, int32_t,
                                                   const unsigned char*, int32_t, int32_t) {
  return raster_answer("DB_rasterband_set_serialized_object");
}
// The log line names the raster and band a tile is written for.
VYR_EXPORT int DB_execute_insert_tile(DB_STREAM*, int32_t raster_id, int32_t rasterband_id, int32_t, int32_t, int32_t,
                                      unsigned char*, int32_t length) {
  record("DB_execute_insert_tile raster " + std::to_string(raster_id) + " band " + std::to_string(rasterband_id) +
         " length " + std::to_string(length));
  return result_or("DB_execute_insert_tile", QO_FUNCTION_NOT_SUPPORTED);
}
VYR_EXPORT int DB_rasterband_save_pyramid(DB_INSTANCE*, const QO_RASTERBAND*, const QO_TILE_WINDOW*, int32_t, int32_t) {
  return raster_answer("DB_rasterband_save_pyramid");
}
VYR_EXPORT int DB_rasterband_restore_pyramid(DB_INSTANCE*, const QO_RASTERBAND*, const QO_TILE_WINDOW*, int32_t, int32_t) {
  return raster_answer("DB_rasterband_restore_pyramid");
}
VYR_EXPORT int DB_rasterband_restore_tiles(DB_INSTANCE*, const QO_RASTERBAND*, const QO_TILE_WINDOW*) {
  return raster_answer("DB_rasterband_restore_tiles");
}
VYR_EXPORT int DB_rasterband_delete_tiles(DB_INSTANCE*, const QO_RASTERBAND*, const QO_TILE_WINDOW*) {
  return raster_answer("DB_rasterband_delete_tiles");
}
VYR_EXPORT int DB_rasterband_delete_pyramid(DB_INSTANCE*, const QO_RASTERBAND*, const QO_TILE_WINDOW*, int32_t, int32_t,
                                            int32_t) {
  return raster_answer("DB_rasterband_delete_pyramid");
}
VYR_EXPORT int DB_stream_query_raster_id(DB_STREAM*, const DB_REGINFO*, const DB_STATE_SELECT*, const VYRWCHAR*,
                                         const int64_t*, int32_t, int32_t* raster_id, int32_t* band_count,
                                         QO_RASTERBAND** bands) {
  if (raster_id) *raster_id = 0;
  if (band_count) *band_count = 0;
  if (bands) *bands = nullptr;
  return raster_answer("DB_stream_query_raster_id");
}
VYR_EXPORT int DB_geor_update_pyramid(DB_STREAM*, const DB_REGINFO*, void* const*, const QO_RASTERCOLUMN*,
                                      const QO_RASTERATTRIBUTE*, int32_t) {
  return raster_answer("DB_geor_update_pyramid");
}
VYR_EXPORT int DB_stream_set_raster_constraint(DB_STREAM*, QO_RASTERCONSTRAINT* constraint, int32_t, int32_t, int32_t) {
  // The stream owns the constraint: the fake keeps none.
  if (constraint) std::free(constraint->bands);
  std::free(constraint);
  return raster_answer("DB_stream_set_raster_constraint");
}
VYR_EXPORT int DB_stream_init_raster_query(DB_STREAM*) { return raster_answer("DB_stream_init_raster_query"); }
VYR_EXPORT int DB_stream_fetch_tile(DB_STREAM*, int32_t, QO_RASTERTILE* tile) {
  clear(tile);
  return result_or("DB_stream_fetch_tile", QO_NO_MORE_ROWS);
}
VYR_EXPORT int DB_stream_get_rastercolumn_id(DB_STREAM*, int32_t* rastercolumn_id) {
  if (rastercolumn_id) *rastercolumn_id = 0;
  return raster_answer("DB_stream_get_rastercolumn_id");
}
VYR_EXPORT int DB_stream_set_rastercolumn_id(DB_STREAM*, int32_t) {
  return raster_answer("DB_stream_set_rastercolumn_id");
}
VYR_EXPORT int DB_stream_query_pixel_data(DB_STREAM*, void*, int32_t, int32_t, const QO_TILE_WINDOW*, int32_t, int32_t,
                                          int32_t, void*, int32_t) {
  return raster_answer("DB_stream_query_pixel_data");
}
VYR_EXPORT int DB_stream_next_pixel_data(DB_STREAM*, QO_PIXELBLOCK_DATA* block) {
  clear(block);
  return raster_answer("DB_stream_next_pixel_data");
}

}  // extern "C"
