// A result column as the Informix back-end reads it: the driver's description turned
// into the client's column definition, the buffer length and the client buffer type its
// rows are fetched with.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string_view>

#include "connection/ifx_attrs.h"
#include "vyr/column_def.h"

namespace vyr::informix {

// Informix's own SQL types as its driver describes them.
constexpr int16_t kSqlInfxBigint = -114;
constexpr int16_t kSqlInfxUdtVarying = -101;
constexpr int16_t kSqlInfxClob = driver::kSqlClob;

// The longest column name a definition takes.
constexpr size_t kColumnNameMax = 31;

// The client buffer type the rows of an SQL type are fetched with (0: none).
int16_t db_sql_type_to_fetch_type(int16_t sql_type);

struct FetchBuffer {
  int32_t length = 0;
  int16_t type = 0;  // a client buffer type (SQL_C_*), 0 for a column that is not read
};

// The definition and fetch buffer of a described column. An exact number of 10 to 18
// digits without decimals is read into a signed 64-bit buffer where 64-bit integers are
// allowed (`int64_types`), into a double otherwise: either holds every such value.
void db_describe_column(std::u16string_view name, int16_t sql_type, uint64_t size, int16_t digits, bool nullable,
                        bool int64_types, DB_COLUMN_DEF* def, FetchBuffer* buffer);

// The SQL type a nameless column is read as: COUNT's DECIMAL(15,0) is an INTEGER.
int16_t db_nameless_column_type(int16_t sql_type, uint64_t size, int16_t digits);

// The buffer a client column type is bound with; -53 for a type the engine does not
// bind.
int db_column_get_bind_type(const DB_COLUMN_DEF& def, FetchBuffer* buffer);

// The shape pseudo-columns of the client API: an expression over the spatial column
// whose text begins with one of their function names (0 ST_NumPoints .. 12
// QO_Anno_Text), compared without case; -1 when it begins with none.
int db_shape_attr_index(std::u16string_view text);
// The definition and buffer of such an expression's column; -1 for another text.
int db_describe_shape_attr(std::u16string_view text, DB_COLUMN_DEF* def, FetchBuffer* buffer);
// Their function names by index 0 to 12.
const char16_t* const* db_shape_attr_functions();

}  // namespace vyr::informix
