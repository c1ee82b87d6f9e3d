// Table privileges of the Netezza build from _V_SYS_PRIV, with the prepared query cached
// per connection.
#pragma once

#include "connection/nz_instance.h"

#define NZ_PRIV_SELECT 2
#define NZ_PRIV_UPDATE 4
#define NZ_PRIV_INSERT 8
#define NZ_PRIV_DELETE 16
#define NZ_PRIV_ALL 30

namespace vyr::netezza {

// The bits the user (null: the current user) holds on database.owner.table.
int S_execute_permission_query(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                               const VYRWCHAR* table, const VYRWCHAR* user, int32_t* privileges);
// Frees the cached query; the next lookup prepares it again.
void db_get_access_info_clear(DB_INSTANCE* inst);
// The privilege lookup of an edit: -25 without `needed`, -51 (and the cached query
// dropped) when the DBMS failed.
int db_check_edit_privilege(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                            const VYRWCHAR* table, int32_t needed);

}  // namespace vyr::netezza
