/*
 * Describes a non-nullable integer column of four bind bytes, resetting the whole output record
 * first so that no earlier field value survives.
 */
#include "vyr/common/desc_pseudo_column.h"

#include <utility>

#include "vyr/column_def.h"

namespace vyr::common {

void db_desc_pseudo_integer(std::u16string name, int32_t size, int32_t bind_type, DescColumn* out) {
  *out = DescColumn{};
  out->name = std::move(name);
  out->type = DB_CT_INTEGER;
  out->size = size;
  out->nullable = 0;
  out->rowid_kind = 3;
  out->bind_size = 4;
  out->bind_type = bind_type;
}

}  // namespace vyr::common
