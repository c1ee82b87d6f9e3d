// Object names of the Netezza build: up to three parts (database.owner.table), a missing
// database the connection's current one, folded in the direction the driver reports for
// plain names.
#pragma once

#include "connection/nz_instance.h"

// Capacities of name parts in wide characters, terminator included.
#define NZ_DATABASE_LEN 32
#define NZ_OWNER_LEN 32
#define NZ_TABLE_LEN 160
#define NZ_COLUMN_LEN 32

namespace vyr::netezza {

// Folds at most n characters of a name part as plain names fold on this connection.
void db_fold_name(DB_INSTANCE* inst, VYRWCHAR* part, int32_t n);
// Owner and table must be given; database may be null. 0, or -56 with the parts emptied
// when a part exceeds its capacity: a name is never cut.
[[nodiscard]]
int db_parse_table_name(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner, VYRWCHAR* database,
                        VYRWCHAR* owner, VYRWCHAR* table);
// 0, or -56 as above. A name holding '(' is an expression and is kept whole in the
// column (at most 258 characters).
[[nodiscard]]
int db_parse_column_name(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner, VYRWCHAR* database,
                         VYRWCHAR* owner, VYRWCHAR* table, VYRWCHAR* column);

}  // namespace vyr::netezza
