#include "vyr/light/light_indexes.h"

#include <cstdlib>

#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace vyr::light {

int db_find_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, std::u16string* index) {
  int32_t count = 0;
  DB_INDEX_DESC* list = nullptr;
  if (int rc = DB_table_describe_indexes(inst, table, &count, &list)) return rc;
  int rc = QO_INDEX_NOEXIST;
  for (int32_t i = 0; i < count; ++i) {
    if (list[i].column_count != 1 || light_compare_names(list[i].column_names[0], column) != 0) continue;
    if (rc == 0) {
      rc = QO_MULTIPLE_SPATIAL_INDEXES;
      break;
    }
    *index = list[i].index_name;
    rc = 0;
  }
  db_free_index_descriptions(count, list);
  return rc;
}

int db_drop_spatial_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  int32_t count = 0;
  DB_INDEX_DESC* list = nullptr;
  if (int rc = DB_table_describe_indexes(inst, table, &count, &list)) return rc;
  int rc = 0;
  for (int32_t i = 0; i < count && rc == 0; ++i) {
    if (list[i].column_count != 1 || light_compare_names(list[i].column_names[0], column) != 0) continue;
    rc = DB_table_drop_index(inst, table, list[i].index_name);
    if (rc == QO_INDEX_NOEXIST) rc = 0;
  }
  db_free_index_descriptions(count, list);
  return rc;
}

}  // namespace vyr::light
