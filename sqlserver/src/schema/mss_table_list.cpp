// What the client's table lists leave out.
#include "schema/mss_table_list.h"

#include <string>

#include "catalog/mss_dbms.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

bool begins_with(std::u16string_view s, std::u16string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool begins_with_nocase(std::u16string_view s, std::u16string_view prefix) {
  return s.size() >= prefix.size() && vyr::core::wequal_nocase(s.substr(0, prefix.size()), prefix);
}

// dbo's objects of SQL Server itself and of its replication.
bool dbo_system_object(std::u16string_view table) {
  static const char16_t* const kPrefixes[] = {u"sys",       u"spt_",     u"MSagent",   u"MSarticles", u"MSdist",
                                              u"MSmerge",   u"MSdynamic", u"MSlogreader", u"MSpub",    u"MSqreader",
                                              u"MSrepl",    u"MSsubscri", u"MSsync",    u"MSsnapshot"};
  for (const char16_t* p : kPrefixes)
    if (begins_with(table, p)) return true;
  return table == u"dtproperties" || table == u"MSsub_identity_range" || begins_with_nocase(table, u"syncobj_");
}

const char16_t* const kEngineTables[] = {
    u"dbtune",          u"VYR_archives",          u"VYR_column_registry",   u"VYR_compress_log",
    u"VYR_dbtune",      u"VYR_generate_guid",     u"VYR_layer_locks",       u"VYR_layer_stats",
    u"VYR_layers",      u"VYR_locators",          u"VYR_logfile_data",      u"VYR_logfile_pool",
    u"VYR_logfiles",    u"VYR_metadata",          u"VYR_mvtables_modified", u"VYR_object_ids",
    u"VYR_object_locks", u"VYR_process_information", u"VYR_raster_columns", u"VYR_server_config",
    u"VYR_state_locks", u"VYR_version",           u"VYR_spatial_references", u"VYR_geometry_columns",
    u"VYR_table_locks", u"VYR_table_registry",    u"VYR_tables_modified",   u"VYR_versions",
    u"VYR_state_lineages", u"VYR_lineages_modified", u"VYR_states",         u"VYR_xml_columns",
    u"VYR_xml_index_tags", u"VYR_xml_indexes",    u"VYR_xml_tags",          u"ST_COORDINATE_SYSTEMS",
    u"ST_SPATIAL_REFERENCE_SYSTEMS", u"ST_GEOMETRY_COLUMNS"};

}  // namespace

int db_is_system_object(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view table, int* include) {
  *include = 0;
  if (owner == u"dbo") return dbo_system_object(table) ? 1 : 0;
  if (owner == u"INFORMATION_SCHEMA" || vyr::core::wequal_nocase(owner, u"sys")) return 1;
  if (!owner.empty() && !vyr::core::wequal_nocase(owner, vyr::core::wstr(inst->admin_schema))) return 0;
  const Text name(table);
  for (const char16_t* t : kEngineTables) {
    if (db_compare_names(inst, name.c_str(), t) != 0) continue;
    if (db_compare_names(inst, name.c_str(), u"VYR_compress_log") == 0 &&
        DB_instance_user_is_vyr_admin(inst, inst->current_user) == 1)
      *include = 1;
    return 1;
  }
  return 0;
}

}  // namespace vyr::sqlserver
