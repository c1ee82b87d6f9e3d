// What every light build's root starts from: its facts and the server's.
#include <cstring>

#include "vyr/backend/dbms_facts.h"
#include "vyr/common/layer_sql_dialect.h"
#include "vyr/errors.h"
#include "vyr/light/odbc/backend.h"

namespace vyr::light {

// Light builds share the generic layer SQL and keep no shared state in the DBMS. The dialect is
// passed on as a pointer, so it must outlive the facts.
vyr::common::BackendFacts light_facts(int32_t dbms_id, const char* dbms_name, const vyr::common::SqlDialect* dialect) {
  vyr::common::BackendFacts f;
  f.dbms_id = dbms_id;
  f.dbms_name = dbms_name;
  f.layer_sql = &vyr::common::layer_sql_generic();
  f.sql_dialect = dialect;
  f.shared_state_in_dbms = false;
  return f;
}

int db_light_server_facts(DB_SERVER_FACTS* facts, int32_t dbms_id, bool reduced_build) {
  if (!facts) return QO_INVALID_POINTER;
  // Cleared first, so that a fact not set below reads as zero.
  std::memset(facts, 0, sizeof *facts);
  facts->dbms_id = dbms_id;
  facts->reduced_build = reduced_build ? 1 : 0;
  return 0;
}

}  // namespace vyr::light
