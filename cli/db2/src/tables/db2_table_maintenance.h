// Changes of a whole DB2 table: renamed with its Spatial Extender registration, dropped
// with what hangs on it, its columns dropped and renamed, and its grants re-issued on
// another table. Every name reaches the DDL only as an identifier DB2 takes.
#pragma once

#include <cstdint>
#include <string>

#include "tables/db2_text_indexes.h"
#include "vyr/types.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// The srid given when the table has no registered spatial column.
constexpr int32_t kNoSpatialSrid = -999;

// The table's registered spatial column and its srid (empty and -999 without one); -51
// with the extended error for a failed read.
int db_table_get_spatial_column(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                                std::u16string* column, int32_t* srid);
// Every grant of the source (but its owner's own) re-issued on the target, each grantee's
// rows of all grantors taken together; with add_insert_delete an UPDATE also grants INSERT
// and DELETE (for delta tables and views only). 0, -51, or the failed GRANT's code.
int db_table_copy_privileges(DB_INSTANCE* inst, const VYRWCHAR* source, const VYRWCHAR* target,
                             bool add_insert_delete);

}  // namespace vyr::db2
