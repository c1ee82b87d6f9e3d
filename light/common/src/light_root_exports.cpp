// What the server asks of a light build over the shared records, as its root says it: the
// server's facts, every one at its zero (no server part in the database text, nothing
// cached across layers) but the DBMS's id and whether the build's server is the reduced
// one; and the revision texts after the build's suffix.
#include "vyr/backend_api.h"
#include "vyr/common/backend.h"
#include "vyr/light/light_services.h"

namespace {

const vyr::light::LightServices& root() {
  return static_cast<const vyr::light::LightServices&>(vyr::common::backend());
}

}  // namespace

extern "C" {

int DB_dbms_get_server_facts(DB_SERVER_FACTS* facts) {
  return vyr::light::db_light_server_facts(facts, root().dbms_id(), root().reduced_build());
}

int DB_dbms_get_rev(char* suffix, char* build_date, char* build, char* release) {
  const char* dbms = root().dbms_rev_suffix();
  vyr::light::db_dbms_rev(dbms ? dbms : "", suffix, build_date, build, release);
  return 0;
}

}  // extern "C"
