#include "vyr/cli/tables/table_list_entries.h"

#include <new>

#include "vyr/errors.h"

namespace vyr::cli {

int db_table_list_tables_entry(DB_INSTANCE* inst, int32_t* count, VYRWCHAR*** names, VYRWCHAR*** spatial_columns,
                               int32_t** kinds, const std::function<int()>& list) {
  if (!inst || !count || !names) return QO_INVALID_POINTER;
  *count = 0;
  *names = nullptr;
  if (spatial_columns) *spatial_columns = nullptr;
  if (kinds) *kinds = nullptr;
  try {
    return list();
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_table_list_entry(DB_INSTANCE* inst, int32_t* count, VYRWCHAR*** names, const std::function<int()>& list) {
  if (!inst || !count || !names) return QO_INVALID_POINTER;
  *count = 0;
  *names = nullptr;
  try {
    return list();
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::cli
