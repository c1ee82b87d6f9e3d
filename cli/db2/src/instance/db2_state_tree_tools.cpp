// DB2's state-tree diagnosis and repair: the tools themselves are
// vyr/cli/maintenance/state_tree_tools.h; here are the engine's catalogue names, the delta
// tables, the primary connection's unit of work (autocommit off: one is always open)
// and the table locks of the shared-state store.
#include <cstdio>
#include <memory>
#include <string>

#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "connection/db2_instance.h"
#include "instance/db2_state_tree_columns.h"
#include "registry/db2_delta_rows.h"
#include "shared_state/db2_store.h"
#include "transactions/db2_transactions.h"
#include "vyr/backend_api.h"
#include "vyr/cli/maintenance/state_tree_tools.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

namespace {

constexpr int32_t kSharedLock = 1, kExclusiveLock = 2;

Db2StateTreeColumnsLog columns_log = nullptr;

// The shapes of a DB2 table are values of its own rows: nothing outside the adds rows
// goes with them.
class NoFeatureLog final : public vyr::cli::StateTreeFeatureLog {
 public:
  int log(const std::u16string&) override { return 0; }
  bool active() const override { return false; }
  int clean_up() override { return 0; }
  void discard() override {}
};

// The connected user, the engine's schema in any case.
bool user_is_admin(DB_INSTANCE* inst) {
  VYRWCHAR user[kUserLen] = {0};
  return DB_instance_get_real_user(inst, user) == 0 && DB_instance_user_is_vyr_admin(inst, user) == 1;
}

int delta_names(DB_INSTANCE* inst, const DB_REGINFO& r, vyr::cli::DeltaNames* out) {
  const Db2DeltaNames n = db_delta_names(inst, r);
  *out = vyr::cli::DeltaNames{n.business, n.adds, n.deletes, n.rowid, n.business, n.adds};
  return 0;
}

// DB2 deletes by the row value of the three columns; the select is the redundant entries
// of one state's lineage.
std::u16string redundant_delete(const vyr::cli::DeltaNames& n, const std::u16string& redundant) {
  return u"DELETE FROM " + n.deletes + u" WHERE (DELETED_AT, VYR_DELETES_ROW_ID, VYR_STATE_ID) IN (" + redundant +
         u")";
}

// "State:" without a number names a version; failures to read the state or the version
// are said in the log.
const vyr::common::StateTreeSelectorRules kSelectorRules = {
    .number_required = false, .reports_failures = true, .unnumbered_state_is_version = true};

const vyr::cli::StateTreePolicy kStateTreePolicy = {
    .user_is_admin = user_is_admin,
    .versions_table = [](DB_INSTANCE* inst) { return db_make_system_table_name(inst, SystemTable::kVersions); },
    .states_table = [](DB_INSTANCE* inst) { return db_make_system_table_name(inst, SystemTable::kStates); },
    .lineages_table = [](DB_INSTANCE* inst) { return db_make_system_table_name(inst, SystemTable::kStateLineages); },
    .modified_table = [](DB_INSTANCE* inst) { return db_make_system_table_name(inst, SystemTable::kMvtablesModified); },
    .admin_owner = [](DB_INSTANCE*) { return std::u16string(kAdminSchema); },
    .registration_get_by_id =
        [](DB_INSTANCE* inst, int32_t id, DB_REGINFO* out) {
          return db_shared_state_store().registration_get_by_id(inst, id, out);
        },
    .delta_names = delta_names,
    .feature_log = [](DB_INSTANCE*, const DB_REGINFO&,
                      const vyr::cli::DeltaNames&) -> std::unique_ptr<vyr::cli::StateTreeFeatureLog> {
      return std::make_unique<NoFeatureLog>();
    },
    .fetch_int64 = [](DB_INSTANCE* inst, const std::u16string& sql,
                      int64_t* value) { return db2_primary_calls().fetch_int64(inst, sql, value); },
    .transaction_open = [](DB_INSTANCE*) { return true; },
    .transaction_start = [](DB_INSTANCE*) { return 0; },
    .in_user_transaction = [](DB_INSTANCE* inst) { return db_trans_in_user_trans(inst) != 0; },
    .commit_or_restart = db_commit_ddlsql,
    .rollback = [](DB_INSTANCE* inst) { (void)db_rollback_ddlsql(inst); },
    .table_lock =
        [](DB_INSTANCE* inst, int32_t registration_id, bool exclusive) {
          return db_shared_state_store().table_lock_add(inst, inst->vyr_id, registration_id,
                                                        exclusive ? kExclusiveLock : kSharedLock);
        },
    .table_unlock =
        [](DB_INSTANCE* inst, int32_t registration_id) {
          return db_shared_state_store().table_lock_delete(inst, inst->vyr_id, registration_id);
        },
    // The tools set their own record for the run and put the instance's back.
    .server_config = [](DB_INSTANCE* inst) { return const_cast<DB_SERVER_CONFIG**>(&inst->server_config); },
    .query_build = nullptr,
    .copies_build = nullptr,
    .redundant_delete = redundant_delete,
    .remove_redundant = nullptr,
    .selector_rules = &kSelectorRules,
    .column_log = [](DB_INSTANCE* inst, const DB_REGINFO& registration,
                     const vyr::cli::DeltaNames&) -> std::unique_ptr<vyr::cli::StateTreeFeatureLog> {
      return columns_log ? columns_log(inst, registration) : nullptr;
    },
};

}  // namespace

void db_state_tree_columns_hook_set(Db2StateTreeColumnsLog hook) { columns_log = hook; }

}  // namespace vyr::db2

extern "C" {

int DB_instance_state_tree_diagnose_metadata(DB_INSTANCE* inst, FILE* report) {
  return vyr::cli::db_instance_state_tree_diagnose_metadata(vyr::db2::kStateTreePolicy, inst, report);
}

int DB_instance_state_tree_repair_metadata(DB_INSTANCE* inst, FILE* report) {
  return vyr::cli::db_instance_state_tree_repair_metadata(vyr::db2::kStateTreePolicy, inst, report);
}

int DB_instance_state_tree_diagnose_tables(DB_INSTANCE* inst, const VYRWCHAR* tables, const VYRWCHAR* versions,
                                           FILE* report) {
  return vyr::cli::db_instance_state_tree_diagnose_tables(vyr::db2::kStateTreePolicy, inst, tables, versions, report);
}

int DB_instance_state_tree_repair_tables(DB_INSTANCE* inst, const VYRWCHAR* tables, const VYRWCHAR* versions,
                                         FILE* report) {
  return vyr::cli::db_instance_state_tree_repair_tables(vyr::db2::kStateTreePolicy, inst, tables, versions, report);
}

// DB2 keeps no instances table: there is no project instance to delete.
int DB_instance_delete_project_instance(DB_INSTANCE*) { return 0; }

}  // extern "C"
