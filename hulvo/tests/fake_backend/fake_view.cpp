// Fake exports of views made through the engine. The view creation is logged as
// "DB_table_create_view <view> <view columns> <selects> <tables> [<condition>]" and
// answers its setting; "view_base_layer" and "view_shape" report a selected layer's
// shape column, "view_raster_id" and "view_raster" a selected raster column.
#include <string>

#include <vyr/backend_api.h>
#include <vyr/backend/layers.h>
#include <vyr/backend/stream_query.h>
#include <vyr/backend/table_catalog.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>

#include "fake_internal.h"

namespace {

std::string view_utf8(const VYRWCHAR* w) {
  char buf[800] = {};
  MUB_wstrtoUTF8(buf, sizeof buf, w ? w : u"", -1);
  return buf;
}

}  // namespace

extern "C" {

VYR_EXPORT int DB_table_create_view(DB_INSTANCE* i, const VYRWCHAR* view, int32_t view_column_count,
                                    int32_t select_count, const VYRWCHAR* const*, const VYRWCHAR* const*,
                                    const DB_QUERYINFO* tables, int32_t* layer_id, VYRWCHAR* spatial_column,
                                    int32_t* raster_id, VYRWCHAR* raster_column) {
  std::string call = "DB_table_create_view " + view_utf8(view) + " " + std::to_string(view_column_count) + " " +
                     std::to_string(select_count) + " " + std::to_string(tables ? tables->table_count : 0);
  if (tables && tables->where && tables->where[0]) call += " " + view_utf8(tables->where);
  fakebe::record(call);
  *layer_id = 0;
  *raster_id = 0;
  if (spatial_column) spatial_column[0] = 0;
  if (raster_column) raster_column[0] = 0;
  if (int rc = fakebe::result("DB_table_create_view")) {
    fakebe::inst_answer("DB_table_create_view", i);
    return rc;
  }
  *layer_id = static_cast<int32_t>(fakebe::num("view_base_layer", 0));
  *raster_id = static_cast<int32_t>(fakebe::num("view_raster_id", 0));
  if (spatial_column) fakebe::set_wide(spatial_column, QO_LAYER_NAME_LEN, fakebe::text("view_shape"));
  if (raster_column) fakebe::set_wide(raster_column, QO_LAYER_NAME_LEN, fakebe::text("view_raster"));
  return 0;
}

VYR_EXPORT int DB_layer_create_views(DB_INSTANCE* i, int32_t view_layer_id, const VYRWCHAR* view, int32_t,
                                     int32_t base_layer_id) {
  fakebe::record("DB_layer_create_views " + std::to_string(view_layer_id) + " " + view_utf8(view) + " " +
                 std::to_string(base_layer_id));
  int rc = fakebe::result("DB_layer_create_views");
  if (rc != 0) fakebe::inst_answer("DB_layer_create_views", i);
  return rc;
}

}  // extern "C"
