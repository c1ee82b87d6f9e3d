// Services on registered tables that the multiversioning and registration code share.
#pragma once

#include <cstdint>

#include "connection/pg_instance.h"
#include "vyr/archive_record.h"
#include "vyr/reginfo.h"

namespace vyr::pg {

// SELECT, DELETE, UPDATE and INSERT on a (qualified) table for the admin user; the
// grant commits the primary connection.
int S_grant_all_privileges_to_vyr(DB_INSTANCE* inst, const VYRWCHAR* table);
// Removes the registration's marks from the modified-tables table and commits; -25
// when the caller neither owns the registration nor is the admin.
int S_registered_table_clear_modified_flags(DB_INSTANCE* inst, int32_t registration_id);
// The archive record of an archived table, through the server's archive look-up.
int db_registered_table_archive(DB_INSTANCE* inst, const DB_REGINFO* reg, DB_ARCHIVE_INFO* info);

}  // namespace vyr::pg
