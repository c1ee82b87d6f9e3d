// Look-ups of an archiving registration's history that the view triggers, the schema
// changes and the archive code share: the history table's name, a registration by its
// qualified table name, the row-id sequence of a registration.
#pragma once

#include <string>

#include "vyr/reginfo.h"
#include "vyr/types.h"

struct DB_INSTANCE;

namespace vyr::ora {

// The history table of an archiving registration, owner-qualified, from the server's
// archive hook, else the archive catalogue; -322 for a name that is no identifier.
int db_registration_get_history_table_name(DB_INSTANCE* inst, const DB_REGINFO* registration, std::u16string* table);
// The registration of "owner.table" from the registry; -220 when there is none.
int DBS_registration_get_by_name(DB_INSTANCE* inst, const VYRWCHAR* table, DB_REGINFO* out);
// The server's registration-by-name hook when the instance has one, else the registry.
int db_registration_by_name(DB_INSTANCE* inst, const VYRWCHAR* table, DB_REGINFO* out);
// R<registration id>, qualified with the owner.
std::u16string db_make_rowid_sequence_name(const VYRWCHAR* owner, int32_t registration_id);

}  // namespace vyr::ora
