// The shared state's objects as the installation checks and makes them: the catalogue
// sequences and the lock, process and change-stamp tables (the store makes them).
#include <string>

#include "catalog/db2_names.h"
#include "catalog/db2_probes.h"
#include "connection/db2_instance.h"
#include "shared_state/db2_sequences.h"
#include "shared_state/db2_store.h"
#include "vyr/backend/instance_admin.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

struct CheckedSequence {
  const char16_t* name;
  const char* kind;  // the kind of ids in messages
};

constexpr CheckedSequence kCheckedSequences[] = {
    {kLayerIdSequence, "LAYERS"},      {kTableIdSequence, "REGISTRY"}, {kRasterColumnIdSequence, "RASTER COLUMN"},
    {kStateIdSequence, "STATE"},       {kVersionIdSequence, "VERSION"}, {kMetadataIdSequence, "METADATA"},
    {kLocatorIdSequence, "LOCATOR"},   {kConnectionIdSequence, "CONNECTION"},
};

int sequences_check(DB_INSTANCE* inst) {
  VYR_ERRLOG* log = inst->common.log;
  for (const CheckedSequence& s : kCheckedSequences) {
    int rc = db_sequence_exists(inst, s.name);
    if (rc == 0) continue;
    if (rc == QO_SEQUENCE_NOEXIST) {
      MUB_print_vyrerr(log, VYR_LOG_ERROR,
                       "\nError locating Wendal system tables and stored procedures (%U).\nUpgrade the kwexstore "
                       "using Brisko before starting pemvar.\n\n",
                       s.name);
      rc = QO_TABLE_NOEXIST;
    }
    const DB_XERR& x = inst->common.xerr;
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "%s sequence not found.\nError: %d\nDBMS error code: %d\n%U\n%U\n", s.kind,
                     rc, int(x.dbms_code), x.message, x.text);
    return s.name == kLayerIdSequence ? QO_FAILURE : rc;
  }
  return 0;
}

}  // namespace

}  // namespace vyr::db2

using namespace vyr::db2;

extern "C" {

int DB_instance_shared_memory_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (int rc = sequences_check(inst)) return rc;
  for (SystemTable t : {SystemTable::kLayerLocks, SystemTable::kStateLocks, SystemTable::kTableLocks,
                        SystemTable::kObjectLocks})
    if (int rc = db_table_check_columns(inst, u"lock_time", db_make_system_table_name(inst, t))) return rc;
  Db2SharedStateStore& store = db_shared_state_store();
  int rc = store.pinfo_table_check(inst);
  // An older process table is brought forward here; what that answers does not stop the check.
  if (rc == kDb2ConstraintExists || rc == QO_NAME_TOO_LONG) (void)store.pinfo_table_upgrade(inst);
  else if (rc != 0) return rc;
  for (SystemTable t : {SystemTable::kTablesModified, SystemTable::kLineagesModified})
    if ((rc = db_table_check_columns(inst, u"*", db_make_system_table_name(inst, t))) != 0) return rc;
  return 0;
}

int DB_instance_shared_memory_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  return db_shared_state_store().shared_state_create(inst, st);
}

}  // extern "C"
