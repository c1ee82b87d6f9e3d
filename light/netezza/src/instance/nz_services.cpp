// The Netezza build's root, and what the server asks of it. Like every light build it
// keeps no layers, registrations, XML or raster columns, and its shared-state store
// keeps nothing.
#include <cstring>

#include "vyr/backend_api.h"
#include "connection/nz_instance.h"
#include "vyr/common/backend.h"
#include "vyr/common/backend_facts.h"
#include "vyr/common/layer_sql_dialect.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/light_sm_store.h"
#include "vyr/odbc/backend.h"
#include "connection/nz_dialect.h"

namespace {

using vyr::common::BackendFacts;

BackendFacts make_facts() {
  BackendFacts f;
  f.dbms_id = VYR_DBMS_NETEZZA;
  f.dbms_name = "Netezza";
  f.layer_sql = &vyr::common::layer_sql_generic();
  f.sql_dialect = &vyr::netezza::nz_sql_dialect();
  f.shared_state_in_dbms = false;
  return f;
}

class NetezzaServices final : public vyr::light::LightBackend {
 public:
  CommonInstanceState* common_state(DB_INSTANCE* i) override { return &i->common; }
  CommonStreamState* common_state(DB_STREAM* s) override { return &s->common; }
  LIGHT_CONNECTION* light_connection(DB_INSTANCE* i) override { return &i->conn; }
  vyr::sm::SharedStateStore& shared_state_store() override { return vyr::light::db_shared_state_store(); }

  int32_t dbms_id() const override { return VYR_DBMS_NETEZZA; }
  const BackendFacts& facts() const override {
    static const BackendFacts kFacts = make_facts();
    return kFacts;
  }
  uint32_t current_vyr_id(DB_INSTANCE* i) override { return i ? static_cast<uint32_t>(i->vyr_id) : 0; }
  std::u16string current_user(DB_INSTANCE* i) override { return i ? vyr::core::wstr(i->current_user) : u""; }
  std::u16string current_database(DB_INSTANCE* i) override { return i ? vyr::core::wstr(i->database_name) : u""; }
  std::u16string stream_user(DB_STREAM* s) override {
    return s && s->common.instance ? vyr::core::wstr(s->common.instance->current_user) : u"";
  }
  // The spatial-reference catalogue is the DBMS's own.
  std::u16string srid_table(DB_INSTANCE*) override { return u"INZA.SPATIAL_REF_SYS"; }
  bool compare_names(const VYRWCHAR* a, const VYRWCHAR* b) override {
    return vyr::light::db_compare_names(nullptr, a, b) == 0;
  }
  // Nothing is registered in a light build.
  int registration_by_name(DB_INSTANCE*, const VYRWCHAR*, vyr::common::RegistrationSummary*) override {
    return QO_TABLE_NOREGISTERED;
  }
};

NetezzaServices root;
// Every instance the build allocates takes the root, so a program that opens one holds
// this.
const vyr::common::BackendRegistration registration(root);

}  // namespace

namespace vyr::netezza {

vyr::common::BackendServices* services() { return &root; }

}  // namespace vyr::netezza

extern "C" {

// Every fact of the server at its zero: no server part in the database text, nothing
// cached across layers.
int DB_dbms_get_server_facts(DB_SERVER_FACTS* facts) {
  if (!facts) return QO_INVALID_POINTER;
  std::memset(facts, 0, sizeof *facts);
  facts->dbms_id = VYR_DBMS_NETEZZA;
  return 0;
}

}  // extern "C"
