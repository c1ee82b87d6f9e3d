// The creators of the catalogue-row procedures: each family dropped whole (names of
// earlier releases included), then created, granted and listed in its order.
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_names.h"
#include "connection/mss_exec.h"
#include "catalog/mss_procedures.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

struct Family {
  std::initializer_list<const char16_t*> drops;
  std::initializer_list<const char*> creates;
  bool log_failed_text = false;  // "Failed SQL" before the undo
};

int create_family(DB_INSTANCE* inst, MssObjectList* list, const Family& family,
                  const std::map<std::string, std::u16string>& values = {}) {
  db_drop_procedures(inst, family.drops);
  for (const char* name : family.creates)
    if (int rc = db_create_listed_object(inst, list, name, values, family.log_failed_text)) return rc;
  return 0;
}

// SQL Server 7 has no cascading key from the table registry to the column registry: its
// procedures do that work themselves.
constexpr int32_t kCascadingRegistryLevel = 2;

constexpr char16_t kColumnRowsDelete[] =
    u"DELETE c FROM {db}.{owner}.VYR_column_registry c, {db}.{owner}.VYR_table_registry r WHERE r.registration_id = "
    u"@regIdVal AND c.database_name = r.database_name AND c.table_name = r.table_name AND c.owner = r.owner;";
constexpr char16_t kColumnRowsRename[] =
    u"UPDATE c SET c.table_name = @tabNameVal FROM {db}.{owner}.VYR_column_registry c, {db}.{owner}.VYR_table_registry "
    u"r WHERE r.registration_id = @regIdVal AND c.database_name = r.database_name AND c.table_name = r.table_name AND "
    u"c.owner = r.owner;";

constexpr int32_t kSysObjectsLevel = 2;  // SQL Server 2000 and 7 know only sysobjects

// How a procedure tells a live connection from a dead one: the process row joined with
// its liveness table (or, on Azure SQL Database, its session), NULL for a dead one.
void liveness_lookup(bool azure, int32_t level, std::u16string* join, std::u16string* column) {
  if (azure) {
    *join = u"LEFT JOIN sys.dm_exec_sessions SO ON SO.session_id = PR.spid AND SO.host_process_id = PR.server_id AND "
            u"SO.host_name = PR.nodename";
    *column = u"SO.host_process_id";
  } else if (level <= kSysObjectsLevel) {
    *join = u"LEFT JOIN tempdb.dbo.sysobjects SO ON OBJECT_ID(PR.table_name) = SO.id";
    *column = u"SO.id";
  } else {
    *join = u"LEFT JOIN tempdb.sys.objects SO ON OBJECT_ID(PR.table_name) = SO.object_id";
    *column = u"SO.object_id";
  }
}

}  // namespace

int db_create_registry_procedures(DB_INSTANCE* inst, MssObjectList* list) {
  int32_t level = 0;
  if (int rc = db_get_server_version_level(inst, &level)) return rc;
  const bool cascading = level >= kCascadingRegistryLevel;
  const Family registry{{u"VYR_registry_def_delete", u"VYR_registry_def_insert", u"VYR_registry_def_update",
                         u"VYR_registry_def_change_table_name", u"VYR_registry_clear_modified",
                         u"VYR_column_registry_def_delete", u"VYR_column_registry_def_insert",
                         u"VYR_column_registry_def_update", u"VYR_col_registry_def_update"},
                        {"VYR_registry_def_delete", "VYR_registry_def_insert", "VYR_registry_def_update",
                         "VYR_registry_def_change_table_name", "VYR_registry_clear_modified",
                         "VYR_column_registry_def_delete", "VYR_column_registry_def_insert",
                         "VYR_column_registry_def_update", "VYR_col_registry_def_update"}};
  db_drop_procedures(inst, registry.drops);
  for (const char* name : registry.creates) {
    std::map<std::string, std::u16string> values;
    if (std::string(name) == "VYR_registry_def_delete") values["column_rows"] = cascading ? u"" : kColumnRowsDelete;
    if (std::string(name) == "VYR_registry_def_change_table_name")
      values["column_rows"] = cascading ? u"" : kColumnRowsRename;
    if (int rc = db_create_listed_object(inst, list, name, values)) return rc;
  }
  return 0;
}

int db_create_sref_procedures(DB_INSTANCE* inst, MssObjectList* list) {
  return create_family(inst, list,
                       {{u"VYR_sref_def_insert", u"VYR_sref_def_update", u"VYR_sref_def_delete"},
                        {"VYR_sref_def_insert", "VYR_sref_def_update", "VYR_sref_def_delete"}});
}

int db_create_metadata_procedures(DB_INSTANCE* inst, MssObjectList* list) {
  return create_family(inst, list,
                       {{u"VYR_metadata_def_insert", u"VYR_metadata_def_update", u"VYR_metadata_def_delete"},
                        {"VYR_metadata_def_insert", "VYR_metadata_def_update", "VYR_metadata_def_delete"}});
}

int db_create_locator_procedures(DB_INSTANCE* inst, MssObjectList* list) {
  return create_family(inst, list,
                       {{u"VYR_locator_def_insert", u"VYR_locator_def_update", u"VYR_locator_def_delete"},
                        {"VYR_locator_def_insert", "VYR_locator_def_update", "VYR_locator_def_delete"}});
}

int db_create_rascol_procedures(DB_INSTANCE* inst, MssObjectList* list) {
  return create_family(
      inst, list,
      {{u"VYR_rascol_def_insert", u"VYR_rascol_def_update", u"VYR_rascol_def_update_migrate", u"VYR_rascol_def_delete",
        u"VYR_rascol_def_rename", u"VYR_rascol_spatial_reference_update", u"VYR_rascol_srid_update"},
       {"VYR_rascol_def_insert", "VYR_rascol_def_update", "VYR_rascol_def_update_migrate", "VYR_rascol_def_delete",
        "VYR_rascol_def_rename", "VYR_rascol_srid_update", "VYR_rascol_spatial_reference_update"}});
}

int db_create_archives_procedures(DB_INSTANCE* inst, MssObjectList* list) {
  return create_family(inst, list,
                       {{u"VYR_archives_def_delete", u"VYR_archives_def_insert"},
                        {"VYR_archives_def_delete", "VYR_archives_def_insert"},
                        true});
}

int db_create_layer_stats_procedures(DB_INSTANCE* inst, MssObjectList* list) {
  return create_family(
      inst, list,
      {{u"VYR_layer_stats_def_insert", u"VYR_layer_stats_def_delete", u"VYR_layer_stats_def_update"},
       {"VYR_layer_stats_def_insert", "VYR_layer_stats_def_update", "VYR_layer_stats_def_delete"},
       true});
}

int db_create_xml_procedures(DB_INSTANCE* inst, MssObjectList* list) {
  return create_family(
      inst, list,
      {{u"VYR_xml_tags_def_insert", u"VYR_xml_tags_def_delete", u"VYR_xml_tags_def_update",
        u"VYR_xml_index_tags_def_insert", u"VYR_xml_index_tags_def_delete", u"VYR_xml_index_tags_def_update",
        u"VYR_xml_indexes_def_delete", u"VYR_xml_indexes_def_insert", u"VYR_xml_indexes_def_update",
        u"VYR_xml_columns_def_delete", u"VYR_xml_columns_def_insert", u"VYR_xml_columns_def_update"},
       {"VYR_xml_index_tags_def_insert", "VYR_xml_index_tags_def_delete", "VYR_xml_index_tags_def_update",
        "VYR_xml_indexes_def_insert", "VYR_xml_indexes_def_update", "VYR_xml_indexes_def_delete",
        "VYR_xml_columns_def_delete", "VYR_xml_columns_def_insert", "VYR_xml_columns_def_update"},
       true});
}

namespace {

// The vyr ids of the live connections, by what tells a session alive on this server (a
// process row's table_name is its liveness table, qualified with tempdb).
constexpr char16_t kLiveByOldObjects[] =
    u"SELECT i.vyr_id FROM {db}.{owner}.VYR_process_information i INNER JOIN tempdb.dbo.sysobjects o ON o.id = "
    u"OBJECT_ID(i.table_name) WHERE o.id IS NOT NULL";
constexpr char16_t kLiveByObjects[] =
    u"SELECT i.vyr_id FROM {db}.{owner}.VYR_process_information i INNER JOIN tempdb.sys.objects o ON o.object_id = "
    u"OBJECT_ID(i.table_name) WHERE o.object_id IS NOT NULL";
constexpr char16_t kLiveBySessions[] =
    u"SELECT i.vyr_id FROM {db}.{owner}.VYR_process_information i INNER JOIN sys.dm_exec_sessions s ON s.session_id "
    u"= i.spid AND s.host_process_id = i.server_id AND s.host_name = i.nodename WHERE s.session_id IS NOT NULL";

}  // namespace

int db_create_logfile_pool_procedures(DB_INSTANCE* inst, MssObjectList* list) {
  int32_t level = 0;
  if (int rc = db_get_server_version_level(inst, &level)) return rc;
  const char16_t* live = inst->azure ? kLiveBySessions : level <= kSysObjectsLevel ? kLiveByOldObjects : kLiveByObjects;
  // On Azure SQL Database the pool runs with the rights of the installing user.
  return create_family(inst, list,
                       {{u"VYR_logfile_pool_get_id", u"VYR_logfile_pool_release_id"},
                        {"VYR_logfile_pool_get_id", "VYR_logfile_pool_release_id"}},
                       {{"live_connections", live}, {"execute_as", inst->azure ? u"WITH EXECUTE AS SELF " : u""}});
}

int db_create_pinfo_procedures(DB_INSTANCE* inst, MssObjectList* list) {
  int32_t level = 0;
  if (int rc = db_get_server_version_level(inst, &level)) return rc;
  const bool azure = inst->azure != 0;
  std::u16string join, column;
  liveness_lookup(azure, level, &join, &column);
  // SQL Server 7 knows neither FAST_FORWARD cursors nor XLOCK.
  const std::map<std::string, std::u16string> values = {
      {"liveness_join", join},
      {"liveness_column", column},
      {"cursor_option", level <= 1 ? u"" : u"FAST_FORWARD "},
      {"purge_hint", level <= 1 ? u"(TABLOCKX,HOLDLOCK)" : u"(TABLOCK,XLOCK,HOLDLOCK)"},
      {"execute_as", azure ? u"WITH EXECUTE AS SELF " : u""}};
  db_drop_procedures(inst, {u"VYR_pinfo_def_insert", u"VYR_pinfo_def_insert_ex", u"VYR_pinfo_def_update",
                            u"VYR_pinfo_def_delete", u"VYR_pinfo_cleanup", u"VYR_purge_processes"});
  if (azure) {
    db_drop_procedures(inst, {u"VYR_process_exists"});
    if (int rc = db_create_listed_object(inst, list, "VYR_process_exists")) return rc;
  }
  for (const char* name : {"VYR_pinfo_def_insert", "VYR_pinfo_def_insert_ex", "VYR_pinfo_def_update",
                           "VYR_pinfo_def_delete", "VYR_purge_processes"})
    if (int rc = db_create_listed_object(inst, list, name, values)) return rc;
  return 0;
}

int db_create_keyset_procedures(DB_INSTANCE* inst, MssObjectList* list) {
  return create_family(inst, list,
                       {{u"VYR_keyset_create", u"VYR_keyset_delete", u"VYR_keyset_remove"},
                        {"VYR_keyset_delete", "VYR_keyset_remove"}});
}

int db_create_lineage_mod_procedures(DB_INSTANCE* inst, MssObjectList* list) {
  return create_family(inst, list, {{u"VYR_last_lineage_mod_def_insert"}, {"VYR_last_lineage_mod_def_insert"}});
}

int db_create_last_modified_procedures(DB_INSTANCE* inst, MssObjectList* list) {
  return create_family(inst, list, {{u"VYR_last_modified_def_update"}, {"VYR_last_modified_def_update"}});
}

int db_create_layer_procedures(DB_INSTANCE* inst, MssObjectList* list) {
  db_drop_procedures(inst, {u"VYR_layer_def_delete", u"VYR_geocol_def_delete", u"VYR_layer_def_insert",
                            u"VYR_geocol_def_insert", u"VYR_layer_def_update", u"VYR_geocol_def_update",
                            u"VYR_layer_def_change_table_name", u"VYR_geocol_def_change_table_name",
                            u"VYR_srid_def_insert", u"VYR_layer_srid_update", u"VYR_layer_def_envelope_update",
                            u"VYR_layer_def_mask_update"});
  // The permissions function exists on Azure SQL Database only; a copy an earlier Azure
  // installation left elsewhere stays.
  if (inst->azure)
    db_execute_on(inst, inst->primary, u"DROP FUNCTION " + db_make_vyr_object_name(inst, u"VYR_get_permissions"),
                  false);
  db_execute_on(inst, inst->primary, u"DROP FUNCTION " + db_make_vyr_object_name(inst, u"VYR_get_cad_table_name"),
                false);
  for (const char* name : {"VYR_layer_def_delete", "VYR_geocol_def_delete", "VYR_layer_def_insert",
                           "VYR_geocol_def_insert", "VYR_layer_def_update"})
    if (int rc = db_create_listed_object(inst, list, name)) return rc;
  if (inst->azure)
    if (int rc = db_create_listed_object(inst, list, "VYR_get_permissions", {}, false, "SELECT")) return rc;
  for (const char* name : {"VYR_get_cad_table_name", "VYR_geocol_def_update", "VYR_layer_def_change_table_name",
                           "VYR_geocol_def_change_table_name", "VYR_layer_srid_update",
                           "VYR_layer_def_envelope_update", "VYR_layer_def_mask_update"})
    if (int rc = db_create_listed_object(inst, list, name)) return rc;
  return 0;
}

}  // namespace vyr::sqlserver

namespace vyr::sqlserver {

namespace {

// The holders of the candidate rows, each looked up among the live connections: a live
// one is a conflict, a dead one loses all its rows and the test goes on.
constexpr char16_t kLockHolderLoop[] =
    u"OPEN lock_cursor; FETCH NEXT FROM lock_cursor INTO @holder; WHILE @lock_conflict = 0 AND @@FETCH_STATUS = 0 "
    u"BEGIN SELECT @alive = COUNT(*) FROM {db}.{owner}.VYR_process_information PR {liveness_join} WHERE PR.vyr_id = "
    u"@holder AND {liveness_column} IS NOT NULL; IF @alive > 0 SET @lock_conflict = 1 ELSE EXECUTE "
    u"{db}.{owner}.VYR_pinfo_def_delete @holder; FETCH NEXT FROM lock_cursor INTO @holder; END; CLOSE lock_cursor; "
    u"DEALLOCATE lock_cursor";

}  // namespace

std::u16string_view db_lock_holder_loop() { return kLockHolderLoop; }

int db_create_lock_procedures(DB_INSTANCE* inst, MssObjectList* list, const char* kind) {
  int32_t level = 0;
  if (int rc = db_get_server_version_level(inst, &level)) return rc;
  const std::string k = kind;
  if (k != "layer" && k != "state" && k != "table" && k != "object") return QO_INVALID_PARAM_VALUE;
  const bool azure = inst->azure != 0;
  std::u16string join, column;
  liveness_lookup(azure, level, &join, &column);
  const std::map<std::string, std::u16string> values = {
      {"holder_loop", kLockHolderLoop},
      {"liveness_join", join},
      {"liveness_column", column},
      {"cursor_option", level <= 1 ? u"" : u"FAST_FORWARD "},
      {"envelope_type", level <= 1 ? u"INTEGER" : u"BIGINT"},
      {"execute_as", azure ? u"WITH EXECUTE AS SELF " : u""}};
  std::vector<std::string> names = {"VYR_" + k + "_check_lock_conflicts", "VYR_" + k + "_lock_def_insert",
                                    "VYR_" + k + "_lock_def_delete", "VYR_" + k + "_lock_def_delete_user"};
  if (k == "layer") names.push_back("VYR_layer_lock_def_update");
  std::vector<std::u16string> wide;
  for (const std::string& n : names) wide.push_back(vyr::core::widen(n));
  for (const std::u16string& n : wide) db_drop_procedures(inst, {n.c_str()});
  for (const std::string& n : names)
    if (int rc = db_create_listed_object(inst, list, n.c_str(), values)) return rc;
  return 0;
}

}  // namespace vyr::sqlserver
