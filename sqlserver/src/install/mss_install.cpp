// The installation of every T-SQL object of the admin schema in one run: the creators in
// their fixed order inside one update transaction, the first failure ending the run (the
// creator that failed has undone what the run listed), then the id-generator release.
#include <new>

#include "catalog/mss_generators.h"
#include "catalog/mss_procedures.h"
#include "versioning/mss_version_procedures.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

int layer_locks(DB_INSTANCE* inst, MssObjectList* list) { return db_create_lock_procedures(inst, list, "layer"); }
int state_locks(DB_INSTANCE* inst, MssObjectList* list) { return db_create_lock_procedures(inst, list, "state"); }
int table_locks(DB_INSTANCE* inst, MssObjectList* list) { return db_create_lock_procedures(inst, list, "table"); }
int object_locks(DB_INSTANCE* inst, MssObjectList* list) { return db_create_lock_procedures(inst, list, "object"); }

using Creator = int (*)(DB_INSTANCE*, MssObjectList*);
constexpr Creator kCreators[] = {
    db_create_procedure_release,       db_create_layer_procedures,        db_create_registry_procedures,
    db_create_state_procedures,        db_create_version_procedures,      db_create_sref_procedures,
    db_create_mvmodified_procedures,   db_create_rascol_procedures,       db_create_metadata_procedures,
    db_create_locator_procedures,      db_create_dbtune_procedures,       db_create_pinfo_procedures,
    layer_locks,                       db_create_server_config_procedures, state_locks,
    table_locks,                       object_locks,                      db_create_last_modified_procedures,
    db_version_util_procedures_create, db_create_lineage_mod_procedures,  db_create_xml_procedures,
    db_create_logfile_pool_procedures, db_create_keyset_procedures,       db_create_archives_procedures,
    db_create_layer_stats_procedures};

int create_all(DB_INSTANCE* inst) {
  // The update transaction's outcome does not decide the run's.
  DB_trans_updt_start(inst);
  MssObjectList list;
  try {
    list.names.reserve(kObjectListSlots);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  for (Creator creator : kCreators)
    if (int rc = creator(inst, &list)) return rc;
  if (int rc = db_generator_create_release_procedure(inst, false)) return rc;
  DB_trans_updt_commit(inst);
  return 0;
}

}  // namespace

}  // namespace vyr::sqlserver

extern "C" {

int DB_instance_stored_procedures_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    return vyr::sqlserver::create_all(inst);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
