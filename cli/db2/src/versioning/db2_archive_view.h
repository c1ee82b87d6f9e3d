// The archive view of a table archived in place (not multiversioned) and its three
// INSTEAD OF triggers: the view shows the current versions without the archive columns;
// an insert opens a version, an update closes the current one and opens its successor,
// a delete closes it. Every time the triggers write is UTC.
#pragma once

#include <cstdint>

#include "vyr/column_def.h"
#include "vyr/reginfo.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// CREATE VIEW <owner>.<view> over the business table's current versions; `columns` are
// the table's in table order, archive columns included. The text is a new heap text the
// caller frees; -322 for a name that is no identifier.
int db_archive_view_sql(DB_INSTANCE* inst, const DB_REGINFO& reg, const DB_COLUMN_DEF* columns, int16_t count,
                        VYRWCHAR** text);
// The trigger of kind 0 INSERT (NVV<n>_INSERT), 1 DELETE, 2 UPDATE; another kind is 0
// and a null text.
int db_archive_trigger_sql(DB_INSTANCE* inst, const DB_REGINFO& reg, const DB_COLUMN_DEF* columns, int16_t count,
                           int kind, VYRWCHAR** text);

// The view "<table>_EVW" and its triggers made, the registration written with the view's
// name and flag 0x40000 and the registry's stamp moved, the table's grants copied onto the
// view. Any failure after the view exists drops it (its triggers go with it) and is the
// answer: a registry row without the flag would let edits delete history.
int db_archive_create_view(DB_INSTANCE* inst, DB_REGINFO* reg);
// The view and its triggers dropped; a registration without a view name is 0, a trigger
// already gone (DB2 drops them with their view) is passed over.
int db_archive_drop_view(DB_INSTANCE* inst, const DB_REGINFO& reg);
// The view made again for a registration archived in place (its edit view, as the
// multiversioned-view request makes it): one unit of work, ended here unless the client's
// transaction holds it.
int db_archive_view_remake(DB_INSTANCE* inst, DB_REGINFO* reg);

}  // namespace vyr::db2
