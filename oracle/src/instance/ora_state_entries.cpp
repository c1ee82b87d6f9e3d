// The state-tree entries of older clients: the writers the versioning package replaced
// say so and answer -1; the modification flags stay with their states; a caller's
// condition is appended to an SQL text as every back-end appends it.
#include "connection/ora_instance.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/common/older_entries.h"
#include "vyr/errors.h"

namespace {

VyrErrlog* entry_log(DB_INSTANCE* inst) { return inst ? inst->common.log : nullptr; }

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

int DB_sql_append_constraint(VYRWCHAR* sql, const VYRWCHAR* condition) {
  vyr::common::db_sql_append_constraint(sql, condition);
  return 0;
}

}  // extern "C"
