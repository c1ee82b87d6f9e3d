// The administrative database and the session's schema name.
#pragma once

#include <string>

#include "connection/mss_instance.h"

namespace vyr::sqlserver {

// Finds the database of the instance's system tables: the connected one when it has
// them, else the central "vyr" database when that registers the connected one, else the
// connected one without system tables. -162 when the central registry cannot be read.
int db_find_admin_database(DB_INSTANCE* inst);
// Reads the administrative database's database_id once.
int db_cache_admin_database_id(DB_INSTANCE* inst);
// The session's default schema ("SELECT SCHEMA_NAME()"), under the case rule and quoted
// when it is no plain identifier; cached.
int db_get_schema_name(DB_INSTANCE* inst, std::u16string* name);

}  // namespace vyr::sqlserver
