// Entries of an administration program beside the server's: the set-up driver's purges
// and registry read through the shared-state store, the admin schema, privileges, and the
// answers fixed on SQL Server.
#include <string>
#include <vector>

#include "catalog/mss_names.h"
#include "connection/mss_instance.h"
#include "schema/mss_privileges.h"
#include "schema/mss_table_describe.h"
#include "shared_state/mss_sm_store.h"
#include "vyr/backend_api.h"
#include "vyr/common/older_entries.h"
#include "vyr/common/state.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace mss = vyr::sqlserver;

namespace {

// Null instance: standard error.
VyrErrlog* mss_admin_entry_log(DB_INSTANCE* inst) { return inst ? db_instance_get_log(inst) : nullptr; }

}  // namespace

extern "C" {

int DBS_lock_and_process_tables_purge(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  return mss::db_shared_state_store().lock_and_process_tables_purge(inst);
}

// Nothing to purge beside the vanished connections' rows.
int DBS_shared_tables_purge_unused(DB_INSTANCE*) { return 0; }

int DBS_registration_get_by_id(DB_INSTANCE* inst, int32_t registration_id, DB_REGINFO* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  return mss::db_shared_state_store().registration_get_by_id(inst, registration_id, out);
}

int DB_instance_get_schema_name(DB_INSTANCE* inst, VYRWCHAR* name) {
  if (!inst || !name) return QO_INVALID_POINTER;
  vyr::core::wcopy(name, MSS_NAME_LEN, mss::db_admin_owner(inst));
  return 0;
}

int DB_initialize_new_thread(DB_INSTANCE*) { return 0; }

int DB_database_version_get(DB_INSTANCE*, VYRWCHAR* version) {
  if (!version) return QO_INVALID_POINTER;
  vyr::core::wcopy(version, 32, u"To be implemented.");
  return 0;
}

// The layers table has one layout in every release.
int DB_layers_table_migrate(DB_INSTANCE*) { return 0; }

// No vendor raster type: nothing to pyramid, and the raster side tables take the grants
// of their business table.
int DB_geor_update_pyramid(DB_STREAM*, const DB_REGINFO*, void* const*, const QO_RASTERCOLUMN*,
                           const QO_RASTERATTRIBUTE*, int32_t) {
  return 0;
}
int DB_rastercolumn_grant_vyr_privileges(DB_INSTANCE*, const QO_RASTERCOLUMN*) { return 0; }

int DB_table_get_grantee_permissions(DB_INSTANCE* inst, const VYRWCHAR* grantee, const VYRWCHAR* table,
                                     int32_t* mask) {
  try {
    return mss::db_table_get_grantee_privileges(inst, grantee, table, mask, true);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_duplicate_privileges(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, int32_t count,
                                  const VYRWCHAR* const* targets) {
  if (!inst || !owner || !table || (count > 0 && !targets)) return QO_INVALID_POINTER;
  try {
    std::vector<std::u16string> names;
    for (int32_t i = 0; i < count; ++i) names.emplace_back(vyr::core::wstr(targets[i]));
    return mss::db_table_copy_grants(inst, owner, table, names, false, 0);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The name as given: the engine's tables are told by their own names.
int DB_table_is_support_table(DB_STREAM* stream, const VYRWCHAR* table, const VYRWCHAR*) {
  CommonStreamState* st = common_state(stream);
  if (!st || !st->instance || !table) return 0;
  return mss::db_is_support_table_name(st->instance, vyr::core::wstr(table));
}

// The modification rows go with their states.
int DB_state_unflag_modified_mvtables(DB_INSTANCE*, const DB_STATE_INFO*) { return 0; }
int DB_state_list_unflag_modified_mvtables(DB_INSTANCE*, const VYRWCHAR*, const VYRWCHAR*, const VYRWCHAR*) {
  return 0;
}

int DB_states_def_delete(DB_INSTANCE* inst, int64_t) {
  return vyr::common::db_obsolete_entry(mss_admin_entry_log(inst), "DB_states_def_delete");
}
int DB_states_def_update(DB_INSTANCE* inst, const DB_STATE_INFO*) {
  return vyr::common::db_obsolete_entry(mss_admin_entry_log(inst), "DB_states_def_update");
}
int DB_states_def_trim_lineage(DB_INSTANCE* inst, int64_t, int64_t) {
  return vyr::common::db_obsolete_entry(mss_admin_entry_log(inst), "DB_states_def_trim_lineage");
}
int DB_versions_def_update(DB_INSTANCE* inst, const DB_VERSION_INFO*) {
  return vyr::common::db_obsolete_entry(mss_admin_entry_log(inst), "DB_versions_def_update");
}
int DB_versions_def_delete(DB_INSTANCE* inst, const VYRWCHAR*, const VYRWCHAR*) {
  return vyr::common::db_obsolete_entry(mss_admin_entry_log(inst), "DB_versions_def_delete");
}
int DB_versions_def_rename(DB_INSTANCE* inst, const VYRWCHAR*, const VYRWCHAR*, const VYRWCHAR*) {
  return vyr::common::db_obsolete_entry(mss_admin_entry_log(inst), "DB_versions_def_rename");
}
int DB_versions_def_change_state(DB_INSTANCE* inst, const DB_VERSION_INFO*, int64_t) {
  return vyr::common::db_obsolete_entry(mss_admin_entry_log(inst), "DB_versions_def_change_state");
}

int DB_sql_append_constraint(VYRWCHAR* sql, const VYRWCHAR* condition) {
  vyr::common::db_sql_append_constraint(sql, condition);
  return 0;
}

}  // extern "C"
