// How DB2's description of a result column becomes the client's column definition, the
// fetch buffer's length and the CLI buffer type it is bound with; and the buffer of a
// column whose client type is known.
#pragma once

#include <cstdint>
#include <string_view>

#include "vyr/column_def.h"

namespace vyr::db2 {

// The fetch buffer of a large value: the first piece comes with the row.
constexpr int32_t kLongValueBuffer = 60000;

// The CLI buffer type an SQL type is read as (0 for one that has none).
int16_t db_map_sql_to_c_type(int32_t sql_type);

struct Db2DescribedColumn {
  DB_COLUMN_DEF def;
  int32_t buffer_length;
  int16_t buffer_type;
};
// One described column; int64_types is the server's INT64TYPES setting. A decimal with
// a negative scale reads as a double.
Db2DescribedColumn db_describe_column(std::u16string_view name, int32_t sql_type, int32_t size, int16_t digits,
                                      bool nullable, bool int64_types);

// The buffer of a column of a known client type: 0, or -53 for a type without one.
int db_column_buffer_layout(int32_t client_type, int32_t size, int32_t* buffer_length, int16_t* buffer_type);

}  // namespace vyr::db2
