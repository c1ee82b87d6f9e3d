// Services on registered tables that the multiversioning and registration code share.
#pragma once

#include <cstdint>

#include "pg_instance.h"

namespace vyr::pg {

// SELECT, DELETE, UPDATE and INSERT on a (qualified) table for the admin user; the
// grant commits the primary connection.
int S_grant_all_privileges_to_vyr(DB_INSTANCE* inst, const VYRWCHAR* table);
// Removes the registration's marks from the modified-tables table and commits; -25
// when the caller neither owns the registration nor is the admin.
int S_registered_table_clear_modified_flags(DB_INSTANCE* inst, int32_t registration_id);

}  // namespace vyr::pg
