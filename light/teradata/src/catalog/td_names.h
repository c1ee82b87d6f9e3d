// Object names of the Teradata build: parsing with the default owner and the case rule,
// comparison with a stream's spatial column, and the guard of names written into SQL.
#pragma once

#include "connection/td_instance.h"

// Capacities of name parts in wide characters, terminator included.
#define TD_OWNER_LEN 32
#define TD_TABLE_LEN 160
#define TD_COLUMN_LEN 32
// Characters of an aggregate text ("MAX(owner.table.column)") that are read.
#define TD_AGGREGATE_TEXT_LEN 263

namespace vyr::teradata {

// The name guard of the light family.

// The parsers empty `database`; a missing owner is the default owner; unquoted parts
// are upper-cased, quoted ones keep their case. 0, or -56 with the parts emptied when a
// part exceeds its capacity: a name is never cut.
[[nodiscard]]
int db_parse_table_name(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner, VYRWCHAR* database,
                        VYRWCHAR* owner, VYRWCHAR* table);
[[nodiscard]]
int db_parse_column_name(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner, VYRWCHAR* database,
                         VYRWCHAR* owner, VYRWCHAR* table, VYRWCHAR* column);
// 1 when `name` denotes the given column of the given table, else 0.
int db_equal_column_names(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner,
                          const VYRWCHAR* database, const VYRWCHAR* owner, const VYRWCHAR* table,
                          const VYRWCHAR* column);
// "FUNC(owner.table.column)": the function name and the parsed column; -56 for a text
// longer than TD_AGGREGATE_TEXT_LEN or a part that does not fit.
[[nodiscard]]
int db_parse_column_with_aggregate(DB_INSTANCE* inst, const VYRWCHAR* text, const VYRWCHAR* default_owner,
                                   VYRWCHAR* database, VYRWCHAR* owner, VYRWCHAR* table, VYRWCHAR* column,
                                   VYRWCHAR* function);

}  // namespace vyr::teradata

#include <string>

namespace vyr::teradata {

// The predicate text of a spatial filter on `column` (storage kind 10, methods 0 to 8);
// -66 for another kind, method or a matrix that is not nine of T F * 0 1 2, -1008 for
// method 1, -322 / -56 for a column that is no name.
int db_spatial_filter_text(DB_INSTANCE* inst, const VYRWCHAR* column, int32_t storage_kind, int32_t method,
                           const VYRWCHAR* matrix, std::u16string* out);

}  // namespace vyr::teradata
