// Names and one-value queries of the Altibase build.
#pragma once

#include <cstdint>

#include "connection/ab_instance.h"

namespace vyr::altibase {

// "table" or "owner.table": a missing owner is the default owner, unquoted parts fold to
// upper case; `database` (may be null) empties. 0, or -56 with the parts emptied when a
// part exceeds its capacity: a name is never cut.
[[nodiscard]]
int db_parse_table_name(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner, VYRWCHAR* database,
                        VYRWCHAR* owner, VYRWCHAR* table);
// A query of one integer, read as a 64-bit value: 0, -4 without a row (the extended
// error untouched, `value` not written), -410 when it does not fit 32 bits, or the
// statement's code with its diagnostic in the extended error.
int db_fetch_int(DB_INSTANCE* inst, const VYRWCHAR* sql, int32_t* value);

}  // namespace vyr::altibase
