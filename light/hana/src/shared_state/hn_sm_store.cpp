// The light build keeps no process rows, locks, stamps or registrations in the DBMS: an
// open instance reports no system tables, so the manager hands out a local connection
// id and answers every lookup "not registered" without asking; whatever else it might
// ask keeps the store's "not supported" answer.
#include "shared_state/hn_sm_store.h"

#include "connection/hn_instance.h"
#include "vyr/backend_api.h"

namespace vyr::hana {
namespace {

class HanaSharedStateStore final : public vyr::sm::SharedStateStore {
 public:
  int has_system_tables(DB_INSTANCE* inst) override { return inst && inst->system_tables ? 1 : 0; }
  int is_read_only(DB_INSTANCE*) override { return 0; }
  const DB_SERVER_CONFIG* server_config(DB_INSTANCE* inst) override { return inst ? inst->server_config : nullptr; }
  int32_t current_vyr_id(DB_INSTANCE* inst) override { return inst ? inst->vyr_id : 0; }
  void set_vyr_id(DB_INSTANCE* inst, int32_t id) override {
    if (inst) inst->vyr_id = id;
  }
  int dbms_current_time(DB_INSTANCE* inst, int64_t* now) override { return DB_dbms_current_time(inst, now); }
};

}  // namespace

vyr::sm::SharedStateStore& db_shared_state_store() {
  static HanaSharedStateStore store;
  return store;
}

}  // namespace vyr::hana
