// The exports whose answer is fixed on every back-end that takes these objects: the
// entries of older clients, the upgrades of layouts that predate these back-ends, and
// the steps the DBMS does for them.
#include "vyr/backend_api.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/common/older_entries.h"
#include "vyr/common/state.h"
#include "vyr/errors.h"

namespace {

VyrErrlog* entry_log(DB_INSTANCE* inst) { return inst ? db_instance_get_log(inst) : nullptr; }

// The pseudo-columns of a layer's shapes (the number of points .. the feature id).
constexpr int32_t kShapeAttrCount = 14;

}  // namespace

extern "C" {

VYR_EXPORT int DB_initialize_new_thread(DB_INSTANCE*) { return 0; }

// The layers table has one layout in every release.
VYR_EXPORT int DB_layers_table_migrate(DB_INSTANCE*) { return 0; }

// The layouts these upgrades convert predate the back-ends: their tables are already
// current.
VYR_EXPORT int DB_instance_registry_table_upgrade(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  return inst ? 0 : QO_INVALID_POINTER;
}
VYR_EXPORT int DB_instance_layers_table_upgrade(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  return inst ? 0 : QO_INVALID_POINTER;
}
VYR_EXPORT int DB_instance_layer_stats_table_upgrade(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  return inst ? 0 : QO_INVALID_POINTER;
}
VYR_EXPORT int DB_instance_raster_tables_upgrade(DB_INSTANCE* inst) { return inst ? 0 : QO_INVALID_POINTER; }

// The raster side tables take the grants of their business table.
VYR_EXPORT int DB_rastercolumn_grant_vyr_privileges(DB_INSTANCE*, const QO_RASTERCOLUMN*) { return 0; }

// The modification rows go with their states.
VYR_EXPORT int DB_state_unflag_modified_mvtables(DB_INSTANCE*, const DB_STATE_INFO*) { return 0; }
VYR_EXPORT int DB_state_list_unflag_modified_mvtables(DB_INSTANCE*, const VYRWCHAR*, const VYRWCHAR*,
                                                      const VYRWCHAR*) {
  return 0;
}

// Writers the versioning package replaced: they say so and answer -1.
VYR_EXPORT int DB_states_def_delete(DB_INSTANCE* inst, int64_t) {
  return vyr::common::db_obsolete_entry(entry_log(inst), "DB_states_def_delete");
}
VYR_EXPORT int DB_states_def_update(DB_INSTANCE* inst, const DB_STATE_INFO*) {
  return vyr::common::db_obsolete_entry(entry_log(inst), "DB_states_def_update");
}
VYR_EXPORT int DB_states_def_trim_lineage(DB_INSTANCE* inst, int64_t, int64_t) {
  return vyr::common::db_obsolete_entry(entry_log(inst), "DB_states_def_trim_lineage");
}
VYR_EXPORT int DB_versions_def_update(DB_INSTANCE* inst, const DB_VERSION_INFO*) {
  return vyr::common::db_obsolete_entry(entry_log(inst), "DB_versions_def_update");
}
VYR_EXPORT int DB_versions_def_delete(DB_INSTANCE* inst, const VYRWCHAR*, const VYRWCHAR*) {
  return vyr::common::db_obsolete_entry(entry_log(inst), "DB_versions_def_delete");
}
VYR_EXPORT int DB_versions_def_rename(DB_INSTANCE* inst, const VYRWCHAR*, const VYRWCHAR*, const VYRWCHAR*) {
  return vyr::common::db_obsolete_entry(entry_log(inst), "DB_versions_def_rename");
}
VYR_EXPORT int DB_versions_def_change_state(DB_INSTANCE* inst, const DB_VERSION_INFO*, int64_t) {
  return vyr::common::db_obsolete_entry(entry_log(inst), "DB_versions_def_change_state");
}

// No attribute of a shape has a name of the DBMS's own: every slot is empty.
VYR_EXPORT int DB_dbms_shape_attr_name(int32_t* flag, int32_t* count, VYRWCHAR (*names)[33]) {
  if (!flag || !count) return QO_INVALID_PARAM_VALUE;
  *flag = 0;
  *count = kShapeAttrCount;
  if (names)
    for (int32_t i = 0; i < kShapeAttrCount; ++i) names[i][0] = 0;
  return 0;
}

}  // extern "C"
