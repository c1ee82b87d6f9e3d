// The Teradata build's root, and what the server asks of it. The light build keeps no
// layers, registrations, XML or raster columns: the catalogue answers are "not
// supported" (the caches then hold nothing), and the names are the connection's; its
// shared-state store keeps nothing either.
#include <cstring>

#include "vyr/backend_api.h"
#include "connection/td_instance.h"
#include "instance/td_services.h"
#include "vyr/common/backend.h"
#include "vyr/common/backend_facts.h"
#include "vyr/common/layer_sql_dialect.h"
#include "vyr/light/light_services.h"
#include "vyr/light/odbc/backend.h"
#include "connection/td_dialect.h"
#include "vyr/light/light_sm_store.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/odbc/light_profile.h"

namespace {

using vyr::common::BackendFacts;

BackendFacts make_facts() {
  BackendFacts f;
  f.dbms_id = VYR_DBMS_TERADATA;
  f.dbms_name = "Teradata";
  f.layer_sql = &vyr::common::layer_sql_generic();
  f.sql_dialect = &vyr::teradata::td_sql_dialect();
  f.shared_state_in_dbms = false;
  return f;
}

vyr::light::LightServices root(make_facts(), u"SYSSPATIAL.SPATIAL_REF_SYS");
// Every instance the build allocates takes the root, so a program that opens one holds
// this.
const vyr::common::BackendRegistration registration(root);
// The CLI cursor's profile: the build's SQLSTATE rules over the light family's.
const vyr::light::LightCliProfile cli_profile_object(vyr::teradata::sqlstate_rules());
const vyr::odbc::CliProfileRegistration cli_registration(cli_profile_object);

}  // namespace

namespace vyr::teradata {

vyr::common::BackendServices* services() { return &root; }

}  // namespace vyr::teradata

extern "C" {

// Every fact of the server at its zero: no server part in the database text, names
// kept as the DBMS keeps them upper-cased, nothing cached across layers.
int DB_dbms_get_server_facts(DB_SERVER_FACTS* facts) {
  if (!facts) return QO_INVALID_POINTER;
  std::memset(facts, 0, sizeof *facts);
  facts->dbms_id = VYR_DBMS_TERADATA;
  return 0;
}

}  // extern "C"
