// What the connected user may do with a table, as the layer record's privilege bits:
// 2 SELECT, 4 UPDATE, 8 INSERT, 16 DELETE.
#pragma once

#include <cstdint>

#include "catalog/ora_names.h"
#include "connection/ora_instance.h"

namespace vyr::ora {

constexpr int32_t kAllPrivileges = 30;

// The bit of a privilege name ("SELECT", ...; exact), 0 for any other.
int32_t db_privilege_bit(const VYRWCHAR* name);
// The bits of the database's privilege sum (SELECT 1, INSERT 2, UPDATE 4, DELETE 8).
int32_t db_privilege_sum_bits(int64_t sum);
// The user's ANY TABLE privileges, read once per connection.
int db_get_global_privileges(DB_INSTANCE* inst, int32_t* bits);
// The part of a table's check that needs no grant of the table: *answered true with all
// bits for the table's owner or a user holding every ANY TABLE privilege; else false,
// with the user's ANY TABLE bits in *global and the parsed name in *name.
int db_table_privileges_without_grants(DB_INSTANCE* inst, const VYRWCHAR* table, OraTableName* name,
                                       int32_t* global, bool* answered);
// 0 with the bits; QO_NO_PERMISSIONS when the user holds none of the four.
int db_get_access_info_table(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table, int32_t* bits);

// The grant query is prepared per check, so there is no statement to release.
void db_get_access_info_clear(DB_INSTANCE* inst);

}  // namespace vyr::ora
