// The administration entry of the start-up pipe's clean-up (the shared-state folder's).
#include "shared_state/ora_sm_store.h"
#include "vyr/backend/admin_entries.h"

extern "C" int DBS_lock_and_process_tables_purge(DB_INSTANCE* inst) { return vyr::ora::db_purge_hanging_entries(inst); }
