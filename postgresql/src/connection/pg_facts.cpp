// What the common code needs to know of PostgreSQL.
#include "connection/pg_facts.h"

#include "connection/pg_dialect.h"

#include "vyr/common/backend_facts.h"
#include "vyr/common/layer_sql_dialect.h"
#include "vyr/pg/dialect.h"
#include "vyr/types.h"

namespace vyr::pg {
namespace {

using vyr::common::BackendFacts;
using vyr::common::ServerConfigDefault;
using vyr::common::StRasterSetup;
using vyr::common::XmlRegistryMatch;
using vyr::common::CoordinateSystemsSetup;
using vyr::common::StGeometryPrivileges;

// A smaller stream pool; log files get a pool of tables, standalone tables and the
// session table from the start.
const ServerConfigDefault kServerConfigDefaults[] = {
    {"STREAMPOOLSIZE", 3},
    {"LOGFILEPOOLSIZE", 10},
    {"MAXSTANDALONELOGS", 3},
    {"ALLOWSESSIONLOGFILE", 1},
    {nullptr, 0},
};

BackendFacts postgresql() {
  BackendFacts f;
  f.dbms_id = VYR_DBMS_POSTGRESQL;
  // The set-up logs in as the given user; the plain admin commands as the DBA.
  f.setup_open_flag = 0;
  f.dbms_name = "PostgreSQL";
  // The spatial types need a superuser to install.
  f.type_privilege_message =
      "To install your vyr for PostgreSQL kwexstore, \ngrant vyr user with superuser "
      "privillege: \n  ALTER ROLE vyr WITH SUPERUSER; \n";
  f.setup_st_geometry = true;
  f.st_raster = StRasterSetup::kRuns;
  f.release_table = u"vyr_version";
  // The installed functions name the schema vyr.
  f.fixed_admin_schema = u"vyr";
  f.setup_sets_postgis_property = true;
  f.describe_second_clause = true;
  // count() is bigint on PostgreSQL; the client's count column is 32-bit.
  f.count_item_cast = u"::int";
  // Registrations carry the database name; the cache matches it always.
  f.xml_registry_match = XmlRegistryMatch::kTableOwnerDatabase;
  f.layer_sql = &vyr::pg::layer_sql();
  f.sql_dialect = &pg_sql_dialect();
  f.system_table_prefix = u"vyr_";
  f.config_tables_prefixed = true;
  f.spatial_ref_table_label = u"VYR_spatial_references";
  f.geocol_table_label = u"VYR_geometry_columns";
  f.coordinate_systems = CoordinateSystemsSetup::kFromFile;
  f.setup_creates_geocol_view = true;
  f.upgrades_kwx_tab_schema = true;
  f.setup_converts_shared_state = true;
  f.st_geometry_privileges = StGeometryPrivileges::kSuperuser;
  f.st_geometry_install_refusal =
      "To install the St_Geometry type for Postgresql server, vyr admin user must have super "
      "user priviliges.\n";
  f.st_geometry_uninstall_refusal =
      "To uninstall the St_Geometry type for Postgresql server, vyr admin user must have super "
      "user priviliges.\n";
  f.server_config_defaults = kServerConfigDefaults;
  return f;
}

}  // namespace

const BackendFacts& db_backend_facts() {
  static const BackendFacts kFacts = postgresql();
  return kFacts;
}

}  // namespace vyr::pg
