// The table catalogue and the table DDL of the Netezza build.
#pragma once

#include <initializer_list>

#include "connection/nz_instance.h"
#include "vyr/backend/tables.h"

namespace vyr::netezza {

// 0 when every name is given and passes the name rule.
int db_check_names(std::initializer_list<const VYRWCHAR*> names);
// The rows of INZA.GEOMETRY_COLUMNS of a table (default owner the current user): all go.
int S_table_delete_geocol_metadata(DB_INSTANCE* inst, const VYRWCHAR* table);
// The rows of a renamed table take its new name; their schema stays.
int S_table_update_geocol_metadata(DB_INSTANCE* inst, const VYRWCHAR* old_name, const VYRWCHAR* new_name);

}  // namespace vyr::netezza
