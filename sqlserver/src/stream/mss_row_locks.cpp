// Row locks are not kept on SQL Server: these entry points succeed without doing
// anything.
#include "vyr/backend_api.h"
#include "vyr/errors.h"

int DB_row_lock_init(DB_STREAM*, const DB_REGINFO*, int32_t, int32_t, int32_t, int32_t) { return 0; }
int DB_row_lock_add(DB_STREAM*, int64_t, const int64_t*, int64_t, int64_t* failed_id) {
  if (failed_id) *failed_id = 0;
  return 0;
}
int DB_row_lock_flush(DB_STREAM*) { return 0; }
int DB_row_lock_remove_by_ids(DB_STREAM*, int64_t, const int64_t*, int64_t) { return 0; }
int DB_row_lock_conflict_by_query(DB_STREAM*, int32_t* conflicts) {
  if (conflicts) *conflicts = 0;
  return 0;
}
int DB_row_lock_conflict_by_ids(DB_STREAM*, int32_t, const int64_t*, int32_t* conflicts) {
  if (conflicts) *conflicts = 0;
  return 0;
}
int DB_row_lock_get_where(DB_STREAM*, const VYRWCHAR*, int32_t* count, int64_t** ids, VYRWCHAR*** users) {
  if (count) *count = 0;
  if (ids) *ids = nullptr;
  if (users) *users = nullptr;
  return 0;
}
int DB_row_lock_remove_by_query(DB_STREAM*, const VYRWCHAR*, int64_t) { return 0; }
int DB_row_lock_set_reginfo(DB_STREAM*, const DB_REGINFO*) { return 0; }
// No table of this back-end keeps row locks: callers learn it here and ask no further.
int DB_row_lock_is_enable(const DB_REGINFO*, int32_t* code) {
  if (code) *code = QO_OPERATION_NOT_AVAILABLE;
  return 0;
}
