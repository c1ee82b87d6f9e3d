// Table privileges of the current user or a named user, from the DBMS's rights views,
// with the prepared query cached per connection.
#pragma once

#include "connection/td_instance.h"

// Privilege bits.
#define TD_PRIV_SELECT 2
#define TD_PRIV_UPDATE 4
#define TD_PRIV_INSERT 8
#define TD_PRIV_DELETE 16
#define TD_PRIV_ALL 30

namespace vyr::teradata {

// The bits the user (null: the current user) holds on the table (free text, the current
// user as default owner).
int db_get_access_info_tableEx(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* user, int32_t* privileges);
int db_get_access_info_table(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table, int32_t* privileges);
int S_execute_permission_query(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                               const VYRWCHAR* user, int32_t* privileges);
int db_access_query_is_initialized(DB_INSTANCE* inst);
// Frees the cached query; the next lookup prepares it again.
void db_get_access_info_clear(DB_INSTANCE* inst);
// Rights the current user holds on every table.
int db_get_global_privileges(DB_INSTANCE* inst, int32_t* privileges);
// The privilege lookup of an edit: -25 without `needed`, -51 (and the cached query
// dropped) when the DBMS failed.
int db_check_edit_privilege(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, int32_t needed);

}  // namespace vyr::teradata
