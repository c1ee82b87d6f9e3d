// What serves a multiversioned view's inserts, updates and deletes, dropped after the view
// (each statement committed on its own); the DB2 for z/OS build has its own.
#pragma once

#include <cstdint>
#include <string>

#include "connection/db2_instance.h"

namespace vyr::db2 {

// The commit kind of a statement that commits its connection after success.
constexpr int kDropCommitted = 3;

// Drops the edit object of `kind` (0 insert, 2 update, 1 delete; `what` names it in the
// log) of the registration's view, under `owner` as it stands in the statement.
int db_mv_view_drop_edit_object(DB_INSTANCE* inst, const std::u16string& owner, int32_t registration_id, int kind,
                                const char* what);

}  // namespace vyr::db2
