// Stream-setting, predefined-query and extent-statistics exports of the fake back-end,
// and the database switch. Each logs its call and answers its programmed result; the
// cursor type answers "not available" as every back-end does. The extent statistics give
// one cell per requested extent, with "extent_features" features (default 3) and
// "extent_points" points (default 7); the predefined query is "select 1".
#include <cstdlib>
#include <cstring>
#include <string>

#include <vyr/backend_api.h>
#include <vyr/backend/stream_edit.h>
#include <vyr/backend/stream_spatial.h>
#include <vyr/backend/version_sql.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>
#include <vyr/shape/feature.h>

#include "fake_internal.h"

using namespace fakebe;

extern "C" {

VYR_EXPORT int DB_database_use(DB_INSTANCE* inst, const VYRWCHAR* database) {
  record("DB_database_use " + vyr::core::narrow(database));
  return inst_answer("DB_database_use", inst);
}

VYR_EXPORT int DB_stream_set_schema_edit_mode(DB_STREAM*, int32_t mode) {
  record("DB_stream_set_schema_edit_mode " + std::to_string(mode));
  return result("DB_stream_set_schema_edit_mode");
}

VYR_EXPORT int DB_stream_set_coordref(DB_STREAM*, int16_t column, KxCoordRef* coordref) {
  record("DB_stream_set_coordref " + std::to_string(column) + " " +
         std::string(coordref && coordref->description ? coordref->description : ""));
  return result("DB_stream_set_coordref");
}

VYR_EXPORT int DB_stream_set_shape_dimension(DB_STREAM*, int16_t column, int32_t flags) {
  record("DB_stream_set_shape_dimension " + std::to_string(column) + " " + std::to_string(flags));
  return result("DB_stream_set_shape_dimension");
}

VYR_EXPORT int DB_stream_set_cursor_type(DB_STREAM*, int32_t type) {
  record("DB_stream_set_cursor_type " + std::to_string(type));
  return result_or("DB_stream_set_cursor_type", QO_OPERATION_NOT_AVAILABLE);
}

VYR_EXPORT int DB_stream_set_spatial_filter_shape(DB_STREAM*, int32_t kind, int32_t method, int32_t srid,
                                                  int32_t cs_kind, int32_t layer_flags, int32_t storage_value,
                                                  const double* envelope, const double* zm_envelope,
                                                  COMPRESSED_FEATURE* shape) {
  std::string line = "DB_stream_set_spatial_filter_shape";
  for (int32_t v : {kind, method, srid, cs_kind, layer_flags, storage_value}) line += " " + std::to_string(v);
  for (const double* e : {envelope, zm_envelope})
    for (int i = 0; i < 4; ++i) line += " " + (e ? std::to_string(int(e[i])) : std::string("-"));
  record(line + " " + std::to_string(shape ? shape->data_size : -1));
  return result("DB_stream_set_spatial_filter_shape");
}

VYR_EXPORT int DB_stream_calculate_extent_stats(DB_STREAM*, const DB_QUERYINFO* query, const DB_STATE_SELECT*,
                                                int32_t flags, int32_t extent_count,
                                                const DB_EXTENT_REQUEST* extents, int32_t* cell_count,
                                                DB_EXTENT_CELL** cells) {
  record("DB_stream_calculate_extent_stats " + std::to_string(query ? query->table_count : 0) + " " +
         std::to_string(flags) + " " + std::to_string(extent_count));
  *cell_count = 0;
  *cells = nullptr;
  int rc = result("DB_stream_calculate_extent_stats");
  if (rc != 0 || extent_count <= 0) return rc;
  *cells = static_cast<DB_EXTENT_CELL*>(std::calloc(size_t(extent_count), sizeof(DB_EXTENT_CELL)));
  if (!*cells) return QO_OUT_OF_MEMORY;
  for (int32_t i = 0; i < extent_count; ++i) {
    DB_EXTENT_CELL& c = (*cells)[i];
    c.minx = extents[i].minx, c.miny = extents[i].miny, c.maxx = extents[i].maxx, c.maxy = extents[i].maxy;
    c.features = num("extent_features", 3);
    c.points = num("extent_points", 7);
  }
  *cell_count = extent_count;
  return 0;
}

VYR_EXPORT int DB_registered_table_make_predefined_query(DB_STREAM*, const DB_REGINFO* registration,
                                                         const DB_ARCHIVE_INFO*, int32_t kind, VYRWCHAR** text) {
  record("DB_registered_table_make_predefined_query " + std::to_string(registration ? registration->registration_id : 0) +
         " " + std::to_string(kind));
  *text = nullptr;
  int rc = result("DB_registered_table_make_predefined_query");
  if (rc != 0) return rc;
  static const VYRWCHAR kText[] = u"select 1";
  *text = static_cast<VYRWCHAR*>(std::malloc(sizeof kText));
  if (!*text) return QO_OUT_OF_MEMORY;
  std::memcpy(*text, kText, sizeof kText);
  return 0;
}

}  // extern "C"
