// The engine's system tables as Informix objects: each CREATE with its storage clause
// from DBTUNE (checked before anything is sent), its indexes and grants, the codes of
// objects that already exist where a second run meets them, and the upgrades of older
// layouts.
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>
#include <string_view>

#include "catalog/ifx_data_types.h"
#include "catalog/ifx_describe_select.h"
#include "catalog/ifx_log_names.h"
#include "catalog/ifx_names.h"
#include "catalog/ifx_probes.h"
#include "catalog/ifx_storage_clause.h"
#include "catalog/ifx_system_ddl.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "logfile/ifx_log.h"
#include "statement/ifx_grants.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

namespace {

// Upgrade-flag bits of the spatial-references check.
constexpr int32_t kObjectFlagsMissing = 4;
// A bit of its own beside kObjectFlagsMissing, so one value can report both gaps: 4 | 8 = 12 when
// both are missing.
constexpr int32_t kTolerancesMissing = 8;
// The spatial-references table belongs to the spatial extension: without the extension
// registered in the database there is none to create.
constexpr int kSpatialExtensionMissing = -163;
// Releases above this one have the BIGINT ids the release-gated upgrades write.
constexpr int32_t kBigIdRelease = 103001;

// The words in braces are placeholders for type and table names, so the text cannot be sent as it
// stands. layers_uk2 is tighter than the primary key: it leaves out spatial_column, so a table can
// have one layer at most. Both srid keys point at the spatial-references table, which therefore
// has to exist first; secondary_srid may be null and is then not checked.
constexpr char16_t kLayersColumns[] =
    u"layer_id {INT} NOT NULL, description {VAR} (65), database_name {VAR} (32) NOT NULL, owner {VAR} (32) NOT "
    u"NULL, table_name {VAR} (128) NOT NULL, spatial_column {VAR} (128) NOT NULL, eflags {INT} NOT NULL, "
    u"layer_mask {INT} NOT NULL, minx {DBL} NOT NULL, miny {DBL} NOT NULL, maxx {DBL} NOT NULL, maxy {DBL} NOT "
    u"NULL, minz {DBL} DEFAULT NULL, maxz {DBL} DEFAULT NULL, minm {DBL} DEFAULT NULL, maxm {DBL} DEFAULT NULL, "
    u"cdate {INT} NOT NULL, layer_config {VAR} (32), optimal_array_size {INT}, stats_date {INT}, minimum_id "
    u"{BIG}, srid {INT} NOT NULL, base_layer_id {INT} NOT NULL, secondary_srid {INT}, PRIMARY KEY "
    u"(database_name,owner,table_name,spatial_column) CONSTRAINT layers_pk, UNIQUE (layer_id) CONSTRAINT "
    u"layers_uk1, UNIQUE (database_name, owner, table_name) CONSTRAINT layers_uk2, FOREIGN KEY (srid) REFERENCES "
    u"{spatial_references} (srid) CONSTRAINT spatial_ref_fk, FOREIGN KEY (secondary_srid) REFERENCES "
    u"{spatial_references} (srid) CONSTRAINT spatial_ref_sfk";

// object_database is also added to older tables by DB_instance_metadata_table_exists; its type and
// width must agree in both places.
constexpr char16_t kMetadataColumns[] =
    u"record_id integer NOT NULL, object_name VARCHAR(160) NOT NULL, object_database VARCHAR(32), object_owner "
    u"VARCHAR(32) NOT NULL, object_type INTEGER NOT NULL, class_name VARCHAR(32), property VARCHAR(32), "
    u"prop_value VARCHAR(255), description VARCHAR(65), creation_date DATETIME YEAR TO SECOND NOT NULL, PRIMARY "
    u"KEY (record_id) CONSTRAINT metadata_pk";

// The primary key leaves out database_name: owner, table and column alone tell raster columns
// apart. The numeric id has a unique constraint of its own, and srid may stay null.
constexpr char16_t kRasterColumnsColumns[] =
    u"rastercolumn_id INTEGER NOT NULL, description VARCHAR(65), database_name VARCHAR(32) NOT NULL, owner "
    u"VARCHAR(32) NOT NULL, table_name VARCHAR(128) NOT NULL, raster_column VARCHAR(128) NOT NULL, cdate INTEGER "
    u"NOT NULL, config_keyword VARCHAR(32), minimum_id INTEGER, base_rastercolumn_id INTEGER NOT NULL, "
    u"rastercolumn_mask INTEGER NOT NULL, srid INTEGER, UNIQUE (rastercolumn_id) CONSTRAINT rascol_uk, PRIMARY "
    u"KEY (owner, table_name, raster_column) CONSTRAINT rascol_pk, FOREIGN KEY (srid) REFERENCES "
    u"spatial_references (srid) CONSTRAINT rascol_fk";

// minimum_id as BIGINT and imv_view_name with 128 characters are the layout that
// DB_instance_registry_table_upgrade and DB_instance_registry_table_exists bring older tables to.
// A change of either type has to be made there too, or new and upgraded installations differ.
constexpr char16_t kRegistryColumns[] =
    u"registration_id INTEGER NOT NULL, database_name VARCHAR(32) NOT NULL, owner VARCHAR(32) NOT NULL, "
    u"table_name VARCHAR(128) NOT NULL, rowid_column VARCHAR(32), description VARCHAR(65), object_flags INTEGER "
    u"NOT NULL, registration_date INTEGER NOT NULL, config_keyword VARCHAR(32), minimum_id BIGINT, imv_view_name "
    u"VARCHAR(128), PRIMARY KEY (registration_id) CONSTRAINT registry_pk, UNIQUE (database_name,table_name,owner) "
    u"CONSTRAINT registry_uk2";

// A name is unique only together with its owner, so two owners may each have a version of the same
// name. version_id needs its own unique constraint because the layer statistics refer to it by
// foreign key.
constexpr char16_t kVersionsColumns[] =
    u"name VARCHAR(64) NOT NULL, owner VARCHAR(32) NOT NULL, version_id integer NOT NULL, status INTEGER NOT "
    u"NULL, state_id BIGINT NOT NULL, description VARCHAR(65), parent_name VARCHAR(64), parent_owner VARCHAR(32), "
    u"parent_version_id INTEGER, creation_time DATETIME YEAR TO SECOND NOT NULL, UNIQUE (name,owner) CONSTRAINT "
    u"versions_uk, UNIQUE (version_id) CONSTRAINT versions_uk2";

// states_cuk lets a parent have one child in each lineage: with a row for parent 5 and lineage 7
// present, a second child of state 5 must carry another lineage_name. closing_time is the one
// column that may be null.
constexpr char16_t kStatesColumns[] =
    u"state_id BIGINT NOT NULL, owner VARCHAR(32) NOT NULL, creation_time DATETIME YEAR TO SECOND NOT NULL, "
    u"closing_time DATETIME YEAR TO SECOND, parent_state_id BIGINT NOT NULL, lineage_name BIGINT NOT NULL, UNIQUE "
    u"(parent_state_id,lineage_name) CONSTRAINT states_cuk, PRIMARY KEY (state_id) CONSTRAINT states_pk";

// The table has no key, and the index made after it is not unique, so the DBMS does not refuse a
// repeated pair of state and registration.
constexpr char16_t kModifiedColumns[] = u"state_id BIGINT NOT NULL, registration_id INTEGER NOT NULL";

constexpr char16_t kLocatorsColumns[] =
    u"locator_id INTEGER NOT NULL, name VARCHAR(32) NOT NULL, owner VARCHAR(32) NOT NULL, category VARCHAR(32) "
    u"NOT NULL, type INTEGER NOT NULL, description VARCHAR(64) NOT NULL, PRIMARY KEY (locator_id) CONSTRAINT "
    u"locators_pk, UNIQUE (name,owner) CONSTRAINT locators_uk";

// vyr_id may be null, so a pool table can be listed without a connection id. table_id is the
// column DB_instance_logfile_pool_tables_exist probes for.
constexpr char16_t kLogfilePoolColumns[] =
    u"table_id INTEGER NOT NULL, vyr_id INTEGER, PRIMARY KEY (table_id) CONSTRAINT logfile_pool_pk";

// Both value columns may be null, so a property can fill just the one that suits it.
// char_prop_value is a fixed-length CHAR, which the DBMS pads with blanks to 512.
constexpr char16_t kServerConfigColumns[] =
    u"prop_name VARCHAR(32) NOT NULL, char_prop_value CHAR(512), num_prop_value INTEGER, UNIQUE (prop_name) "
    u"CONSTRAINT server_config_uk";

// An archived registration has one history registration, and a history belongs to one archive:
// each id is unique in its own column. The foreign keys have no cascade, so a registry row cannot
// be deleted while an archive still names it.
constexpr char16_t kArchivesColumns[] =
    u"archiving_regid INTEGER NOT NULL, history_regid INTEGER NOT NULL, from_date VARCHAR(32) NOT NULL, to_date "
    u"VARCHAR(32) NOT NULL, archive_date DATETIME YEAR TO SECOND NOT NULL, archive_flags BIGINT NOT NULL, PRIMARY "
    u"KEY (archiving_regid) CONSTRAINT archives_pk, UNIQUE (history_regid) CONSTRAINT archives_uk, FOREIGN KEY "
    u"(archiving_regid) REFERENCES {table_registry} (registration_id) CONSTRAINT archives_fk1, FOREIGN KEY "
    u"(history_regid) REFERENCES {table_registry} (registration_id) CONSTRAINT archives_fk2";

// Deleting a layer or a version takes its statistics along through the cascades. version_id may be
// null, for statistics that name no version. The two totals are the columns
// DB_instance_layer_stats_table_upgrade widens in older tables.
constexpr char16_t kLayerStatsColumns[] =
    u"layer_id {INT} NOT NULL, version_id {INT}, minx {DBL} NOT NULL, miny {DBL} NOT NULL, maxx {DBL} NOT NULL, "
    u"maxy {DBL} NOT NULL, minz {DBL}, minm {DBL}, maxz {DBL}, maxm {DBL}, total_features {BIG} NOT NULL, "
    u"total_points {BIG} NOT NULL, last_analyzed DATETIME YEAR TO SECOND NOT NULL, FOREIGN KEY (layer_id) "
    u"REFERENCES {layers} (layer_id) ON DELETE CASCADE CONSTRAINT layerid_fk, FOREIGN KEY (version_id) REFERENCES "
    u"{versions} (version_id) ON DELETE CASCADE CONSTRAINT versionid_fk, UNIQUE (layer_id, version_id) "
    u"CONSTRAINT layer_stats_uk";

// No constraint here keeps an owner from using an index name twice; DB_instance_xml_tables_create
// adds a unique index for that after the table.
constexpr char16_t kXmlIndexesColumns[] =
    u"index_id SERIAL NOT NULL, index_name VARCHAR (32) NOT NULL, owner VARCHAR (32) NOT NULL, index_type INTEGER "
    u"NOT NULL, description VARCHAR (64), PRIMARY KEY (index_id) CONSTRAINT xml_indexes_pk";

// Tags go with their index through the cascade, and the reference means vyr_xml_indexes has to be
// there before this table.
constexpr char16_t kXmlIndexTagsColumns[] =
    u"index_id INTEGER NOT NULL, tag_id SERIAL NOT NULL, tag_name VARCHAR(255) NOT NULL, data_type INTEGER NOT "
    u"NULL, tag_alias INTEGER, description VARCHAR(64), is_excluded INTEGER NOT NULL, PRIMARY KEY "
    u"(index_id,tag_id) CONSTRAINT xml_indextags_pk, FOREIGN KEY (index_id) REFERENCES {vyr_xml_indexes} (index_id) "
    u"ON DELETE CASCADE CONSTRAINT xml_indextags_fk1";

// index_id may be null, for an XML column without an index. Its foreign key has no cascade, unlike
// that of the tags, so an index still named by a column cannot be deleted. xflags must match the
// ALTER in DB_instance_xml_tables_create.
constexpr char16_t kXmlColumnsColumns[] =
    u"column_id SERIAL NOT NULL, registration_id INTEGER NOT NULL, column_name VARCHAR (32) NOT NULL, index_id "
    u"INTEGER, minimum_id INTEGER, config_keyword VARCHAR (32), xflags INTEGER DEFAULT 0, PRIMARY KEY (column_id) "
    u"CONSTRAINT xml_columns_pk, FOREIGN KEY (registration_id) REFERENCES {table_registry} (registration_id) "
    u"CONSTRAINT xml_columns_fk1, FOREIGN KEY (index_id) REFERENCES {vyr_xml_indexes} (index_id) CONSTRAINT "
    u"xml_columns_fk2";

// The release-gated upgrades: nothing for a release above 103001.
int upgrade_below_big_ids(DB_INSTANCE* inst, std::initializer_list<const char16_t*> statements) {
  RELEASE_RECORD release = {};
  int rc = DB_instance_get_release(inst, &release);
  if (rc) return rc;
  // The limit itself is still upgraded: 103001 runs the statements, 103002 returns 0 without
  // sending one.
  if (release.release > kBigIdRelease) return 0;
  // The first failure ends the run and later statements are not sent. Nothing notes how far it
  // came, so another call starts again from the first statement; each one must therefore bear
  // being repeated.
  for (const char16_t* sql : statements)
    if ((rc = db_execute_ddlsql(inst, sql, kRecord, kCommit)) != 0) return rc;
  return 0;
}

}  // namespace

}  // namespace vyr::informix

using namespace vyr::informix;

extern "C" {

// Sets its rights itself instead of going through create_and_grant, because PUBLIC is stripped of
// everything before it gets SELECT. Any failure of the create, an existing table included, skips
// both rights statements and is returned.
int DB_instance_layers_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  // The table is created under its bare name: the current database and owner are the
  // installation's.
  int rc = create_table(inst, st, u"layers", kLayersColumns, DB_SYSTAB_B_STORAGE, kCommit);
  const std::u16string name = systab(inst, u"layers");
  // Informix can give PUBLIC rights on a new table by default. The revoke has to precede the
  // grant: in the other order it would take the SELECT away again.
  if (rc == 0) rc = db_execute_ddlsql(inst, u"revoke all on " + name + u" from public", kRecord, kCommit);
  if (rc == 0) rc = db_execute_ddlsql(inst, u"grant select on " + name + u" to public", kRecord, kCommit);
  return rc;
}

int DB_instance_spatial_ref_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  if (!inst) return QO_INVALID_POINTER;
  // The spatial extension owns the table: it exists once the extension is registered.
  return kSpatialExtensionMissing;
}

int DB_instance_metadata_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  return create_and_grant(inst, st, u"metadata", kMetadataColumns, kCommit);
}

// The spatial-references table must exist before this call, since the srid foreign key names it.
int DB_instance_rascol_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  return create_and_grant(inst, st, u"raster_columns", kRasterColumnsColumns, kCommit);
}

// Has to run before the creators of the archives and XML tables, whose foreign keys refer to
// registration_id.
int DB_instance_registry_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  return create_and_grant(inst, st, u"table_registry", kRegistryColumns, kCommitDdl);
}

// Makes the table, writes the DEFAULT version, then adds the index and the SELECT right. The first
// step that fails ends the call with its code, so a failed insert leaves a table without its index
// and grant.
int DB_instance_versions_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string name = systab(inst, u"versions");
  if (int rc = create_table(inst, st, name, kVersionsColumns, DB_SYSTAB_VERSIONS_TABLE, kCommitDdl)) return rc;
  DB_VERSION_INFO v{};
  // Four bytes are the three letters and the closing zero. Fields not set below stay zero from the
  // initializer.
  std::memcpy(v.tag, "VeR", 4);
  vyr::core::wcopy(v.name, DB_VERSION_NAME_LEN, u"DEFAULT");
  vyr::core::wcopy(v.owner, DB_VERSION_OWNER_LEN, u"vyr");
  vyr::core::wcopy(v.description, DB_VERSION_DESCRIPTION_LEN, u"Instance default version.");
  v.version_id = 1;
  v.status = 1;
  // The insert needs somewhere to put a name; what it writes there is not read afterwards.
  VYRWCHAR used[DB_VERSION_NAME_LEN] = {};
  // The table stays when its first row fails: the check finds it and the row is written
  // again by the next run's repair.
  if (int rc = DB_versions_def_insert(inst, &v, 0, used, 0)) return rc;
  // The index is not unique because several versions may point to the same state.
  if (int rc = db_execute_ddlsql(inst, u"CREATE INDEX ver_state_ix ON " + name + u" (state_id)", kRecord, kCommit))
    return rc;
  return grant_select(inst, u"versions");
}

// Makes the table and its first state, owned by vyr, before anyone else is granted access. Nothing
// is inserted when the create fails, so an existing table does not get a second first state from
// here.
int DB_instance_states_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  if (int rc = create_table(inst, st, systab(inst, u"states"), kStatesColumns, DB_SYSTAB_STATES_TABLE, kCommit))
    return rc;
  DB_STATE_INFO base{};
  std::memcpy(base.tag, "StA", 4);
  vyr::core::wcopy(base.owner, DB_STATE_OWNER_LEN, u"vyr");
  // One reading of the clock fills both times, so the first state is closed from the moment it
  // exists. The time comes from the machine this code runs on, not from the DBMS.
  base.creation_time = base.closing_time = static_cast<int64_t>(std::time(nullptr));
  if (int rc = DB_states_def_insert(inst, &base)) return rc;
  // Readers of the state tree need SELECT only: nobody passes it on.
  return grant_select(inst, u"states");
}

int DB_instance_modified_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  // The index's storage clause is checked before the table is made; found later, a bad clause
  // would leave a table without its index.
  if (int rc = check_slots(st, {DB_SYSTAB_MVTABLES_MODIFIED_INDEX})) return rc;
  const std::u16string name = systab(inst, u"mvtables_modified");
  if (int rc = create_table(inst, st, name, kModifiedColumns, DB_SYSTAB_MVTABLES_MODIFIED_TABLE, kCommit))
    return rc;
  // state_id leads the index, so it also serves lookups by state alone.
  if (int rc = db_execute_ddlsql(inst,
                                 u" CREATE INDEX mvtables_mod_ix ON " + name + u"  (state_id,registration_id) " +
                                     slot_text(st, DB_SYSTAB_MVTABLES_MODIFIED_INDEX),
                                 false, kCommit))
    return rc;
  return grant_select(inst, u"mvtables_modified");
}

int DB_instance_vyrlocators_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  return create_and_grant(inst, st, u"locators", kLocatorsColumns, kCommitDdl);
}

int DB_instance_svr_config_tables_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  // Each message has one %d for the failing code, the first for the create and the second for the
  // grant; a changed text must keep it.
  return create_printing(inst, st, u"server_config", kServerConfigColumns,
                         "DB_instance_svr_config_tables_create()::\n\t                     Error creating server config table: %d\n",
                         "DB_instance_svr_config_tables_create()::\n\t          Error GRANT permission on server_config table to PUBLIC: "
                         "%d\n");
}

// The pool's table (one there already is kept), read and referenced by everyone, then
// its tables for the pool size.
int DB_instance_logfile_pool_tables_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, int32_t pool_size) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string table = db_make_logfile_pool_table_name(inst);
  int rc = create_table(inst, st, table, kLogfilePoolColumns, DB_SYSTAB_B_STORAGE, kCommitDdl);
  // An existing table is no failure here: the grant and the sizing below still run, which lets a
  // later call complete an interrupted one.
  if (rc != 0 && rc != QO_OBJECT_EXISTS) return rc;
  if ((rc = db_grant_privileges(inst, "SELECT, REFERENCES", table, u"PUBLIC", true, false)) != 0) return rc;
  rc = db_update_logfile_pool(inst, pool_size);
  // A missing table reported by the sizing counts as success here, while
  // DB_instance_logfile_pool_tables_exist hands the same code to its caller.
  return rc == QO_TABLE_NOEXIST ? 0 : rc;
}

// The pool's table probed, then its tables brought to the pool size.
int DB_instance_logfile_pool_tables_exist(DB_INSTANCE* inst, int32_t pool_size) {
  if (!inst) return QO_INVALID_POINTER;
  // A failed probe returns before the sizing, so the pool is not brought to size without the table
  // that lists it. Despite being a test, the call can change the pool.
  if (int rc = db_check_table_columns(inst, u"table_id", db_make_logfile_pool_table_name(inst))) return rc;
  return db_update_logfile_pool(inst, pool_size);
}

// table_registry must exist first: both foreign keys refer to it.
int DB_instance_archives_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  return create_and_grant(inst, st, u"vyr_archives", kArchivesColumns, kCommit, true);
}

// Needs layers and versions in place, since its foreign keys refer to both.
int DB_instance_layer_stats_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  return create_and_grant(inst, st, u"vyr_layer_stats", kLayerStatsColumns, kCommit);
}

// Makes the three XML tables in the order their foreign keys need: the indexes first, then the
// tags and the columns that refer to them. Existing tables are passed over, so a call after a
// partial run makes what is missing and grants SELECT again.
int DB_instance_xml_tables_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  // All the storage slots used below are checked together up front, so a bad clause for the tags
  // is found before the first table is made.
  if (int rc = check_slots(st, {DB_SYSTAB_B_STORAGE, DB_SYSTAB_XML_INDEX_TAGS_TABLE, DB_SYSTAB_XML_INDEX_TAGS_INDEX}))
    return rc;
  // The index table; its unique key only with a table made now.
  const std::u16string indexes = systab(inst, u"vyr_xml_indexes");
  int rc = create_table(inst, st, indexes, kXmlIndexesColumns, DB_SYSTAB_B_STORAGE, kCommitDdl);
  if (rc == 0)
    rc = db_execute_ddlsql(inst, u"CREATE UNIQUE INDEX xml_indexes_uk on " + indexes + u" (owner, index_name)",
                           kRecord, kCommitDdl);
  else if (rc == QO_OBJECT_EXISTS)
    rc = 0;
  // Reached with 0 for a new table and for an existing one; any other code skips the grant and
  // returns just below.
  if (rc == 0) rc = grant_select(inst, u"vyr_xml_indexes");
  if (rc) return rc;

  // The tags table, each index passed over where it exists.
  const std::u16string tags = systab(inst, u"vyr_xml_index_tags");
  rc = create_table(inst, st, tags, kXmlIndexTagsColumns, DB_SYSTAB_XML_INDEX_TAGS_TABLE, kCommitDdl);
  if (rc && rc != QO_OBJECT_EXISTS) return rc;
  const std::u16string tag_index = slot_text(st, DB_SYSTAB_XML_INDEX_TAGS_INDEX);
  const char16_t* const tag_indexes[][2] = {{u"xml_tag_uk1", u" (tag_name) "}, {u"xml_tag_uk2", u" (tag_alias) "}};
  // The indexes are tried even when the table was already there, because an earlier run may have
  // stopped between the table and its indexes. Neither is unique, so several rows may share a
  // tag_name or a tag_alias.
  for (const auto& index : tag_indexes) {
    rc = db_execute_ddlsql(inst, u"CREATE INDEX " + std::u16string(index[0]) + u" ON " + tags + index[1] + tag_index,
                           kRecord, kCommitDdl);
    if (rc && rc != QO_INDEX_EXISTS) return rc;
  }
  if ((rc = grant_select(inst, u"vyr_xml_index_tags")) != 0) return rc;

  // The columns table; an older one gains xflags.
  const std::u16string columns = systab(inst, u"vyr_xml_columns");
  rc = create_table(inst, st, columns, kXmlColumnsColumns, DB_SYSTAB_B_STORAGE, kCommitDdl);
  // A table made just now has xflags from its column text, so only an existing one is probed. The
  // probe's 0 means nothing is left to add, a missing column leads to the ALTER, and any other
  // code is returned below.
  if (rc == QO_OBJECT_EXISTS) {
    rc = db_check_table_columns(inst, u"xflags", columns);
    if (rc == QO_COLUMN_NOEXIST)
      rc = db_execute_ddlsql(inst, u"ALTER TABLE " + columns + u" ADD xflags INTEGER DEFAULT 0", kRecord, kKeepOpen);
  }
  if (rc) return rc;
  return grant_select(inst, u"vyr_xml_columns");
}

// Probes the two generations of added columns one by one and leaves the result in
// inst->upgrade_flags for DB_instance_spatial_ref_table_upgrade. With only the tolerances missing
// the flags are 8 and the result is QO_COLUMN_NOEXIST; with nothing missing both are 0.
int DB_instance_spatial_ref_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  int32_t& flags = inst->upgrade_flags;
  // Bits of an earlier check must not survive, or the upgrade would add columns that are already
  // there.
  flags = 0;
  const std::u16string name = systab(inst, u"spatial_references");
  int rc = db_check_table_columns(inst, u"object_flags", name);
  if (rc == QO_COLUMN_NOEXIST) flags |= kObjectFlagsMissing;
  else if (rc) return rc;
  // One tolerance column stands for all three, because the upgrade adds them in a single
  // statement.
  rc = db_check_table_columns(inst, u"xycluster_tol", name);
  if (rc == QO_COLUMN_NOEXIST) flags |= kTolerancesMissing;
  else if (rc) return rc;
  // Either missing column asks for the upgrade.
  return flags ? QO_COLUMN_NOEXIST : 0;
}

// Relies on the flags the check left on this same instance. With no bit set it sends nothing and
// returns 0.
int DB_instance_spatial_ref_table_upgrade(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  int32_t& flags = inst->upgrade_flags;
  std::u16string sql = u"ALTER TABLE spatial_references ADD (";
  // The default is needed along with NOT NULL: rows already in the table have to get a value for
  // the new column.
  if (flags & kObjectFlagsMissing) sql += u" object_flags INTEGER DEFAULT 1 NOT NULL,";
  if (flags & kTolerancesMissing) sql += u" xycluster_tol FLOAT, zcluster_tol FLOAT, mcluster_tol FLOAT,";
  int rc = 0;
  // Each piece ends in a comma, and the last comma becomes the closing bracket. With flags 4 the
  // text is "ALTER TABLE spatial_references ADD ( object_flags INTEGER DEFAULT 1 NOT NULL)"; with
  // flags 0 it still ends in the opening bracket and is not sent.
  if (sql.back() == u',') {
    sql.back() = u')';
    rc = db_execute_ddlsql(inst, sql, false, kCommitDdl);
  }
  // Cleared only once the columns are there: a failed ALTER is tried again.
  if (rc == 0) flags = 0;
  return rc;
}

// Does more than test: when only object_database is missing, it adds the column and fills it, and
// the caller sees 0 as if the table had been current.
int DB_instance_metadata_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string name = systab(inst, u"metadata");
  int rc = db_check_table_columns(inst, u"object_database", name);
  // Both 0, for a current table, and every failure other than the missing column end the call
  // here.
  if (rc != QO_COLUMN_NOEXIST) return rc;
  if ((rc = db_execute_ddlsql(inst, u"ALTER TABLE " + name + u" ADD object_database VARCHAR(32) ", false, kKeepOpen)))
    return rc;
  // The database name is bound, not written into the text.
  vyr::odbc::CliCursor cursor;
  // No WHERE is needed: the column was added a moment ago, so no row has a value of its own to
  // lose. LOWER stores the database name in lower case.
  std::u16string sql = u"UPDATE " + name + u" SET " + name + u".object_database = LOWER(?) ";
  int32_t pairs[] = {DB_CT_STRING, vyr::odbc::kCliNameLen};
  rc = cursor.prepareParamsKind(inst, nullptr, sql, 1, pairs, false, vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = cursor.setWString(1, 0, inst->current_database);
  if (rc == 0) rc = cursor.executeCount(nullptr);
  // An empty metadata table has no row to update. That must not skip the commit below, which the
  // ALTER, run with kKeepOpen, still waits for.
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc == 0) rc = cursor.commit();
  return rc;
}

// Tests the table and widens imv_view_name on the way. The width comes from describing a SELECT,
// so the table needs no rows for it. A described size of 32 leads to the ALTER, 128 or more
// returns 0, and a failed describe, as for a missing table, is returned before any change.
int DB_instance_registry_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string name = systab(inst, u"table_registry");
  DescribedSelect described;
  int rc = db_describe_text(inst, u"SELECT imv_view_name FROM " + name, false, KeepError::Always, &described);
  if (rc) return rc;
  if (!described.defs.empty() && described.defs[0].size >= 128) return 0;
  return db_execute_ddlsql(inst, u"ALTER TABLE " + name + u" MODIFY (imv_view_name VARCHAR(128))", kRecord,
                           kCommitDdl);
}

// Only the width of minimum_id depends on the release; the view name's width is seen to by
// DB_instance_registry_table_exists.
int DB_instance_registry_table_upgrade(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  if (!inst) return QO_INVALID_POINTER;
  return upgrade_below_big_ids(inst, {u"ALTER TABLE table_registry MODIFY (minimum_id BIGINT)"});
}

int DB_instance_layers_table_upgrade(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  if (!inst) return QO_INVALID_POINTER;
  return upgrade_below_big_ids(inst, {u"ALTER TABLE layers MODIFY (minimum_id BIGINT)"});
}

int DB_instance_layer_stats_table_upgrade(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  if (!inst) return QO_INVALID_POINTER;
  // NOT NULL is repeated because an Informix MODIFY drops the column attributes it does not
  // restate.
  return upgrade_below_big_ids(inst, {u"ALTER TABLE vyr_layer_stats MODIFY (total_features BIGINT NOT NULL)",
                                      u"ALTER TABLE vyr_layer_stats MODIFY (total_points BIGINT NOT NULL)"});
}

// Has no release gate, so it may meet rows it has already changed, and changes them to the same
// values: object_flags 5 becomes 69 (5 | 64), and a second run leaves 69. column_size is simply
// set to 0 again.
int DB_instance_column_registry_table_upgrade(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  if (!inst) return QO_INVALID_POINTER;
  // Clears what an earlier call left in the error record, so that it is not taken for an error of
  // this update.
  DB_instance_clear_xerr(inst);
  const int rc = db_execute_ddlsql(inst,
                                   u"UPDATE " + db_make_system_table_name(inst, u"column_registry") +
                                       u" SET   column_size = 0 ,   object_flags = BITOR(object_flags,64) WHERE "
                                       u"vyr_type = 10 ",
                                   kRecord, kCommit);
  // An installation without columns of this type has nothing to change, which is success and is
  // not logged.
  if (rc == 0 || rc == kNoRowTouched) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                   "DB_instance_column_registry_table_upgrade - error updating column sizes and object flags (%d)\n",
                   rc);
  return rc;
}

}  // extern "C"
