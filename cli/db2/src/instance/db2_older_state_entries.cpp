// The state and version entries of older clients, which the procedures' writers
// replaced: each says so and answers -1. A state's modification rows go with the state,
// so unflagging has nothing to do.
#include "vyr/backend_api.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/common/older_entries.h"
#include "vyr/common/state.h"

namespace {

VyrErrlog* entry_log(DB_INSTANCE* inst) { return inst ? db_instance_get_log(inst) : nullptr; }

}  // namespace

extern "C" {

int DB_state_unflag_modified_mvtables(DB_INSTANCE*, const DB_STATE_INFO*) { return 0; }
int DB_state_list_unflag_modified_mvtables(DB_INSTANCE*, const VYRWCHAR*, const VYRWCHAR*, const VYRWCHAR*) {
  return 0;
}

int DB_states_def_delete(DB_INSTANCE* inst, int64_t) {
  return vyr::common::db_obsolete_entry(entry_log(inst), "DB_states_def_delete");
}
int DB_states_def_update(DB_INSTANCE* inst, const DB_STATE_INFO*) {
  return vyr::common::db_obsolete_entry(entry_log(inst), "DB_states_def_update");
}
int DB_states_def_trim_lineage(DB_INSTANCE* inst, int64_t, int64_t) {
  return vyr::common::db_obsolete_entry(entry_log(inst), "DB_states_def_trim_lineage");
}
int DB_versions_def_update(DB_INSTANCE* inst, const DB_VERSION_INFO*) {
  return vyr::common::db_obsolete_entry(entry_log(inst), "DB_versions_def_update");
}
int DB_versions_def_delete(DB_INSTANCE* inst, const VYRWCHAR*, const VYRWCHAR*) {
  return vyr::common::db_obsolete_entry(entry_log(inst), "DB_versions_def_delete");
}
int DB_versions_def_rename(DB_INSTANCE* inst, const VYRWCHAR*, const VYRWCHAR*, const VYRWCHAR*) {
  return vyr::common::db_obsolete_entry(entry_log(inst), "DB_versions_def_rename");
}
int DB_versions_def_change_state(DB_INSTANCE* inst, const DB_VERSION_INFO*, int64_t) {
  return vyr::common::db_obsolete_entry(entry_log(inst), "DB_versions_def_change_state");
}

}  // extern "C"
