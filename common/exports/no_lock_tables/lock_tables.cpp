// The row-lock lists, lock tables and stream settings of a back-end that keeps no row
// locks and no lock tables at all: nothing is locked, so the lists are empty, the tables
// never exist, and a stream's row-locking flags stay 0 whatever it asks.
#include "vyr/backend_api.h"
#include "vyr/errors.h"

extern "C" {

VYR_EXPORT int DB_stream_set_rowlocking(DB_STREAM*, int32_t, int32_t*) { return 0; }
VYR_EXPORT int DB_row_lock_get_by_user(DB_STREAM*, const VYRWCHAR*, int32_t* count, int64_t** ids,
                                       VYRWCHAR*** users) {
  if (count) *count = 0;
  if (ids) *ids = nullptr;
  if (users) *users = nullptr;
  return 0;
}
VYR_EXPORT int DB_row_lock_table_create(DB_INSTANCE*, const DB_REGINFO*, void*, void*) { return 0; }
VYR_EXPORT int DB_row_lock_table_drop(DB_INSTANCE*, const DB_REGINFO*) { return 0; }
VYR_EXPORT int DB_row_lock_table_truncate(DB_INSTANCE*, const DB_REGINFO*) { return 0; }
VYR_EXPORT int DB_stream_get_rowlocking(DB_STREAM*, int32_t* flags) {
  if (flags) *flags = 0;
  return 0;
}

}  // extern "C"
