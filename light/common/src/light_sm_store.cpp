// The shared-state manager's store of the light builds. The light back-ends keep no
// process rows, locks, stamps or registrations in the DBMS: an open instance reports no
// system tables, so the manager hands out a local connection id and answers every
// lookup "not registered" without asking; everything it might still ask keeps the
// store's "not supported" answer. An instance the open refused keeps its system-tables
// flag, and the manager's calls on it end in those answers.
#include "vyr/light/light_sm_store.h"

#include "vyr/light/light_instance.h"
#include "vyr/backend_api.h"

namespace vyr::light {
namespace {

class LightSharedStateStore final : public vyr::sm::SharedStateStore {
 public:
  int has_system_tables(DB_INSTANCE* inst) override { return inst && inst->system_tables ? 1 : 0; }
  int is_read_only(DB_INSTANCE*) override { return 0; }
  const DB_SERVER_CONFIG* server_config(DB_INSTANCE* inst) override { return inst ? inst->server_config : nullptr; }
  int32_t current_vyr_id(DB_INSTANCE* inst) override { return db_get_current_vyr_id(inst); }
  void set_vyr_id(DB_INSTANCE* inst, int32_t id) override { db_set_vyr_id(inst, id); }
  int dbms_current_time(DB_INSTANCE* inst, int64_t* now) override { return DB_dbms_current_time(inst, now); }
};

}  // namespace

vyr::sm::SharedStateStore& db_shared_state_store() {
  static LightSharedStateStore store;
  return store;
}

}  // namespace vyr::light
