// Informix keeps no row locks of its own: the set-up an edit stream asks for before its
// first row has nothing to prepare.
#include "vyr/backend/locks.h"

extern "C" {

int DB_row_lock_init(DB_STREAM*, const DB_REGINFO*, int32_t, int32_t, int32_t, int32_t) { return 0; }

}  // extern "C"
