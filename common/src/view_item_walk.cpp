#include "vyr/common/view_item_walk.h"

#include "vyr/common/view_select_list.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::common {

int db_view_find_spatial_columns(int32_t select_count, const VYRWCHAR* const* items, size_t from_count,
                                 int32_t view_count, const VYRWCHAR* const* view_names, const ViewItemWalk& walk) {
  int32_t position = 0;
  for (int32_t k = 0; k < select_count; ++k, ++position) {
    const std::u16string item = vyr::core::wstr(items[k]);
    ViewItemColumn c;
    if (!walk.parse(item, &c)) continue;
    const size_t dots = db_view_item_dots(item);
    if (dots < 2) c.owner.clear();
    if (dots < 3) c.database.clear();
    for (size_t j = 0; j < from_count; ++j) {
      bool matches = false;
      if (int rc = walk.matches(j, c, &matches)) return rc;
      if (!matches) continue;
      int rc;
      if (c.column == u"*") {
        rc = walk.star(j, &position);
      } else {
        bool stop = false;
        rc = walk.column(j, c.column, db_view_column_name_at(view_count, view_names, position), &stop);
        if (stop) break;
      }
      if (rc == QO_NO_RASTER_COLUMN) continue;
      if (rc != 0) return rc;
      if (walk.found) walk.found(j);
      break;
    }
  }
  return 0;
}

}  // namespace vyr::common
