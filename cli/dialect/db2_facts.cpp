/*
 * Fills one BackendFacts value for both DB2 platforms; the zos argument picks the DBMS id and the
 * two privilege refusal texts, and the other settings are shared. The struct goes back by value,
 * while the layer SQL and the server-config tables it refers to have static storage and so outlive
 * the call. Fields not assigned here keep what BackendFacts gives them on construction.
 */
#include "vyr/db2/facts.h"

#include "vyr/db2/dialect.h"
#include "vyr/types.h"

namespace vyr::db2 {

namespace {

// DB2's own SERVER_CONFIG defaults; the rest are the engine's.
const vyr::common::ServerConfigDefault kServerConfigDefaults[] = {
    {"STREAMPOOLSIZE", 3}, {"ALLOWSESSIONLOGFILE", 1}, {nullptr, 0}};
// Parameters of other DBMSs that DB2 neither reads nor writes.
const char* const kServerConfigUnknown[] = {"PRECISION10", "DETECT8XNULLSHAPE", "TRIMLOCKINGTYPE", nullptr};

}  // namespace

vyr::common::BackendFacts db2_facts(bool zos) {
  vyr::common::BackendFacts f;
  // The name set below is "DB2" on both platforms, so code that must tell them apart has to look
  // at this id.
  f.dbms_id = zos ? VYR_DBMS_DB2ZOS : VYR_DBMS_DB2;
  f.setup_open_flag = f.setup_admin_open_flag = 0;
  f.dbms_name = "DB2";
  f.setup_counts_clients = false;
  f.setup_checks_privileges = true;
  if (zos) {
    f.privilege_refusal_install =
        "The vyr administrator user (vyr) must have DBADM authority to install vyr for DB2.\n";
    f.privilege_refusal_upgrade =
        "The vyr administrator user (vyr) must have DBADM authority to upgrade vyr for DB2.\n";
  } else {
    f.privilege_refusal_install =
        "The vyr administrator user (vyr) must have DBADM \nauthority and also must belong to a group "
        "defined \nin the SYSMON_GROUP database manager parameter to \ninstall vyr for DB2.\n";
    f.privilege_refusal_upgrade =
        "The vyr administrator user (vyr) must have DBADM \nauthority and also must belong to a group "
        "defined \nin the SYSMON_GROUP database manager parameter to \nupgrade vyr for DB2.\n";
  }
  f.describe_second_clause = true;
  f.layer_sql = &layer_sql();
  f.spatial_ref_table_label = u"ST_SPATIAL_REFERENCE_SYSTEMS";
  f.geocol_table_label = u"ST_GEOMETRY_COLUMNS";
  f.setup_grants_modified_table = true;
  f.upgrades_kwx_tab_schema = true;
  f.setup_converts_shared_state = true;
  // Process rows, locks and id ranges live in the engine's tables in DB2.
  f.shared_state_in_dbms = true;
  // Both tables end in a null entry; a new parameter goes in front of it.
  f.server_config_defaults = kServerConfigDefaults;
  f.server_config_unknown = kServerConfigUnknown;
  return f;
}

}  // namespace vyr::db2
