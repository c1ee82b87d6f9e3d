// The texts of a multiversioned table's view and of its three INSTEAD OF triggers in
// their standard-mode form (editing only inside a version opened for editing): the view
// shows the base rows no delete of the current lineage removed and the lineage's adds
// rows; the triggers turn an edit of the view into adds and deletes rows of the current
// state and flag the table modified through the admin procedure. The caller runs them.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/column_def.h"
#include "vyr/reginfo.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// The CREATE VIEW text over the adds table's columns (the business table's and
// VYR_STATE_ID, as described).
int db_mv_view_create_sql(DB_INSTANCE* inst, const DB_REGINFO& reg, const DB_COLUMN_DEF* columns, int16_t count,
                          std::u16string* out);
// The CREATE TRIGGER text of kind 0 INSERT, 1 DELETE, 2 UPDATE; another kind is 0 and no
// text. -556 for a registration with XML columns (or a raster column the engine keeps
// apart). Without the standard-mode flag the triggers also edit the DEFAULT version
// directly (and, for a registration that archives, keep its history table's open rows);
// a failed lookup of the history's names is the answer and no text.
int db_mv_trigger_create_sql(DB_INSTANCE* inst, const DB_REGINFO& reg, const DB_COLUMN_DEF* columns, int16_t count,
                             int kind, std::u16string* out);

}  // namespace vyr::db2
