// The multiversioned view of a versioned table and its INSTEAD OF triggers: texts only,
// written from the registration and the adds table's columns; their creator runs them.
#pragma once

#include <cstdint>

#include "connection/mss_instance.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

// The CREATE VIEW of the registration's view: the base rows not deleted in the lineage
// of the state VYR_get_view_state() answers, and the lineage's adds rows not deleted
// later in it. `columns` are the adds table's, VYR_STATE_ID included. Every size asks
// for a new text, which the caller frees; no text after a failure.
int db_imv_view_make_sql(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* const* columns,
                         int16_t count, int32_t size, VYRWCHAR** text);

}  // namespace vyr::sqlserver
