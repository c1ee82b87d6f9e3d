#include "vyr/common/table_metadata.h"

#include <cstdlib>

namespace vyr::common {

void db_table_metadata_release(DB_TABLE_METADATA* md) {
  if (!md) return;
  for (int32_t i = 0; md->columns && i < md->column_count; ++i) std::free(md->columns[i].default_text);
  std::free(md->columns);
  std::free(md->pk_columns);
  md->columns = nullptr;
  md->pk_columns = nullptr;
  md->column_count = md->pk_column_count = 0;
}

}  // namespace vyr::common
