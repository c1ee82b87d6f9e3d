// Column changes of registered tables: the pieces the alteration decides by.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/mss_instance.h"
#include "schema/mss_column_rows.h"
#include "vyr/column_reginfo.h"

namespace vyr::sqlserver {

// The SQL Server type text of a numeric client type for a size and decimal digits
// (" INTEGER", " NUMERIC(12,2)" ...); -56 for a combination no type takes, -296 for a
// type that is not numeric.
int db_altered_numeric_type_text(int32_t type, int32_t size, int32_t digits, std::u16string* text);
// The column's type as the DBMS describes it, as a DDL text ("decimal (10,2)",
// "nvarchar (40)", "int").
int S_get_column_type_text(DB_INSTANCE* inst, const DB_COLUMN_REGINFO* column, std::u16string* text);
// 1 when the table (a name ready for the statement) has no row; a count that cannot be
// read gives 0, so the table counts as having rows.
int S_table_is_empty(DB_INSTANCE* inst, const std::u16string& table);

}  // namespace vyr::sqlserver
