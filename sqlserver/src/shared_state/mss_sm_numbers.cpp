// The shared-state manager's figures on SQL Server: counts and maxima of the engine's
// tables and the DEFAULT version's state (cli/common) and new object ids from
// VYR_get_primary_oid.
#include "shared_state/mss_sm_store.h"

#include <string>

#include "catalog/mss_generators.h"
#include "catalog/mss_names.h"
#include "catalog/mss_primary_calls.h"
#include "vyr/cli/shared_state/table_figures.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

const vyr::cli::TableFigurePolicy kFigures{
    &db_primary_calls(), db_make_systab_name,
    [](const DB_INSTANCE* inst) -> const VYRWCHAR* { return inst->admin_schema; }};

}  // namespace

int SqlServerSharedStateStore::row_count(DB_INSTANCE* inst, vyr::sm::SmCountedTable table, int64_t* count) {
  return vyr::cli::db_shared_row_count(kFigures, inst, table, count);
}

int SqlServerSharedStateStore::largest_id(DB_INSTANCE* inst, vyr::sm::SmLargestId which, int64_t* id) {
  return vyr::cli::db_shared_largest_id(kFigures, inst, which, id);
}

int SqlServerSharedStateStore::object_id_get(DB_INSTANCE* inst, int32_t id_type, int64_t* id) {
  *id = 0;
  if (!inst || !db_generator_object_type(id_type)) return QO_INVALID_PARAM_VALUE;
  return db_generator_get_ids(inst, id_type, db_make_systab_name(inst, u"VYR_get_primary_oid"), 1, id, nullptr);
}

int SqlServerSharedStateStore::default_state_get(DB_INSTANCE* inst, int64_t* state_id) {
  return vyr::cli::db_shared_default_state(kFigures, inst, state_id);
}

}  // namespace vyr::sqlserver
