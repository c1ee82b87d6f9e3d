// The row-lock entry points of a back-end that keeps no row locks: DB_row_lock_is_enable
// answers -1008, so callers never rely on them, and the others succeed without doing
// anything. The conflict queries, whose answers differ between those back-ends, stay
// with each of them.
#include "vyr/backend_api.h"
#include "vyr/errors.h"

extern "C" {

VYR_EXPORT int DB_row_lock_init(DB_STREAM*, const DB_REGINFO*, int32_t, int32_t, int32_t, int32_t) { return 0; }
VYR_EXPORT int DB_row_lock_add(DB_STREAM*, int64_t, const int64_t*, int64_t, int64_t* failed_id) {
  if (failed_id) *failed_id = 0;
  return 0;
}
VYR_EXPORT int DB_row_lock_flush(DB_STREAM*) { return 0; }
VYR_EXPORT int DB_row_lock_remove_by_ids(DB_STREAM*, int64_t, const int64_t*, int64_t) { return 0; }
VYR_EXPORT int DB_row_lock_remove_by_query(DB_STREAM*, const VYRWCHAR*, int64_t) { return 0; }
VYR_EXPORT int DB_row_lock_get_where(DB_STREAM*, const VYRWCHAR*, int32_t* count, int64_t** ids, VYRWCHAR*** users) {
  if (count) *count = 0;
  if (ids) *ids = nullptr;
  if (users) *users = nullptr;
  return 0;
}
VYR_EXPORT int DB_row_lock_set_reginfo(DB_STREAM*, const DB_REGINFO*) { return 0; }
// No table of the back-end keeps row locks: callers learn it here and ask no further.
VYR_EXPORT int DB_row_lock_is_enable(const DB_REGINFO*, int32_t* code) {
  if (code) *code = QO_OPERATION_NOT_AVAILABLE;
  return 0;
}

}  // extern "C"
