// Autoincrement columns, which Altibase lacks: a sequence SEQ_<table id>, a BEFORE INSERT
// trigger BIFER_<table id> that fills the column from it, and a marker comment.
#pragma once

#include <cstdint>

#include "connection/ab_instance.h"

namespace vyr::altibase {

// The table's numeric id in the DBMS's dictionary: -37 without such a table, -410 for
// an id beyond 32 bits.
int db_table_get_id(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, int32_t* id);
// The sequence (from `first`), the trigger and the comment of a table's column; the
// comment's failure is not the caller's.
int S_table_add_autoincrement(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, uint64_t first);
// The trigger and the sequence dropped; objects already gone are no failure.
int S_table_drop_autoincrement(DB_INSTANCE* inst, const VYRWCHAR* table);

}  // namespace vyr::altibase
