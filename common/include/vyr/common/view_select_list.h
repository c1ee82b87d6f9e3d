// The select list of a view being created, read alike by every back-end: where its
// items qualify a column and which of the view's given names each output column takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "vyr/types.h"

struct DB_INSTANCE;

namespace vyr::common {

// Wide characters (terminator included) of the spatial and raster column names a view's
// creation answers.
constexpr size_t kViewOutputNameLen = 32;

// What a view's select list shows: the one layer's spatial column and the one raster
// column, each under the view's output name.
struct ViewSpatialColumns {
  int32_t layer_id = 0;
  std::u16string spatial;
  int32_t raster_id = 0;
  std::u16string raster;
};

// The creation's answers (each optional) cleared, and set from what was found.
void db_view_outputs_clear(int32_t* layer_id, VYRWCHAR* spatial_column, int32_t* raster_id, VYRWCHAR* raster_column);
void db_view_outputs_set(const ViewSpatialColumns& found, int32_t* layer_id, VYRWCHAR* spatial_column,
                         int32_t* raster_id, VYRWCHAR* raster_column);

// The dots of a select item outside double quotes: how many qualifiers it carries.
size_t db_view_item_dots(std::u16string_view item);

// The view's given name of output column `at`; empty when the view gives none there.
std::u16string db_view_column_name_at(int32_t view_count, const VYRWCHAR* const* view_names, int32_t at);

// A "*" item over a table of `column_count` columns: note(i, given name) for each column
// in order until one answers other than -226 (not spatial), whose answer is returned
// (-226 when none does). *position, the item's output column, moves past the columns
// the item lists when the view gives its names.
int db_view_star_columns_walk(size_t column_count, int32_t view_count, const VYRWCHAR* const* view_names,
                              int32_t* position, const std::function<int(size_t, const std::u16string&)>& note);

// One column of one table a view shows (`table` as the layer lookup takes it, `owner`
// the default owner or null): a layer's spatial column or a raster column is recorded
// under the output name (0); -226 when it is neither, a build without raster columns
// having none; -133 and -247 for a second one. Another failure of the layer's lookup
// records nothing and answers 0 with *layer_failed set.
int db_view_note_column(DB_INSTANCE* inst, const std::u16string& table, const std::u16string& column,
                        const VYRWCHAR* owner, const std::u16string& output, ViewSpatialColumns* found,
                        bool* layer_failed);

}  // namespace vyr::common
