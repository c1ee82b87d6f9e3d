// Attribute indexes of DB2 tables beyond the exports: a primary key added.
#pragma once

#include "vyr/types.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// ALTER TABLE ... ADD CONSTRAINT ... PRIMARY KEY, committed; the DDL map's code.
int db_table_add_primary_key(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                             const VYRWCHAR* constraint);

}  // namespace vyr::db2
