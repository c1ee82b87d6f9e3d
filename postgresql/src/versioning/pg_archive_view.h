// The edit view of a table archived in place: a view of the current versions whose
// INSTEAD OF trigger closes and copies versions, named after the table.
#pragma once

#include "connection/pg_instance.h"
#include "vyr/reginfo.h"

namespace vyr::pg {

// Makes the view "<table>_evw" of the registration's table, its trigger function (made
// again when it exists, so that it names the table as it is called now), the trigger,
// and the grants that let the table's editors write through it. `view` gets the view's
// name. -62 when a table has the view's name; -1008 on a server older than 9.1.
int db_archive_edit_view_create(DB_INSTANCE* inst, const DB_REGINFO* reg, VYRWCHAR* view);

}  // namespace vyr::pg
