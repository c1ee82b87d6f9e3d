// What the server needs to know of a light build over the shared records: every fact at
// its zero (no server part in the database text, nothing cached across layers) but the
// DBMS's id and whether the build's server is the reduced one, as its root says.
#include "vyr/backend_api.h"
#include "vyr/common/backend.h"
#include "vyr/light/light_services.h"

extern "C" {

int DB_dbms_get_server_facts(DB_SERVER_FACTS* facts) {
  const auto& root = static_cast<const vyr::light::LightServices&>(vyr::common::backend());
  return vyr::light::db_light_server_facts(facts, root.dbms_id(), root.reduced_build());
}

}  // extern "C"
