/*
 * Builds one BackendFacts record for each DBMS the fake back-end can play and hands them out by
 * DBMS id. The Oracle, SQL Server and PostgreSQL records are filled here field by field, over
 * whatever BackendFacts starts with; the Informix and Db2 records come from functions of those
 * back-ends' namespaces, and a small builder covers the rest. facts_of builds the whole set once,
 * on its first call, and from then on only selects, so callers share constant objects that live
 * until the program ends.
 */
#include "fake_facts.h"

#include "fake_internal.h"

#include "vyr/common/layer_sql_dialect.h"
#include "vyr/db2/facts.h"
#include "vyr/informix/facts.h"
#include "vyr/oracle/dialect.h"
#include "vyr/pg/dialect.h"
#include "vyr/sqlserver/dialect.h"
#include "vyr/types.h"

namespace fakefacts {
namespace {

using vyr::common::BackendFacts;
using vyr::common::StRasterSetup;

BackendFacts oracle() {
  BackendFacts f;
  f.dbms_id = VYR_DBMS_ORACLE;
  f.setup_dba_login_by_os = true;
  f.dbms_name = "Oracle";
  f.setup_purges_recyclebin = true;
  f.setup_requires_admin_user = true;
  f.setup_checks_dbms_version = true;
  f.setup_checks_privileges = true;  // the refusal lists the grants
  f.setup_checks_user_schema = true;
  f.st_raster = StRasterSetup::kRuns;
  f.describe_count_queries_apart = true;
  f.describe_second_clause = true;
  f.describe_checks_access_on_reuse = true;
  f.xml_registry_match = vyr::common::XmlRegistryMatch::kTableOwner;
  // The record keeps the address of what layer_sql() returns, not a copy, and facts_of stores the
  // record for the whole run. The object behind it must live as long; the same goes for
  // setup_grants on the next line.
  f.layer_sql = &vyr::oracle::layer_sql();
  f.setup_grants = &vyr::oracle::setup_grants();
  f.coordinate_systems = vyr::common::CoordinateSystemsSetup::kLoadOnly;
  f.dbtune_older_layout_by_column_type = true;
  f.convert_refusal_lists_grants = true;
  f.upgrades_kwx_tab_schema = true;
  f.setup_converts_shared_state = true;
  f.st_geometry_privileges = vyr::common::StGeometryPrivileges::kGrantList;
  f.st_geometry_checks_dbms_version = true;
  return f;
}

BackendFacts sqlserver() {
  BackendFacts f;
  f.dbms_id = VYR_DBMS_SQLSERVER;
  // Both open flags are cleared here, while the PostgreSQL record clears setup_open_flag alone and
  // the Oracle one leaves both at their defaults.
  f.setup_open_flag = f.setup_admin_open_flag = 0;
  f.dbms_name = "SQL Server";
  f.setup_checks_login_user = true;
  f.setup_checks_dbms_version = true;
  f.st_raster = StRasterSetup::kRuns;
  f.release_table = u"vyr_version";
  f.setup_checks_admin_database = true;
  f.refuses_case_sensitive_database = true;
  f.describe_second_clause = true;
  // The registry match takes the database into account here and for PostgreSQL; Oracle matches on
  // table and owner only.
  f.xml_registry_match = vyr::common::XmlRegistryMatch::kTableOwnerDatabase;
  f.layer_sql = &vyr::sqlserver::layer_sql();
  f.system_table_prefix = u"VYR_";
  f.config_tables_prefixed = true;
  f.config_tables_owned_by_admin_user = true;
  f.spatial_ref_table_label = u"VYR_spatial_references";
  f.geocol_table_label = u"VYR_geometry_columns";
  f.upgrades_kwx_tab_schema = true;
  f.setup_converts_shared_state = true;
  f.setup_converts_owner = true;
  return f;
}

BackendFacts postgresql() {
  // Static because the record refers to this array after the function has returned; an automatic
  // array would be gone by then. The row with the null name marks the end, so a new setting goes
  // in front of it.
  static const vyr::common::ServerConfigDefault kServerConfig[] = {
      {"STREAMPOOLSIZE", 3}, {"LOGFILEPOOLSIZE", 10}, {"MAXSTANDALONELOGS", 3}, {"ALLOWSESSIONLOGFILE", 1}, {nullptr, 0}};
  BackendFacts f;
  f.server_config_defaults = kServerConfig;
  f.dbms_id = VYR_DBMS_POSTGRESQL;
  f.setup_open_flag = 0;
  f.dbms_name = "PostgreSQL";
  f.type_privilege_message =
      "To install your vyr for PostgreSQL kwexstore, \ngrant vyr user with superuser "
      "privillege: \n  ALTER ROLE vyr WITH SUPERUSER; \n";
  f.setup_st_geometry = true;
  f.st_raster = StRasterSetup::kRuns;
  f.release_table = u"vyr_version";
  f.fixed_admin_schema = u"vyr";
  f.setup_sets_postgis_property = true;
  f.describe_second_clause = true;
  // PostgreSQL's count yields a bigint; this suffix is its cast syntax for a four-byte integer.
  f.count_item_cast = u"::int";
  f.xml_registry_match = vyr::common::XmlRegistryMatch::kTableOwnerDatabase;
  f.layer_sql = &vyr::pg::layer_sql();
  // Lower case here but upper case for SQL Server, although the two table labels below are spelled
  // the same in both records.
  f.system_table_prefix = u"vyr_";
  f.config_tables_prefixed = true;
  f.spatial_ref_table_label = u"VYR_spatial_references";
  f.geocol_table_label = u"VYR_geometry_columns";
  f.coordinate_systems = vyr::common::CoordinateSystemsSetup::kFromFile;
  f.setup_creates_geocol_view = true;
  f.upgrades_kwx_tab_schema = true;
  f.setup_converts_shared_state = true;
  f.st_geometry_privileges = vyr::common::StGeometryPrivileges::kSuperuser;
  f.st_geometry_install_refusal =
      "To install the St_Geometry type for Postgresql server, vyr admin user must have super "
      "user priviliges.\n";
  f.st_geometry_uninstall_refusal =
      "To uninstall the St_Geometry type for Postgresql server, vyr admin user must have super "
      "user priviliges.\n";
  return f;
}

// Any id but VYR_DBMS_UNSUPPORTED_15 gives a record of plain defaults that carries just the id.
BackendFacts other(int32_t id) {
  BackendFacts f;
  f.dbms_id = id;
  if (id == VYR_DBMS_UNSUPPORTED_15) {
    f.st_raster = StRasterSetup::kNotAvailable;
    f.layer_sql = &vyr::common::layer_sql_15();
    f.setup_creates_kwx_schema = true;
  }
  return f;
}

}  // namespace

const BackendFacts& facts_of(int32_t dbms_id) {
  // Function-local statics are initialised once, even when several threads make the first call
  // together. All eight records are built then, whichever id is asked for.
  static const BackendFacts kOracle = oracle(), kInformix = vyr::informix::ifx_facts(), kSqlServer = sqlserver(),
                            kDb2 = vyr::db2::db2_facts(false),
                            kDb2Zos = vyr::db2::db2_facts(true), kPostgres = postgresql(),
                            k15 = other(VYR_DBMS_UNSUPPORTED_15), kOther = other(0);
  switch (dbms_id) {
    case VYR_DBMS_ORACLE: return kOracle;
    case VYR_DBMS_INFORMIX: return kInformix;
    case VYR_DBMS_SQLSERVER: return kSqlServer;
    case VYR_DBMS_DB2: return kDb2;
    case VYR_DBMS_DB2ZOS: return kDb2Zos;
    case VYR_DBMS_POSTGRESQL: return kPostgres;
    case VYR_DBMS_UNSUPPORTED_15: return k15;
    // An id without a record of its own is not refused: 99, say, gets the default record, whose
    // dbms_id is 0 and not 99.
    default: return kOther;
  }
}

}  // namespace fakefacts
