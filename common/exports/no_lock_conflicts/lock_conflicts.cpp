// The row-lock conflict queries of a back-end that keeps no row locks and finds no
// conflict: nothing is ever held, so an edit never meets another user's lock.
#include "vyr/backend_api.h"
#include "vyr/errors.h"

extern "C" {

VYR_EXPORT int DB_row_lock_conflict_by_query(DB_STREAM*, int32_t* conflicts) {
  if (conflicts) *conflicts = 0;
  return 0;
}
VYR_EXPORT int DB_row_lock_conflict_by_ids(DB_STREAM*, int32_t, const int64_t*, int32_t* conflicts) {
  if (conflicts) *conflicts = 0;
  return 0;
}

}  // extern "C"
