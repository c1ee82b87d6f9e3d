// The shared-state manager's figures on SQL Server: counts and maxima of the engine's
// tables on the primary connection, new object ids from VYR_get_primary_oid, and the
// DEFAULT version's state.
#include "shared_state/mss_sm_store.h"

#include <iterator>
#include <string>

#include "catalog/mss_generators.h"
#include "catalog/mss_names.h"
#include "connection/mss_exec.h"
#include "vyr/backend/registry.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

int SqlServerSharedStateStore::row_count(DB_INSTANCE* inst, vyr::sm::SmCountedTable table, int64_t* count) {
  static const char16_t* const kTables[] = {u"VYR_process_information", u"VYR_layer_locks", u"VYR_layers",
                                            u"VYR_table_registry",      u"VYR_state_locks", u"VYR_table_locks",
                                            u"VYR_object_locks"};
  *count = 0;
  if (!inst || table < 0 || table >= int32_t(std::size(kTables))) return QO_INVALID_PARAM_VALUE;
  return db_fetch_int64(inst, u"select count(*) from " + db_make_systab_name(inst, kTables[table]), count);
}

int SqlServerSharedStateStore::largest_id(DB_INSTANCE* inst, vyr::sm::SmLargestId which, int64_t* id) {
  static const char16_t* const kTables[][2] = {{u"VYR_layers", u"layer_id"},
                                               {u"VYR_table_registry", u"registration_id"},
                                               {u"VYR_raster_columns", u"rastercolumn_id"}};
  *id = 0;
  if (!inst || which < 0 || which >= int32_t(std::size(kTables))) return QO_INVALID_PARAM_VALUE;
  return db_fetch_int64(inst,
                        u"select max(" + std::u16string(kTables[which][1]) + u") from " +
                            db_make_systab_name(inst, kTables[which][0]),
                        id);
}

int SqlServerSharedStateStore::object_id_get(DB_INSTANCE* inst, int32_t id_type, int64_t* id) {
  *id = 0;
  if (!inst || !db_generator_object_type(id_type)) return QO_INVALID_PARAM_VALUE;
  return db_generator_get_ids(inst, id_type, db_make_systab_name(inst, u"VYR_get_primary_oid"), 1, id, nullptr);
}

int SqlServerSharedStateStore::default_state_get(DB_INSTANCE* inst, int64_t* state_id) {
  *state_id = 0;
  if (!inst) return QO_INVALID_POINTER;
  DB_VERSION_INFO v{};
  const int rc = DB_version_get_by_name(inst, inst->admin_schema, u"DEFAULT", &v);
  if (rc == 0) *state_id = v.state_id;
  return rc;
}

}  // namespace vyr::sqlserver
