/*
 * Gives the facts of Informix in two forms: a BackendFacts returned by value and a DB_SERVER_FACTS
 * written into the caller's struct. The two functions share no changing state and can be called in
 * any order. The layer SELECT texts are passed as a pointer to the constant object behind
 * layer_sql().
 */
#include "vyr/informix/facts.h"

#include <cstring>

#include "vyr/informix/dialect.h"
#include "vyr/types.h"

namespace vyr::informix {

vyr::common::BackendFacts ifx_facts() {
  vyr::common::BackendFacts f;
  f.dbms_id = VYR_DBMS_INFORMIX;
  f.setup_open_flag = f.setup_admin_open_flag = 0;
  f.dbms_name = "Informix";
  f.setup_checks_privileges = true;
  f.privilege_refusal_install =
      "The vyr administrator user (vyr) must have RESOURCE privilege to install vyr for Informix.\n";
  f.privilege_refusal_upgrade =
      "The vyr administrator user (vyr) must have DBA privilege to upgrade vyr for Informix.\n";
  f.describe_second_clause = true;
  f.layer_sql = &layer_sql();
  f.upgrades_kwx_tab_schema = true;
  f.setup_converts_shared_state = true;
  return f;
}

// Names of registrations in lower case, database names carrying a leading blank; every
// connection caches the layers it meets.
void ifx_server_facts(DB_SERVER_FACTS* facts) {
  // Clearing comes first, so a fact not assigned below reads as 0; the pointer is written through
  // unchecked and must not be null.
  std::memset(facts, 0, sizeof *facts);
  facts->dbms_id = VYR_DBMS_INFORMIX;
  facts->registration_name_case = facts->raster_name_case = DB_NAME_CASE_LOWER;
  facts->raster_check_name_case = DB_NAME_CASE_LOWER;
  facts->grid_order_refused_eflags = -1;
  facts->user_from_session = 1;
  facts->database_name_blank = 1;
  facts->caches_all_layers = 1;
  facts->layer_dbms_index_kind = -2;
  facts->layer_user_table_alter = DB_LAYER_ALTER_BEFORE_COMMIT;
  facts->layer_high_precision_forced = DB_LAYER_HIGH_DBMS_TYPES;
  facts->layer_shape_kinds_fixed = 1;
  facts->layer_registration_touched = 1;
}

}  // namespace vyr::informix
