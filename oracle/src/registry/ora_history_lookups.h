// Look-ups of an archiving registration's history that the view triggers, the schema
// changes and the archive code share: a registration by its qualified table name, the
// row-id sequence of a registration (the history table's name is the layers folder's).
#pragma once

#include <string>

#include "layers/ora_layer_accessors.h"
#include "vyr/reginfo.h"
#include "vyr/types.h"

struct DB_INSTANCE;

namespace vyr::ora {

// The registration of "owner.table" from the registry; -220 when there is none.
int db_registry_registration_by_name(DB_INSTANCE* inst, const VYRWCHAR* table, DB_REGINFO* out);
// The server's registration-by-name hook when the instance has one, else the registry.
int db_registration_by_name(DB_INSTANCE* inst, const VYRWCHAR* table, DB_REGINFO* out);
// R<registration id>, qualified with the owner.
std::u16string db_make_rowid_sequence_name(const VYRWCHAR* owner, int32_t registration_id);

}  // namespace vyr::ora
