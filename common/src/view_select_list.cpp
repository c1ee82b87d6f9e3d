#include "vyr/common/view_select_list.h"

#include "vyr/backend/raster_storage.h"
#include "vyr/common/backend.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/raster_column_record.h"
#include "vyr/shape/coordref.h"

namespace vyr::common {

size_t db_view_item_dots(std::u16string_view item) {
  size_t dots = 0;
  bool quoted = false;
  for (char16_t c : item) {
    if (c == u'"') quoted = !quoted;
    if (c == u'.' && !quoted) ++dots;
  }
  return dots;
}

std::u16string db_view_column_name_at(int32_t view_count, const VYRWCHAR* const* view_names, int32_t at) {
  return view_count > 0 && at >= 0 && at < view_count ? vyr::core::wstr(view_names[at]) : std::u16string();
}

int db_view_star_columns_walk(size_t column_count, int32_t view_count, const VYRWCHAR* const* view_names,
                              int32_t* position, const std::function<int(size_t, const std::u16string&)>& note) {
  int rc = QO_NO_RASTER_COLUMN;
  for (size_t i = 0; i < column_count; ++i) {
    rc = note(i, db_view_column_name_at(view_count, view_names, *position + int32_t(i)));
    if (rc != QO_NO_RASTER_COLUMN) break;
  }
  if (view_count > 0 && column_count > 0) *position += int32_t(column_count) - 1;
  return rc;
}

void db_view_outputs_clear(int32_t* layer_id, VYRWCHAR* spatial_column, int32_t* raster_id, VYRWCHAR* raster_column) {
  if (layer_id) *layer_id = 0;
  if (raster_id) *raster_id = 0;
  if (spatial_column) spatial_column[0] = 0;
  if (raster_column) raster_column[0] = 0;
}

void db_view_outputs_set(const ViewSpatialColumns& found, int32_t* layer_id, VYRWCHAR* spatial_column,
                         int32_t* raster_id, VYRWCHAR* raster_column) {
  if (layer_id) *layer_id = found.layer_id;
  if (raster_id) *raster_id = found.raster_id;
  if (spatial_column) vyr::core::wcopy(spatial_column, kViewOutputNameLen, found.spatial);
  if (raster_column) vyr::core::wcopy(raster_column, kViewOutputNameLen, found.raster);
}

int db_view_note_column(DB_INSTANCE* inst, const std::u16string& table, const std::u16string& column,
                        const VYRWCHAR* owner, const std::u16string& output, ViewSpatialColumns* found,
                        bool* layer_failed) {
  *layer_failed = false;
  QO_LAYER* layer = nullptr;
  int rc = DB_layer_get_info_by_table_name(inst, nullptr, table.c_str(), column.c_str(), owner, &layer);
  if (rc == 0 && layer) {
    if (found->layer_id) return QO_MULTIPLE_SPATIAL_COLUMNS;
    found->layer_id = layer->layer_id;
    found->spatial = output;
    return 0;
  }
  if (rc != QO_LAYER_NOEXIST) {
    *layer_failed = true;
    return 0;
  }
  vyr_xerr_clear(&common_state(inst)->xerr);
  QO_RASTERCOLUMN raster{};
  rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table.c_str(), column.c_str(), owner, &raster);
  if (raster.coordref) KxCoordRefFree(raster.coordref);
  if (rc == QO_OPERATION_NOT_AVAILABLE) return QO_NO_RASTER_COLUMN;
  if (rc != 0) return rc;
  if (found->raster_id) return QO_MULTIPLE_RASTER_COLUMNS;
  found->raster_id = raster.rastercolumn_id;
  found->raster = output;
  return 0;
}

}  // namespace vyr::common
