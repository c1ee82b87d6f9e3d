// Entries of an administration program that PostgreSQL answers without work of its own:
// the set-up driver's purges and registry read through the shared-state store, the admin
// schema, and the entries whose answer is fixed on this DBMS.
#include "catalog/pg_instance_query.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "instance/pg_sm_store.h"
#include "vyr/backend_api.h"
#include "vyr/common/older_entries.h"
#include "vyr/common/state.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

using vyr::core::wcopy_utf8;

namespace {

// Null instance: standard error.
VyrErrlog* pg_admin_entry_log(DB_INSTANCE* inst) { return inst ? db_instance_get_log(inst) : nullptr; }

}  // namespace

extern "C" {

VYR_EXPORT int DBS_lock_and_process_tables_purge(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  return vyr::pg::db_shared_state_store().lock_and_process_tables_purge(inst);
}

// The purge of vanished connections clears every entry; no instance leaves others.
VYR_EXPORT int DBS_shared_tables_purge_unused(DB_INSTANCE*) { return 0; }

VYR_EXPORT int DBS_registration_get_by_id(DB_INSTANCE* inst, int32_t registration_id, DB_REGINFO* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  return vyr::pg::db_shared_state_store().registration_get_by_id(inst, registration_id, out);
}

VYR_EXPORT int DB_instance_get_schema_name(DB_INSTANCE* inst, VYRWCHAR* name) {
  if (!inst || !name) return QO_INVALID_POINTER;
  wcopy_utf8(name, PG_NAME_LEN, vyr::pg::db_admin_schema(inst));
  return 0;
}

VYR_EXPORT int DB_initialize_new_thread(DB_INSTANCE*) { return 0; }

VYR_EXPORT int DB_database_version_get(DB_INSTANCE*, VYRWCHAR* version) {
  if (!version) return QO_INVALID_POINTER;
  vyr::core::wcopy(version, 32, u"To be implemented.");
  return 0;
}

// The type's metadata and its index are the DBMS's own; nothing to check, repair or
// build.
VYR_EXPORT int DB_stgeom_check_metadata(DB_INSTANCE*) { return 0; }
VYR_EXPORT int DB_stgeom_create_index(DB_INSTANCE*, const QO_LAYER*) { return 0; }

// The layers table has one layout in every release.
VYR_EXPORT int DB_layers_table_migrate(DB_INSTANCE*) { return 0; }

// No vendor raster type: nothing to pyramid, and the raster side tables take the
// grants of their business table.
VYR_EXPORT int DB_geor_update_pyramid(DB_STREAM*, const DB_REGINFO*, void* const*, const QO_RASTERCOLUMN*,
                                      const QO_RASTERATTRIBUTE*, int32_t) {
  return 0;
}
VYR_EXPORT int DB_rastercolumn_grant_vyr_privileges(DB_INSTANCE*, const QO_RASTERCOLUMN*) { return 0; }

// The modification rows go with their states.
VYR_EXPORT int DB_state_unflag_modified_mvtables(DB_INSTANCE*, const DB_STATE_INFO*) { return 0; }
VYR_EXPORT int DB_state_list_unflag_modified_mvtables(DB_INSTANCE*, const VYRWCHAR*, const VYRWCHAR*,
                                                      const VYRWCHAR*) {
  return 0;
}

VYR_EXPORT int DB_states_def_delete(DB_INSTANCE* inst, int64_t) {
  return vyr::common::db_obsolete_entry(pg_admin_entry_log(inst), "DB_states_def_delete");
}
VYR_EXPORT int DB_states_def_update(DB_INSTANCE* inst, const DB_STATE_INFO*) {
  return vyr::common::db_obsolete_entry(pg_admin_entry_log(inst), "DB_states_def_update");
}
VYR_EXPORT int DB_states_def_trim_lineage(DB_INSTANCE* inst, int64_t, int64_t) {
  return vyr::common::db_obsolete_entry(pg_admin_entry_log(inst), "DB_states_def_trim_lineage");
}
VYR_EXPORT int DB_versions_def_update(DB_INSTANCE* inst, const DB_VERSION_INFO*) {
  return vyr::common::db_obsolete_entry(pg_admin_entry_log(inst), "DB_versions_def_update");
}
VYR_EXPORT int DB_versions_def_delete(DB_INSTANCE* inst, const VYRWCHAR*, const VYRWCHAR*) {
  return vyr::common::db_obsolete_entry(pg_admin_entry_log(inst), "DB_versions_def_delete");
}
VYR_EXPORT int DB_versions_def_rename(DB_INSTANCE* inst, const VYRWCHAR*, const VYRWCHAR*, const VYRWCHAR*) {
  return vyr::common::db_obsolete_entry(pg_admin_entry_log(inst), "DB_versions_def_rename");
}
VYR_EXPORT int DB_versions_def_change_state(DB_INSTANCE* inst, const DB_VERSION_INFO*, int64_t) {
  return vyr::common::db_obsolete_entry(pg_admin_entry_log(inst), "DB_versions_def_change_state");
}

VYR_EXPORT int DB_sql_append_constraint(VYRWCHAR* sql, const VYRWCHAR* condition) {
  vyr::common::db_sql_append_constraint(sql, condition);
  return 0;
}

}  // extern "C"
