// The transcript of the stored procedures' installation on a current server (not Azure
// SQL Database): every family dropped and created in the driver's order, each object
// granted. Shared by the installer's tests and the set-up driver's.
#pragma once

#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "../versioning/version_util_names.h"
#include "catalog/mss_procedures.h"
#include "versioning/mss_version_procedures.h"
#include "vyr/core/wstring.h"

namespace msstest {

using namespace vyr::sqlserver;

// The two lists take different forms: script_run sends each drop as it stands, but uses each
// create as a bare name to look up the object's text and to build its grant. They can differ in
// order and in content, since some families drop objects that they don't create again.
struct Family {
  std::vector<std::string> drops;  // whole statements
  std::vector<std::string> creates;
};

// Puts DROP PROCEDURE before each bare name and keeps the order given. A function needs its own
// whole statement beside these, as the layer family in families() has.
inline std::vector<std::string> procedure_drops(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& n : names) out.push_back("DROP PROCEDURE vyr." + n);
  return out;
}

// For a family of procedures alone, dropped and created in one order: {"VYR_procedure_release"}
// gives the drop "DROP PROCEDURE vyr.VYR_procedure_release" and the create name
// "VYR_procedure_release". Where the orders or the members differ, families() spells out both
// lists.
inline Family same(const std::vector<std::string>& names) { return {procedure_drops(names), names}; }

// The kind goes into the middle of each name in lower case, so "state" gives
// VYR_state_check_lock_conflicts first and four names in all.
inline std::vector<std::string> lock_names(const std::string& kind) {
  std::vector<std::string> names = {"VYR_" + kind + "_check_lock_conflicts", "VYR_" + kind + "_lock_def_insert",
                                    "VYR_" + kind + "_lock_def_delete", "VYR_" + kind + "_lock_def_delete_user"};
  // Layer locks alone have an update procedure, a fifth name that is dropped and created after the
  // other four.
  if (kind == "layer") names.push_back("VYR_layer_lock_def_update");
  return names;
}

// The families of a current server (not Azure SQL Database), in the driver's order.
inline std::vector<Family> families() {
  // A family's position here is the index that script_run's failing_family counts from 0: the
  // release is 0, the layers 1, the registry 2. A family put in between shifts the later ones and
  // so changes which create fails for a caller that passes a number.
  std::vector<Family> f;
  f.push_back(same({"VYR_procedure_release"}));
  // The lists differ: VYR_srid_def_insert is dropped but not created, and VYR_get_cad_table_name
  // is created sixth, between the two update procedures.
  Family layer{procedure_drops({"VYR_layer_def_delete", "VYR_geocol_def_delete", "VYR_layer_def_insert",
                                "VYR_geocol_def_insert", "VYR_layer_def_update", "VYR_geocol_def_update",
                                "VYR_layer_def_change_table_name", "VYR_geocol_def_change_table_name",
                                "VYR_srid_def_insert", "VYR_layer_srid_update", "VYR_layer_def_envelope_update",
                                "VYR_layer_def_mask_update"}),
               {"VYR_layer_def_delete", "VYR_geocol_def_delete", "VYR_layer_def_insert", "VYR_geocol_def_insert",
                "VYR_layer_def_update", "VYR_get_cad_table_name", "VYR_geocol_def_update",
                "VYR_layer_def_change_table_name", "VYR_geocol_def_change_table_name", "VYR_layer_srid_update",
                "VYR_layer_def_envelope_update", "VYR_layer_def_mask_update"}};
  // This one is a function, so procedure_drops can't write its statement. Its drop comes after
  // those of the twelve procedures, although its create stands in the middle of the list.
  layer.drops.push_back("DROP FUNCTION vyr.VYR_get_cad_table_name");
  f.push_back(layer);
  f.push_back(same({"VYR_registry_def_delete", "VYR_registry_def_insert", "VYR_registry_def_update",
                    "VYR_registry_def_change_table_name", "VYR_registry_clear_modified",
                    "VYR_column_registry_def_delete", "VYR_column_registry_def_insert",
                    "VYR_column_registry_def_update", "VYR_col_registry_def_update"}));
  f.push_back(same({"VYR_state_def_delete", "VYR_state_def_insert", "VYR_state_def_update",
                    "VYR_state_def_trim_states", "VYR_state_trim_pre_delete", "VYR_state_new_edit"}));
  f.push_back(same({"VYR_versions_def_delete", "VYR_versions_def_insert", "VYR_versions_def_update",
                    "VYR_versions_def_rename", "VYR_versions_def_rename_parent", "VYR_versions_def_change_state"}));
  f.push_back(same({"VYR_sref_def_insert", "VYR_sref_def_update", "VYR_sref_def_delete"}));
  f.push_back(same({"VYR_mvmodified_table_insert", "VYR_mvmodified_table_del_base_save"}));
  // Both lists hold the same seven names, but the last two change places: the drops end with the
  // srid update, the creates with the spatial reference update.
  f.push_back({procedure_drops({"VYR_rascol_def_insert", "VYR_rascol_def_update", "VYR_rascol_def_update_migrate",
                                "VYR_rascol_def_delete", "VYR_rascol_def_rename",
                                "VYR_rascol_spatial_reference_update", "VYR_rascol_srid_update"}),
               {"VYR_rascol_def_insert", "VYR_rascol_def_update", "VYR_rascol_def_update_migrate",
                "VYR_rascol_def_delete", "VYR_rascol_def_rename", "VYR_rascol_srid_update",
                "VYR_rascol_spatial_reference_update"}});
  f.push_back(same({"VYR_metadata_def_insert", "VYR_metadata_def_update", "VYR_metadata_def_delete"}));
  f.push_back(same({"VYR_locator_def_insert", "VYR_locator_def_update", "VYR_locator_def_delete"}));
  f.push_back(same({"VYR_dbtune_def_insert", "VYR_dbtune_def_update", "VYR_dbtune_def_delete",
                    "VYR_dbtune_def_truncate"}));
  // VYR_pinfo_cleanup is dropped only; the other five are dropped and created in the same order.
  f.push_back({procedure_drops({"VYR_pinfo_def_insert", "VYR_pinfo_def_insert_ex", "VYR_pinfo_def_update",
                                "VYR_pinfo_def_delete", "VYR_pinfo_cleanup", "VYR_purge_processes"}),
               {"VYR_pinfo_def_insert", "VYR_pinfo_def_insert_ex", "VYR_pinfo_def_update", "VYR_pinfo_def_delete",
                "VYR_purge_processes"}});
  f.push_back(same(lock_names("layer")));
  f.push_back({procedure_drops({"VYR_server_config_insert", "VYR_server_config_truncate"}),
               {"VYR_server_config_insert"}});
  f.push_back(same(lock_names("state")));
  f.push_back(same(lock_names("table")));
  f.push_back(same(lock_names("object")));
  f.push_back(same({"VYR_last_modified_def_update"}));
  // The drops are copied without procedure_drops because a Family's drops must already be whole
  // statements; the creates are bare names as elsewhere. Both orders come from the arrays of
  // version_util_names.h.
  Family util;
  util.drops.assign(std::begin(kVersionUtilDrops), std::end(kVersionUtilDrops));
  util.creates.assign(std::begin(kVersionUtilCreates), std::end(kVersionUtilCreates));
  f.push_back(util);
  f.push_back(same({"VYR_last_lineage_mod_def_insert"}));
  // Twelve drops but nine creates: the three VYR_xml_tags_def procedures are only dropped. The
  // order changes too, as the index procedures are dropped delete, insert, update and created
  // insert, update, delete.
  f.push_back({procedure_drops({"VYR_xml_tags_def_insert", "VYR_xml_tags_def_delete", "VYR_xml_tags_def_update",
                                "VYR_xml_index_tags_def_insert", "VYR_xml_index_tags_def_delete",
                                "VYR_xml_index_tags_def_update", "VYR_xml_indexes_def_delete",
                                "VYR_xml_indexes_def_insert", "VYR_xml_indexes_def_update",
                                "VYR_xml_columns_def_delete", "VYR_xml_columns_def_insert",
                                "VYR_xml_columns_def_update"}),
               {"VYR_xml_index_tags_def_insert", "VYR_xml_index_tags_def_delete", "VYR_xml_index_tags_def_update",
                "VYR_xml_indexes_def_insert", "VYR_xml_indexes_def_update", "VYR_xml_indexes_def_delete",
                "VYR_xml_columns_def_delete", "VYR_xml_columns_def_insert", "VYR_xml_columns_def_update"}});
  f.push_back(same({"VYR_logfile_pool_get_id", "VYR_logfile_pool_release_id"}));
  // VYR_keyset_create is dropped only.
  f.push_back({procedure_drops({"VYR_keyset_create", "VYR_keyset_delete", "VYR_keyset_remove"}),
               {"VYR_keyset_delete", "VYR_keyset_remove"}});
  f.push_back(same({"VYR_archives_def_delete", "VYR_archives_def_insert"}));
  f.push_back({procedure_drops({"VYR_layer_stats_def_insert", "VYR_layer_stats_def_delete",
                                "VYR_layer_stats_def_update"}),
               {"VYR_layer_stats_def_insert", "VYR_layer_stats_def_update", "VYR_layer_stats_def_delete"}});
  return f;
}

// The placeholders of every family on SQL Server 2012 (level 6), one map for all.
inline std::map<std::string, std::u16string> values(bool single_database) {
  // The version procedures' own values go in first and win: map::insert leaves a key that is
  // already there as it is, so the list below only adds keys that this map lacks.
  std::map<std::string, std::u16string> v = db_version_procedure_values(single_database);
  // The text for live_connections holds {db} and {owner} itself, so a substituted value has to be
  // expanded in its turn. script_run's check for a leftover brace would show it if it were not.
  v.insert({{"release", u"6000103"},
          {"column_rows", u""},
          {"holder_loop", std::u16string(db_lock_holder_loop())},
          {"liveness_join", u"LEFT JOIN tempdb.sys.objects SO ON OBJECT_ID(PR.table_name) = SO.object_id"},
          {"liveness_column", u"SO.object_id"},
          {"cursor_option", u"FAST_FORWARD "},
          {"envelope_type", u"BIGINT"},
          {"purge_hint", u"(TABLOCK,XLOCK,HOLDLOCK)"},
          {"execute_as", u""},
          {"live_connections",
           u"SELECT i.vyr_id FROM {db}.{owner}.VYR_process_information i INNER JOIN tempdb.sys.objects o ON "
           u"o.object_id = OBJECT_ID(i.table_name) WHERE o.object_id IS NOT NULL"},
         });
  return v;
}

// Compares whole names, with case. A name that is not in the list counts as a procedure, so a new
// function has to be added here.
inline bool is_function(const std::string& n) {
  for (const char* f : {"VYR_get_view_state", "VYR_get_version_access", "VYR_is_user_vyr_dba", "check_mv_release",
                        "retrieve_guid", "VYR_get_permissions", "VYR_get_cad_table_name"})
    if (n == f) return true;
  return false;
}

// Scripts the families up to (not including) `failing_family`, whose first create then
// fails; all of them when it is -1. Returns the names created, in order.
inline std::vector<std::string> script_run(vyr::odbc::ScriptedOdbc& odbc, DB_INSTANCE* inst, int failing_family) {
  // The flag is read from the instance, so the caller must set single_database, as well as the
  // admin database and schema, before the call. The drops and grants below are written for the
  // owner vyr.
  const std::map<std::string, std::u16string> v = values(inst->single_database != 0);
  std::vector<std::string> created;
  const std::vector<Family> all = families();
  for (size_t i = 0; i < all.size(); ++i) {
    // All drops of a family come before its first create, and the next family's drops follow its
    // last grant. The failing family's drops are expected too, since the failure comes only at its
    // create.
    for (const std::string& d : all[i].drops) odbc.expect(d.c_str());
    for (const std::string& n : all[i].creates) {
      const std::string text = vyr::core::narrow(db_sql_object_text(inst, n.c_str(), v));
      // A brace left in the text means a placeholder that found no value. EXPECT is used because
      // ASSERT can't return from a function that yields a value; the script goes on and the test
      // still fails.
      EXPECT_EQ(text.find('{'), std::string::npos) << text;
      odbc.expect(text.c_str());
      // With -1 no index matches and the whole installation is scripted. With 2, the run ends at
      // VYR_registry_def_delete and the result holds 13 names: one release procedure and twelve
      // layer objects.
      if (int(i) == failing_family) {
        odbc.fail("42000", 262, "CREATE PROCEDURE permission denied in database 'gisdb'.");
        return created;
      }
      // One object is granted SELECT, the others EXECUTE, for example "GRANT SELECT ON
      // vyr.VYR_generate_guid TO PUBLIC".
      const char* privilege = n == "VYR_generate_guid" ? "SELECT" : "EXECUTE";
      odbc.expect(("GRANT " + std::string(privilege) + " ON vyr." + n + " TO PUBLIC").c_str());
      // Added only once the create and grant are scripted, so the create that fails is not among
      // the names returned.
      created.push_back(n);
    }
  }
  return created;
}

}  // namespace msstest
