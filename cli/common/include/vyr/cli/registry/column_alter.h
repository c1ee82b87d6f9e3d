// A registered column's change to the 64-bit integer type, the same on every CLI
// back-end: the registry alone learns it where the DBMS column already holds such values.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/column_reginfo.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

// `int64types` is the server's setting (0 off, 1 on). Off, a change to the 64-bit type
// from another type is -53. On, an INTEGER column taking it rewrites its registry row
// only, and a row-id column's registration learns 64-bit ids. *decided says whether this
// step settled the change (its answer is returned); otherwise 0 and the change goes on.
int db_column_alter_to_int64(DB_INSTANCE* inst, const DB_REGINFO& reg, const DB_COLUMN_REGINFO& registered,
                             const DB_COLUMN_REGINFO& wanted, int32_t int64types, bool* decided);

// True when the table holds no row ("select count(*) from <table>" on the primary
// connection); a failed count counts as rows.
bool db_table_holds_no_row(DB_INSTANCE* inst, const std::u16string& table);

// Another type for a registered column: dropped and added again as an ordinary attribute
// column of the new type, size, digits and NULL rule; -296 when either step fails.
int db_column_alter_retype(DB_INSTANCE* inst, const DB_REGINFO& reg, const DB_COLUMN_REGINFO& registered,
                           const DB_COLUMN_REGINFO& wanted);

}  // namespace vyr::cli
