// What the common code needs to know about the DBMS behind a back-end, as data: the
// back-end hands this record over, so common code asks for a fact, never for a DBMS id.
// Internal to each shared library: nothing here is exported.
#pragma once

#include <cstdint>

namespace vyr::common {

struct LayerSqlDialect;
struct SqlDialect;
struct SetupGrantLists;

// How the set-up driver treats the ST_Raster type.
enum class StRasterSetup : int32_t {
  kSkipped = 0,       // the step does nothing
  kNotAvailable = 1,  // the step answers "not available"
  kRuns = 2,          // the step installs or upgrades the type
};

// How the XML-column cache names a table when it looks up its registration.
enum class XmlRegistryMatch : int32_t {
  kGivenParts = 0,          // table, and owner and database where the caller gave them
  kTableOwner = 1,          // always table and owner; a database name is never matched
  kTableOwnerDatabase = 2,  // always table, owner and database (the DBMS names one)
};

// How the set-up driver treats the coordinate-system table.
enum class CoordinateSystemsSetup : int32_t {
  kNone = 0,       // the DBMS has no such table of the engine's
  kLoadOnly = 1,   // an upgrade reloads the table the DBMS keeps
  kFromFile = 2,   // the engine's own table, made and loaded from etc/gcspcs.cref
};

// What the ST_Geometry set-up commands check of the admin's privileges.
enum class StGeometryPrivileges : int32_t {
  kNotChecked = 0,
  kSuperuser = 1,  // a refusal prints the superuser texts below
  kGrantList = 2,  // a refusal lists the grants the admin lacks
};

// A SERVER_CONFIG parameter whose default the DBMS sets otherwise than the engine.
struct ServerConfigDefault {
  const char* name;
  int32_t value;
};

struct BackendFacts {
  int32_t dbms_id = 0;          // the id DB_dbms_get_id reports; for records and logs only
  const char* dbms_name = "";  // in messages

  // ---- set-up driver ----
  // How the set-up opens its connection: DB_instance_open with this flag, or (-1) as the
  // DBA through DB_instance_open_as_dba. The plain admin commands take the second.
  int32_t setup_open_flag = -1;
  int32_t setup_admin_open_flag = -1;
  // A DBA open without a password, or with one naming a connection ("@..."), is a
  // DB_instance_open with flag 1 instead: the DBMS authenticates the system user.
  bool setup_dba_login_by_os = false;
  // Process rows are counted (and stale ones purged) before an install or upgrade.
  bool setup_counts_clients = true;
  // The recycle bin of the admin user is emptied before the clients are counted.
  bool setup_purges_recyclebin = false;
  // A login as the admin name must really be the admin user (a database owner is
  // refused), and an install checks the admin's special privileges.
  bool setup_checks_login_user = false;
  // Without a user name the connected user must be the engine's admin.
  bool setup_requires_admin_user = false;
  // The DBMS version is checked (DB_connection_is_dbms_ver_supported) before anything.
  bool setup_checks_dbms_version = false;
  // Install or upgrade is refused when the admin lacks the DBMS's special privileges;
  // the texts explain which (null: the grant list the engine needs is printed).
  bool setup_checks_privileges = false;
  const char* privilege_refusal_install = nullptr;
  // The grants the set-up asks for (vyr/common/setup_grants.h; null: none).
  const SetupGrantLists* setup_grants = nullptr;
  const char* privilege_refusal_upgrade = nullptr;
  // Install refuses a schema that exists already (DB_check_user_schema).
  bool setup_checks_user_schema = false;
  // Installing the spatial types needs rights the admin lacks: this text says which.
  const char* type_privilege_message = nullptr;
  // The set-up driver sets up the ST_Geometry type: with every install and upgrade, and
  // through its own ST_Geometry install and upgrade operations (which elsewhere succeed
  // without doing anything).
  bool setup_st_geometry = false;
  StRasterSetup st_raster = StRasterSetup::kSkipped;
  // The release table's name in messages.
  const char16_t* release_table = u"version";
  // Outside the admin database an instance without a release must not be upgraded.
  bool setup_checks_admin_database = false;
  // The admin schema that the DBMS-side code fixes (null: any plain name).
  const char16_t* fixed_admin_schema = nullptr;
  // Set-up tells the back-end whether PostGIS kwexstores are to be installed.
  bool setup_sets_postgis_property = false;
  // A case-sensitive database is refused.
  bool refuses_case_sensitive_database = false;
  // System-table names in messages: "<prefix>states" (empty: the bare name).
  const char16_t* system_table_prefix = u"";
  // DBTUNE and SERVER_CONFIG are called VYR_dbtune and VYR_server_config.
  bool config_tables_prefixed = false;
  // ... and belong to the DBMS's admin user rather than to the admin schema.
  bool config_tables_owned_by_admin_user = false;
  // The spatial-reference table's name in messages.
  const char16_t* spatial_ref_table_label = u"SPATIAL_REFERENCES";
  const char16_t* geocol_table_label = u"GEOMETRY_COLUMNS";
  CoordinateSystemsSetup coordinate_systems = CoordinateSystemsSetup::kNone;
  // A missing GEOMETRY_COLUMNS view is created rather than reported.
  bool setup_creates_geocol_view = false;
  // The kwexstore schema is created with the shared state.
  bool setup_creates_kwx_schema = false;
  // The kwx_util functions are installed (or replaced when missing or older) after the
  // stored procedures.
  bool setup_installs_kwx_util = false;
  // The modified-tables table is granted to everyone after it is made.
  bool setup_grants_modified_table = false;
  // An older DBTUNE layout shows as an invalid column type and is upgraded in place.
  bool dbtune_older_layout_by_column_type = false;
  // An upgrade converts the shared state's tables (SM_convert) before it writes the release.
  bool setup_converts_shared_state = false;
  // A refused conversion of the shared state lists the grants the user lacks.
  bool convert_refusal_lists_grants = false;
  // Upgrades from before release 103003 rework the kwexstore table schema.
  bool upgrades_kwx_tab_schema = false;
  // The SQL Server-only owner conversion commands do their work.
  bool setup_converts_owner = false;
  StGeometryPrivileges st_geometry_privileges = StGeometryPrivileges::kNotChecked;
  const char* st_geometry_install_refusal = nullptr;    // with kSuperuser
  const char* st_geometry_uninstall_refusal = nullptr;  // with kSuperuser
  // The ST_Geometry install checks the DBMS version first.
  bool st_geometry_checks_dbms_version = false;

  // ---- describe cache ----
  // A count query is described apart from the same select list without count.
  bool describe_count_queries_apart = false;
  // The query's second clause (GROUP BY and the like) is part of a described text.
  bool describe_second_clause = false;
  // Appended to a described count(...) item so its type is a 32-bit integer (null: none).
  const char16_t* count_item_cast = nullptr;
  // Query access is checked before a cached description is reused.
  bool describe_checks_access_on_reuse = false;

  // ---- shared-state manager ----
  // The DBMS keeps process rows, locks, stamps and id generators for the manager. Without
  // them (the light family) SM_shared_info answers only the connection id, and the
  // exports that work on kept rows (the lock change and record, object-lock search, the
  // feature-id and registration-id calls, the registration touches, the modified list,
  // the conversion and SM_shared_info64) answer QO_FUNCTION_NOT_SUPPORTED (0 for
  // SM_shared_info64).
  bool shared_state_in_dbms = true;

  // ---- layer cache ----
  // The texts of the layer SELECTs (null: the generic family's).
  const LayerSqlDialect* layer_sql = nullptr;

  // ---- SQL written by common code ----
  // Markers, quoting and folding, type names, temporary tables (vyr/common/sql_dialect.h).
  const SqlDialect* sql_dialect = nullptr;

  // ---- SERVER_CONFIG ----
  // This DBMS's own defaults, ended by a null name (null: the engine's everywhere).
  const ServerConfigDefault* server_config_defaults = nullptr;
  // Parameters this DBMS neither reads nor writes, ended by a null name (null: none).
  const char* const* server_config_unknown = nullptr;

  // ---- XML-column cache ----
  XmlRegistryMatch xml_registry_match = XmlRegistryMatch::kGivenParts;
};

}  // namespace vyr::common
