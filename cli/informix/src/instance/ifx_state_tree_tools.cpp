// Informix's state-tree diagnosis and repair, of the versioning catalogue and of the
// multiversioned tables: the tools themselves are vyr/cli/maintenance/state_tree_tools.h;
// here are the engine's catalogue names, a registration read by id, the delta tables,
// Informix's own check texts (their lineage pairs as its builder lays them out, the
// copies of duplicated rows read through a log file of their ids), its removal of
// redundant delete entries inside the table's unit of work, the primary connection's
// unit of work (autocommit off: one is always open) and the table locks of the
// shared-state store.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "catalog/ifx_primary_calls.h"
#include "connection/ifx_instance.h"
#include "instance/ifx_state_tree_columns.h"
#include "maintenance/ifx_repair_queries.h"
#include "registry/ifx_registry_scans.h"
#include "shared_state/ifx_sm_store.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/cli/maintenance/state_tree_tools.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/logfile_record.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

namespace {

using U = std::u16string;

constexpr int32_t kSharedLock = 1, kExclusiveLock = 2;

// The shapes of an Informix table are values of its own rows: nothing outside the adds
// rows goes with them.
class NoFeatureLog final : public vyr::cli::StateTreeFeatureLog {
 public:
  int log(const U&) override { return 0; }
  bool active() const override { return false; }
  int clean_up() override { return 0; }
  void discard() override {}
};

bool user_is_admin(DB_INSTANCE* inst) {
  VYRWCHAR user[IFX_NAME_LEN] = {0};
  return DB_instance_get_real_user(inst, user) == 0 && DB_instance_user_is_vyr_admin(inst, user) == 1;
}

// A registration by id through the registry's id-list scan, read to its end so that no
// scan stays open: -220 when the registry holds none.
int registration_by_id(DB_INSTANCE* inst, int32_t id, DB_REGINFO* out) {
  int rc = S_registration_list_scan(inst, 1, 1, &id, out);
  if (rc == QO_NO_MORE_ROWS) return QO_TABLE_NOREGISTERED;
  if (rc != 0) return rc;
  DB_REGINFO next{};
  while ((rc = S_registration_list_scan(inst, 0, 0, nullptr, &next)) == 0) {
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

int delta_names(DB_INSTANCE* inst, const DB_REGINFO& r, vyr::cli::DeltaNames* out) {
  VYRWCHAR business[DB_REGINFO_NAME_LEN * 2 + DB_REGINFO_TABLE_LEN + 3] = {};
  if (int rc = DB_table_make_name(r.database_name, r.owner, r.table_name, business)) return rc;
  const U b = vyr::core::wstr(business);
  const U a = db_make_delta_table_name(inst, u'a', r.registration_id, r.database_name, r.owner);
  *out = vyr::cli::DeltaNames{b, a, db_make_delta_table_name(inst, u'd', r.registration_id, r.database_name, r.owner),
                              vyr::core::wstr(r.rowid_column), b, a};
  return 0;
}

int query_build(DB_INSTANCE* inst, const DB_REGINFO& r, const vyr::cli::DeltaNames& n, int kind, U* sql,
                int* pairs) {
  *pairs = kind >= 1 && kind <= 4 ? kRepairPairs[kind] : 0;
  return S_build_repair_query(inst, r, n.business, n.adds, n.deletes, kind, nullptr, sql);
}

// The ids in a temporary log file of the table's row ids, its rows deleted by data id;
// a half-written one goes again.
int id_log_file(DB_INSTANCE* inst, const DB_REGINFO& r, const vyr::cli::DeltaNames& n,
                const std::vector<int64_t>& ids, DB_LOGFILE_INFO* log) {
  *log = DB_LOGFILE_INFO{};
  if (int rc = DB_log_make_name(inst, log->name)) return rc;
  vyr::core::wcopy(log->table_name, DB_LOG_TABLE_LEN, n.business);
  log->registration_id = r.registration_id;
  log->flags = DB_LOG_ROWID | DB_LOG_DELETE_BY_ID;
  log->reginfo = r;
  int32_t descriptor = 0;
  if (int rc = DB_log_open(inst, log, 1, &descriptor)) return rc;
  int rc = DB_log_add_id_list(inst, descriptor, ids.data(), int32_t(ids.size()));
  const int closed = DB_log_close(inst, descriptor);
  if (rc == 0) rc = closed;
  if (rc != 0) (void)DB_log_delete(inst, log->name);
  return rc;
}

// Kind 2 over the log file of the duplicated ids; the log file goes after the read.
int copies_build(DB_INSTANCE* inst, const DB_REGINFO& r, const vyr::cli::DeltaNames& n,
                 const std::vector<int64_t>& ids, U* sql, int* pairs, std::function<int()>* done) {
  auto log = std::make_shared<DB_LOGFILE_INFO>();
  if (int rc = id_log_file(inst, r, n, ids, log.get())) return rc;
  *done = [inst, log] { return DB_log_delete(inst, log->name); };
  *pairs = kRepairPairs[2];
  return S_build_repair_query(inst, r, n.business, n.adds, n.deletes, 2, log.get(), sql);
}

int remove_redundant(DB_INSTANCE* inst, const DB_REGINFO& r, const vyr::cli::DeltaNames& n,
                     const std::vector<int64_t>& states, const std::vector<int64_t>& lineage_names,
                     int32_t* removed) {
  int32_t count = 0;
  const int rc = S_delete_redundant_deletes(inst, r, n.business, n.adds, n.deletes, states.data(),
                                            lineage_names.data(), int32_t(states.size()), &count, false);
  if (rc == 0) *removed += count;
  return rc;
}

// "State:" without a number names a version; failures to read the state or the version
// are said in the log.
const vyr::common::StateTreeSelectorRules kSelectorRules = {
    .number_required = false, .reports_failures = true, .unnumbered_state_is_version = true};

const vyr::cli::StateTreePolicy kStateTreePolicy = {
    .user_is_admin = user_is_admin,
    .versions_table = [](DB_INSTANCE* inst) { return db_make_system_table_name(inst, u"versions"); },
    .states_table = [](DB_INSTANCE* inst) { return db_make_system_table_name(inst, u"states"); },
    .lineages_table = [](DB_INSTANCE* inst) { return db_make_system_table_name(inst, u"state_lineages"); },
    .modified_table = [](DB_INSTANCE* inst) { return db_make_system_table_name(inst, u"mvtables_modified"); },
    .admin_owner = [](DB_INSTANCE*) { return db_admin_name(); },
    .registration_get_by_id = registration_by_id,
    .delta_names = delta_names,
    .feature_log = [](DB_INSTANCE*, const DB_REGINFO&,
                      const vyr::cli::DeltaNames&) -> std::unique_ptr<vyr::cli::StateTreeFeatureLog> {
      return std::make_unique<NoFeatureLog>();
    },
    .fetch_int64 = [](DB_INSTANCE* inst, const U& sql,
                      int64_t* value) { return ifx_primary_calls().fetch_int64(inst, sql, value); },
    .transaction_open = [](DB_INSTANCE*) { return true; },
    .transaction_start = [](DB_INSTANCE*) { return 0; },
    .in_user_transaction = [](DB_INSTANCE* inst) { return inst->user_trans_active != 0; },
    .commit_or_restart = [](DB_INSTANCE* inst) { return ifx_primary_calls().commit(inst); },
    .rollback = [](DB_INSTANCE* inst) { (void)ifx_primary_calls().rollback(inst); },
    .table_lock =
        [](DB_INSTANCE* inst, int32_t registration_id, bool exclusive) {
          return db_shared_state_store().table_lock_add(inst, inst->vyr_id, registration_id,
                                                        exclusive ? kExclusiveLock : kSharedLock);
        },
    .table_unlock =
        [](DB_INSTANCE* inst, int32_t registration_id) {
          return db_shared_state_store().table_lock_delete(inst, inst->vyr_id, registration_id);
        },
    .server_config = [](DB_INSTANCE* inst) { return &inst->server_config; },
    .query_build = query_build,
    .copies_build = copies_build,
    .redundant_delete = nullptr,
    .remove_redundant = remove_redundant,
    .selector_rules = &kSelectorRules,
    .column_log = db_state_tree_columns_log,
};

}  // namespace

}  // namespace vyr::informix

extern "C" {

int DB_instance_state_tree_diagnose_metadata(DB_INSTANCE* inst, FILE* report) {
  return vyr::cli::db_instance_state_tree_diagnose_metadata(vyr::informix::kStateTreePolicy, inst, report);
}

int DB_instance_state_tree_repair_metadata(DB_INSTANCE* inst, FILE* report) {
  return vyr::cli::db_instance_state_tree_repair_metadata(vyr::informix::kStateTreePolicy, inst, report);
}

int DB_instance_state_tree_diagnose_tables(DB_INSTANCE* inst, const VYRWCHAR* tables, const VYRWCHAR* versions,
                                           FILE* report) {
  return vyr::cli::db_instance_state_tree_diagnose_tables(vyr::informix::kStateTreePolicy, inst, tables, versions,
                                                          report);
}

int DB_instance_state_tree_repair_tables(DB_INSTANCE* inst, const VYRWCHAR* tables, const VYRWCHAR* versions,
                                         FILE* report) {
  return vyr::cli::db_instance_state_tree_repair_tables(vyr::informix::kStateTreePolicy, inst, tables, versions,
                                                        report);
}

// Informix keeps no instances table: there is no project instance to delete.
int DB_instance_delete_project_instance(DB_INSTANCE*) { return 0; }

}  // extern "C"
