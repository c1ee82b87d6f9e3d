// The SAP HANA build's root, and what the server asks of it. The light build keeps no
// layers, registrations, XML or raster columns: the catalogue answers are "not
// supported" (the caches then hold nothing), and the names are the connection's; its
// shared-state store keeps nothing either.
#include "vyr/backend_api.h"
#include "connection/hn_dialect.h"
#include "connection/hn_instance.h"
#include "instance/hn_services.h"
#include "shared_state/hn_sm_store.h"
#include "vyr/common/backend.h"
#include "vyr/light/odbc/light_profile.h"
#include "vyr/light/odbc/backend.h"

namespace {

// The light root over Hana's own records, with Hana's shared-state store.
class HanaServices final : public vyr::light::LightRoot<> {
 public:
  HanaServices()
      : LightRoot(vyr::light::light_facts(VYR_DBMS_HANA, "Hana", &vyr::hana::hn_sql_dialect()),
                  u"SYS.ST_SPATIAL_REFERENCE_SYSTEMS") {}
  vyr::sm::SharedStateStore& shared_state_store() override { return vyr::hana::db_shared_state_store(); }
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
  return vyr::light::db_light_server_facts(facts, VYR_DBMS_HANA, false);
}

}  // extern "C"
