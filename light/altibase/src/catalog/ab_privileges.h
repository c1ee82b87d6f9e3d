// The current user's rights on every table, read from Altibase's system grants, and the
// cached privilege query of the instance.
#pragma once

#include <cstdint>

#include "connection/ab_instance.h"

namespace vyr::altibase {

int db_access_query_is_initialized(DB_INSTANCE* inst);
// Frees the cached privilege query when it is prepared.
void db_get_access_info_clear(DB_INSTANCE* inst);
// The mask of the system privileges held (2 SELECT, 4 UPDATE, 8 INSERT, 16 DELETE on any
// table); a failure leaves the diagnostic in the extended error.
int db_get_global_privileges(DB_INSTANCE* inst, int32_t* privileges);
// The bits the user (null: the current user) holds on owner.table: 30 for the owner,
// else the table's grants (the cached query, prepared again for the other form).
int S_execute_permission_query(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* user,
                               int32_t* privileges);
// The same for a table name as free text, with the current user's global rights.
int db_get_access_info_tableEx(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* user, int32_t* privileges);
int db_get_access_info_table(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table, int32_t* privileges);

}  // namespace vyr::altibase
