// Rights on the edit functions behind a multiversioned view. The functions run with
// their owner's rights, so only those the view's grants let edit may call them: each
// follows the view privilege of its event (INSERT, UPDATE, DELETE).
#pragma once

#include <cstdint>

#include "connection/pg_instance.h"

namespace vyr::pg {

// Takes EXECUTE on the view's edit functions away from PUBLIC and gives it to every
// role that holds the matching privilege on the view. 0 for a view without them.
int db_mv_view_restrict_functions(DB_INSTANCE* inst, const VYRWCHAR* view);

// Grants (grant 1) or revokes EXECUTE on the view's edit functions whose events are in
// `mask` (4 UPDATE, 8 INSERT, 16 DELETE). 0 when `table` is no view with such functions.
int db_mv_view_function_grants(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const VYRWCHAR* grantee,
                               int grant);

// Grants (grant 1) or revokes the `privileges` (an SQL privilege list) on the
// multiversioned view of a registered table, and EXECUTE on the view's edit functions
// whose events are in `mask`. 0 for a table without such a view.
int db_mv_view_access(DB_INSTANCE* inst, const DB_REGINFO* reg, const char* privileges, int32_t mask,
                      const VYRWCHAR* grantee, int grant, int32_t with_grant_option);

}  // namespace vyr::pg
