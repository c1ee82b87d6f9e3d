// The texts of a multiversioned table's view and of its three INSTEAD OF triggers on
// Informix. The view shows the business rows no delete of the connection's current
// lineage (up to its current state) removed, with state 0, and the lineage's adds rows no
// later delete removed; each trigger hands the row to the SPL procedure of its own name
// (v<n>_insert, v<n>_delete, v<n>_update), which writes the adds and deletes tables. The
// caller runs the texts.
#pragma once

#include <string>
#include <vector>

#include "connection/ifx_instance.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

// The edit procedure (and trigger) of kind 0 insert, 1 delete, 2 update of registration
// n: "v<n>_insert", "v<n>_delete", "v<n>_update"; empty for another kind.
std::u16string db_make_mv_edit_function_name(int64_t n, int kind);

// The CREATE VIEW text over the adds table's columns in table order (the business
// columns, the row-id column and VYR_STATE_ID, matched in any case). The owner, view and
// column names must be plain names (-66 before any text is built).
int db_mv_view_make_sql(DB_INSTANCE* inst, const DB_REGINFO& reg, const std::vector<std::u16string>& columns,
                        std::u16string* out);
// The CREATE TRIGGER text of kind 0 INSERT, 1 DELETE, 2 UPDATE; another kind is 0 and an
// empty text. The trigger's arguments are the procedure's parameters in order: the
// business values, then the row id; for a delete the old state and row id; for an update
// the new values and row id, then the old state and row id. A new state is never passed.
int db_mv_trigger_make_sql(DB_INSTANCE* inst, const DB_REGINFO& reg, const std::vector<std::u16string>& columns,
                           int kind, std::u16string* out);

}  // namespace vyr::informix
