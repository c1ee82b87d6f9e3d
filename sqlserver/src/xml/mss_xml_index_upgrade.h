// The upgrade of XML index tables made before their string values had a column.
#pragma once

#include "connection/mss_instance.h"

namespace vyr::sqlserver {

// Gives every indexed XML column's index table the column string_tag and its index
// xmlix<n>_st when it lacks them; needs the login sa, the sysadmin role or, in a
// single-database instance, db_owner (-25). Back in the database it started in.
int db_update_xml_index_tables(DB_INSTANCE* inst);

}  // namespace vyr::sqlserver
