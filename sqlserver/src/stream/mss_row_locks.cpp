// Row locks are not kept on SQL Server: these entry points succeed without doing
// anything (the rest of them are written once, in common/exports/no_row_locks).
#include "vyr/backend_api.h"
#include "vyr/errors.h"

int DB_row_lock_conflict_by_query(DB_STREAM*, int32_t* conflicts) {
  if (conflicts) *conflicts = 0;
  return 0;
}
int DB_row_lock_conflict_by_ids(DB_STREAM*, int32_t, const int64_t*, int32_t* conflicts) {
  if (conflicts) *conflicts = 0;
  return 0;
}
