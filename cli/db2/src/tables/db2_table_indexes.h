// Attribute indexes of DB2 tables beyond the exports: a primary key added, an integer
// key looked for.
#pragma once

#include "vyr/types.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// ALTER TABLE ... ADD CONSTRAINT ... PRIMARY KEY, committed; the DDL map's code.
int db_table_add_primary_key(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                             const VYRWCHAR* constraint);

// 0 when a key of the table (read under its own owner) is a NOT NULL INTEGER column,
// else -479; -51 with the extended error.
int db_table_check_integer_key(DB_INSTANCE* inst, const VYRWCHAR* table);

}  // namespace vyr::db2
