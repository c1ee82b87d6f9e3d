#include "vyr/common/column_numbers.h"

#include "vyr/column_def.h"

namespace vyr::common {

int64_t db_column_int_value(int32_t type, const void* value) {
  if (!value) return 0;
  switch (type) {
    case DB_CT_SMALLINT: return *static_cast<const int16_t*>(value);
    case DB_CT_INTEGER: return *static_cast<const int32_t*>(value);
    case DB_CT_INT64: return *static_cast<const int64_t*>(value);
    case DB_CT_FLOAT: return int64_t(*static_cast<const float*>(value));
    case DB_CT_DOUBLE: return int64_t(*static_cast<const double*>(value));
    default: return 0;
  }
}

double db_column_real_value(int32_t type, const void* value) {
  if (!value) return 0;
  if (type == DB_CT_DOUBLE) return *static_cast<const double*>(value);
  if (type == DB_CT_FLOAT) return *static_cast<const float*>(value);
  return double(db_column_int_value(type, value));
}

}  // namespace vyr::common
