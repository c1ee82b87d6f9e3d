// The SAP HANA build's root, and what the server asks of it. The light build keeps no
// layers, registrations, XML or raster columns: the catalogue answers are "not
// supported" (the caches then hold nothing), and the names are the connection's; its
// shared-state store keeps nothing either.
#include <cstring>

#include "vyr/light/odbc/names.h"
#include "vyr/backend_api.h"
#include "connection/hn_dialect.h"
#include "connection/hn_instance.h"
#include "instance/hn_services.h"
#include "shared_state/hn_sm_store.h"
#include "vyr/common/backend.h"
#include "vyr/common/backend_facts.h"
#include "vyr/common/layer_sql_dialect.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/odbc/light_profile.h"
#include "vyr/light/odbc/backend.h"

namespace {

using vyr::common::BackendFacts;

BackendFacts make_facts() {
  BackendFacts f;
  f.dbms_id = VYR_DBMS_HANA;
  f.dbms_name = "Hana";
  f.layer_sql = &vyr::common::layer_sql_generic();
  f.sql_dialect = &vyr::hana::hn_sql_dialect();
  f.shared_state_in_dbms = false;
  return f;
}

class HanaServices final : public vyr::light::LightBackend {
 public:
  CommonInstanceState* common_state(DB_INSTANCE* i) override { return &i->common; }
  CommonStreamState* common_state(DB_STREAM* s) override { return &s->common; }
  LIGHT_CONNECTION* light_connection(DB_INSTANCE* i) override { return &i->conn; }
  // The cursor's session follows the connection: its handles are the connection's.
  vyr::odbc::CliSession* cli_session(DB_INSTANCE* i) override {
    i->cli.environment = i->conn.henv;
    i->cli.primary = i->conn.hdbc;
    return &i->cli;
  }
  vyr::sm::SharedStateStore& shared_state_store() override { return vyr::hana::db_shared_state_store(); }

  int32_t dbms_id() const override { return VYR_DBMS_HANA; }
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
  std::u16string srid_table(DB_INSTANCE*) override { return u"SYS.ST_SPATIAL_REFERENCE_SYSTEMS"; }
  bool compare_names(const VYRWCHAR* a, const VYRWCHAR* b) override { return light_compare_names(a, b) == 0; }
  // Nothing is registered in a light build.
  int registration_by_name(DB_INSTANCE*, const VYRWCHAR*, vyr::common::RegistrationSummary*) override {
    return QO_TABLE_NOREGISTERED;
  }
};

HanaServices root;
// Every instance the build allocates takes the root, so a program that opens one holds
// this.
const vyr::common::BackendRegistration registration(root);
// The CLI cursor's profile: the build's SQLSTATE rules over the light family's.
const vyr::light::LightCliProfile cli_profile_object(vyr::hana::sqlstate_rules());
const vyr::odbc::CliProfileRegistration cli_registration(cli_profile_object);

}  // namespace

namespace vyr::hana {

vyr::common::BackendServices* services() { return &root; }

}  // namespace vyr::hana

extern "C" {

// Every fact of the server at its zero: no server part in the database text, names
// kept as the DBMS keeps them upper-cased, nothing cached across layers.
int DB_dbms_get_server_facts(DB_SERVER_FACTS* facts) {
  if (!facts) return QO_INVALID_POINTER;
  std::memset(facts, 0, sizeof *facts);
  facts->dbms_id = VYR_DBMS_HANA;
  return 0;
}

}  // extern "C"
