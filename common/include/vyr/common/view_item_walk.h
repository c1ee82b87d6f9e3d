// The walk over a view's select list that finds its spatial and raster columns, alike on
// every back-end: each item that names a column is looked for in the FROM entries in
// order. How an item and an entry are read, compared and noted is the back-end's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "vyr/types.h"

namespace vyr::common {

// A select item that names a column, as the back-end parses it; a part the item leaves
// out is empty.
struct ViewItemColumn {
  std::u16string database, owner, table, column;
};

struct ViewItemWalk {
  // The item's parts; false for an expression, which names no column.
  std::function<bool(const std::u16string& item, ViewItemColumn* column)> parse;
  // Whether FROM entry `entry` is a table the column's qualifiers allow; a code ends the
  // walk.
  std::function<int(size_t entry, const ViewItemColumn& column, bool* matches)> matches;
  // A "*" over the entry: its columns noted, *position moved past those it lists.
  std::function<int(size_t entry, int32_t* position)> star;
  // One named column of the entry, under the view's given name; *stop set ends the
  // search for this item (the entry's look-up failed).
  std::function<int(size_t entry, const std::u16string& column, const std::u16string& view_name, bool* stop)> column;
  // The entry that showed the item's column (optional).
  std::function<void(size_t entry)> found;
};

// For each item: the owner counts only when the item writes two qualifiers, the database
// only with three; the first matching entry that shows the column as a layer's or a
// raster column ends its search, one that answers -226 (neither) passes it on. The first
// other failure is returned.
int db_view_find_spatial_columns(int32_t select_count, const VYRWCHAR* const* items, size_t from_count,
                                 int32_t view_count, const VYRWCHAR* const* view_names, const ViewItemWalk& walk);

}  // namespace vyr::common
