// SQL Server's state-tree diagnosis and repair: the tools themselves are
// vyr/cli/maintenance/state_tree_tools.h; here are the VYR_ catalogue names, the delta
// tables, the shape log of the removed adds rows, the primary connection's unit of work
// and the table locks of the shared-state store.
#include "maintenance/mss_state_tree_tools.h"

#include <memory>
#include <string>

#include "catalog/mss_names.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_connect.h"
#include "connection/mss_exec.h"
#include "editing/mss_edit.h"
#include "shared_state/mss_sm_store.h"
#include "vyr/backend/locks.h"
#include "vyr/backend_api.h"
#include "vyr/reginfo.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

// The two modes given to table_lock_add, chosen by the policy's exclusive flag.
constexpr int32_t kSharedLock = 1, kExclusiveLock = 2;

// The shapes of a layer's removed adds rows, the layer read by the business table.
class ShapeLog final : public vyr::cli::StateTreeFeatureLog {
 public:
  // Members are initialised in the order of their declaration, and log_ is built from layer_, so
  // layer_ must stay declared before log_. The names are kept by reference and must outlive this
  // object.
  ShapeLog(DB_INSTANCE* inst, const DB_REGINFO& r, const MssDeltaNames& names)
      : names_(names), layer_(find_layer(inst, r, names)), log_(inst, r, layer_) {}
  // One call is a whole open, add and close; after an error the remaining steps are skipped and
  // the first error is returned. The condition is followed by AND, so one with an OR at its top
  // level needs its own parentheses, or the test for a null shape would bind to its last term
  // alone.
  int log(const std::u16string& condition) override {
    int rc = log_.open(names_);
    // layer_ is null for a table without a layer, so it is read only once the log reports itself
    // active.
    if (rc == 0 && log_.active())
      rc = log_.add(condition + u" AND " + db_edit_column_name(layer_->spatial_column) + u" IS NOT NULL");
    if (rc == 0) rc = log_.close();
    return rc;
  }
  bool active() const override { return log_.active(); }
  int clean_up() override { return log_.clean_up(); }
  void discard() override { log_.discard(); }

 private:
  // A failed lookup gives the same null as a table that is not registered as a layer, so the error
  // itself is not reported to the caller.
  static const QO_LAYER* find_layer(DB_INSTANCE* inst, const DB_REGINFO& r, const MssDeltaNames& names) {
    const QO_LAYER* layer = nullptr;
    if ((r.object_flags & DB_REG_LAYER) && db_delta_layer(inst, r, names, &layer) != 0) layer = nullptr;
    return layer;
  }
  const MssDeltaNames& names_;
  const QO_LAYER* layer_;
  MssFeatureLog log_;
};

// The name asked about is the real user's, which can differ from the one used at connect. If they
// are equal, the instance's administrator flag decides; otherwise the admin owner and dbo pass,
// and in a single-database instance so does a member of db_owner.
bool user_is_admin(DB_INSTANCE* inst) {
  VYRWCHAR user[MSS_NAME_LEN] = {0};
  DB_instance_get_real_user(inst, user);
  return DB_instance_user_is_vyr_admin(inst, user) == 1;
}

// Entries are matched by position, and many share a signature: swapping two of the table-name
// entries would still compile and would send the repair's statements to the wrong table. The
// instance is passed to the entries that need it, so one constant policy serves every connection.
const vyr::cli::StateTreePolicy kStateTreePolicy = {
    user_is_admin,
    [](DB_INSTANCE* inst) { return db_make_systab_name(inst, u"VYR_versions"); },
    [](DB_INSTANCE* inst) { return db_make_states_table_name(inst); },
    [](DB_INSTANCE* inst) { return db_make_state_lineages_table_name(inst); },
    [](DB_INSTANCE* inst) { return db_make_systab_name(inst, u"VYR_mvtables_modified"); },
    [](DB_INSTANCE* inst) { return db_admin_owner(inst); },
    [](DB_INSTANCE* inst, int32_t id, DB_REGINFO* out) {
      return db_shared_state_store().registration_get_by_id(inst, id, out);
    },
    [](DB_INSTANCE* inst, const DB_REGINFO& r, MssDeltaNames* out) { return db_delta_table_names(inst, r, out); },
    [](DB_INSTANCE* inst, const DB_REGINFO& r,
       const MssDeltaNames& names) -> std::unique_ptr<vyr::cli::StateTreeFeatureLog> {
      // The caller owns the log, but the log refers to the names it was given, so they must be
      // kept until it is destroyed.
      return std::make_unique<ShapeLog>(inst, r, names);
    },
    [](DB_INSTANCE* inst, const std::u16string& sql, int64_t* value) { return db_fetch_int64(inst, sql, value); },
    [](DB_INSTANCE* inst) { return bool(inst->trans_active); },
    db_trans_start,
    [](DB_INSTANCE* inst) { return db_trans_in_user_transaction(inst) != 0; },
    db_trans_commit_or_restart,
    [](DB_INSTANCE* inst) { db_trans_rollback_work(inst); },
    [](DB_INSTANCE* inst, int32_t registration_id, bool exclusive) {
      // The lock is recorded under this connection's vyr_id, the same id by which
      // DB_connection_terminate_process removes the table locks of a connection it ends.
      return db_shared_state_store().table_lock_add(inst, inst->vyr_id, registration_id,
                                                    exclusive ? kExclusiveLock : kSharedLock);
    },
    [](DB_INSTANCE* inst, int32_t registration_id) {
      // The removal names the connection and the table but no mode, so the caller need not
      // remember whether the lock was shared or exclusive.
      return db_shared_state_store().table_lock_delete(inst, inst->vyr_id, registration_id);
    },
    [](DB_INSTANCE* inst) { return &inst->server_config; },
    // The shared texts and the join DELETE; "State:" needs a number.
    nullptr, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

// The reference is to a constant with static storage, so callers may keep it and must not free it.
const vyr::cli::StateTreePolicy& db_state_tree_policy() { return kStateTreePolicy; }

std::vector<std::u16string> db_state_tree_unread_rows_deletes(DB_INSTANCE* inst, const MssDeltaNames& names) {
  return vyr::cli::db_state_tree_unread_rows_deletes(kStateTreePolicy, inst, names);
}

std::u16string db_state_tree_query_build(DB_INSTANCE* inst, const MssDeltaNames& names, int kind,
                                         const std::u16string* ids) {
  return vyr::cli::db_state_tree_query_build(kStateTreePolicy, inst, names, kind, ids);
}

}  // namespace vyr::sqlserver

extern "C" {

// Diagnosis and repair of the metadata are given the same policy, so both look at the same
// catalogue tables.
int DB_instance_state_tree_diagnose_metadata(DB_INSTANCE* inst, FILE* report) {
  return vyr::cli::db_instance_state_tree_diagnose_metadata(vyr::sqlserver::kStateTreePolicy, inst, report);
}

int DB_instance_state_tree_repair_metadata(DB_INSTANCE* inst, FILE* report) {
  return vyr::cli::db_instance_state_tree_repair_metadata(vyr::sqlserver::kStateTreePolicy, inst, report);
}

int DB_instance_state_tree_diagnose_tables(DB_INSTANCE* inst, const VYRWCHAR* tables, const VYRWCHAR* versions,
                                           FILE* report) {
  return vyr::cli::db_instance_state_tree_diagnose_tables(vyr::sqlserver::kStateTreePolicy, inst, tables, versions,
                                                          report);
}

// Takes the same table and version texts as the diagnosis, so a repair can be given exactly the
// scope that was diagnosed before.
int DB_instance_state_tree_repair_tables(DB_INSTANCE* inst, const VYRWCHAR* tables, const VYRWCHAR* versions,
                                         FILE* report) {
  return vyr::cli::db_instance_state_tree_repair_tables(vyr::sqlserver::kStateTreePolicy, inst, tables, versions,
                                                        report);
}

}  // extern "C"
