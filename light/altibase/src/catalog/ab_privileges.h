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

}  // namespace vyr::altibase
