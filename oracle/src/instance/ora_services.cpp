// The Oracle back-end's root: what the common code asks of the DBMS. Until the
// instance's open keeps the engine's tables, the shared-state store finds none, and the
// catalogue services keep the common defaults ("not supported").
#include <string>

#include "catalog/ora_dbms_names.h"
#include "connection/ora_instance.h"
#include "session/ora_proxy.h"
#include "vyr/common/backend.h"
#include "vyr/common/backend_facts.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/core/wstring.h"
#include "vyr/oracle/dialect.h"

namespace {

using vyr::common::BackendFacts;

class OraSharedStateStore final : public vyr::sm::SharedStateStore {
 public:
  int has_system_tables(DB_INSTANCE*) override { return 0; }
  int is_read_only(DB_INSTANCE*) override { return 0; }
  const DB_SERVER_CONFIG* server_config(DB_INSTANCE*) override { return nullptr; }
  int32_t current_vyr_id(DB_INSTANCE*) override { return 0; }
  void set_vyr_id(DB_INSTANCE*, int32_t) override {}
};

BackendFacts make_facts() {
  BackendFacts f;
  f.dbms_id = VYR_DBMS_ORACLE;
  f.dbms_name = "Oracle";
  f.layer_sql = &vyr::oracle::layer_sql();
  f.setup_grants = &vyr::oracle::setup_grants();
  return f;
}

class OraServices final : public vyr::common::BackendServices {
 public:
  OraServices() : facts_(make_facts()) {}
  CommonInstanceState* common_state(DB_INSTANCE* inst) override { return inst ? &inst->common : nullptr; }
  CommonStreamState* common_state(DB_STREAM* stream) override { return stream ? &stream->common : nullptr; }
  vyr::sm::SharedStateStore& shared_state_store() override { return store_; }
  int32_t dbms_id() const override { return VYR_DBMS_ORACLE; }
  const BackendFacts& facts() const override { return facts_; }
  uint32_t current_vyr_id(DB_INSTANCE*) override { return 0; }
  std::u16string current_user(DB_INSTANCE*) override { return {}; }
  std::u16string stream_user(DB_STREAM*) override { return {}; }
  // Names compare without regard to case; where one name is given bare although it
  // needs quotes, both compare without their quotes.
  bool compare_names(const VYRWCHAR* a, const VYRWCHAR* b) override {
    return a && b && vyr::ora::db_compare_names(nullptr, a, b) == 0;
  }

 private:
  BackendFacts facts_;
  OraSharedStateStore store_;
};

OraServices root;
const vyr::common::BackendRegistration registration(root);

}  // namespace

namespace vyr::ora {

vyr::common::BackendServices* services() { return &root; }

}  // namespace vyr::ora
