// What the DBMS-neutral layer cache reaches of the Oracle records: the instance's cache,
// a stream's user, and a table's registration through the server's hook.
#pragma once

#include <string>

#include "connection/ora_instance.h"
#include "vyr/common/layer_cache.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

// The instance's layer cache, also stored through the pointer when one is given.
LAYER_CACHE* db_instance_layer_cache(DB_INSTANCE* inst, LAYER_CACHE** out);
// The stream's user, the owner of its unqualified table names; else the connection's.
std::u16string db_stream_get_user(DB_STREAM* stream);
// The table's registration from the server's hook; -220 without a hook or a registration.
int db_registration_get_by_name(DB_INSTANCE* inst, const VYRWCHAR* table, DB_REGINFO* out);
// The layer of a registration flagged as a layer (none for another); -24 when the
// layer is missing.
int db_registration_layer(DB_INSTANCE* inst, const DB_REGINFO* registration, QO_LAYER** layer);
// The history table of an archiving registration, owner-qualified, from the server's
// archive hook, else the archive catalogue; -322 for a name that is no identifier.
int db_registration_get_history_table_name(DB_INSTANCE* inst, const DB_REGINFO* registration, std::u16string* table);
// The registration's multiversioned view dropped and made again from the same record
// (the drop leaves the record's name), so that it lists the tables' columns as they are
// now. The first failure is returned; a drop that fails stops there unless
// make_after_failed_drop.
int db_registered_table_remake_imv_view(DB_INSTANCE* inst, DB_REGINFO* registration, bool make_after_failed_drop);

}  // namespace vyr::ora
