// The procedure groups in the installation's order (the creators' steps): the internal
// procedures first, then the release procedure, then the groups that call them.
#include "instance/db2_routine_groups.h"

namespace vyr::db2 {

// DB_instance_stored_procedures_create walks this list front to back, hands each group to
// db_create_routine_group and stops at the first failure, so a group's place decides what already
// exists when its CREATE statements run. A procedure that calls another belongs after it, in the
// same group or a later one. Unless the install form commits each routine, a whole group is
// dropped before its first CREATE. Taking a name out of a group only stops it being made: an
// installed copy stays in the database until the name is put among the retired ones.
const std::vector<Db2RoutineGroup>& db_stored_procedure_groups() {
  // Each entry gives the resource name, the function flag and the internal flag, which is false
  // when left out. The name both finds the CREATE text and builds the DROP and GRANT statements,
  // so it must equal the name the text creates; one without a text ends the run with
  // QO_INVALID_PARAM_VALUE. For example, S_quote_table_name (false, true) gets DROP PROCEDURE and
  // CREATE but no GRANT, while set_current_version (true) gets DROP FUNCTION and GRANT EXECUTE ON
  // FUNCTION. The second list is dropped as procedures only: group 7 drops vyr_update_srtext and
  // makes nothing in its place.
  static const std::vector<Db2RoutineGroup> groups = {
      // 1: S_create_internal_procedures. They run only inside the engine's other routines
      // and stay the owner's; S_lock_table is called by the multiversioned views'
      // triggers too, which run with their owner's rights, and keeps PUBLIC's EXECUTE.
      {{{"S_pinfo_user_can_modify", false, true},
        {"S_delete_pinfo", false, true},
        {"S_check_application_exists", false, true},
        {"S_check_layer_lock_conflicts", false, true},
        {"S_check_state_lock_conflicts", false, true},
        {"S_check_table_lock_conflicts", false, true},
        {"S_check_object_lock_conflicts", false, true},
        {"S_delete_layer_lock", false, true},
        {"S_delete_state_lock", false, true},
        {"S_delete_table_lock", false, true},
        {"S_delete_object_lock", false, true},
        {"S_quote_table_name", false, true},
        {"S_lock_table", false},
        {"S_vyr_insert_state", false, true},
        {"vyr_state_user_rw", false, true},
        {"S_vyr_close_state", false, true},
        {"S_delete_locks_by_id", false, true},
        {"S_vyr_add_statelock", false, true},
        {"S_vyr_parse_version_name", false, true},
        {"S_vyr_version_can_be_modified", false, true},
        {"S_vyr_change_v_state", false, true},
        {"S_vyr_ins_lastlnmod", false, true}},
       {}},
      // 2: S_create_release_procedure
      {{{"vyr_release_proc", false}}, {}},
      // 3: S_create_registry_procedures
      {{{"vyr_delete_registr", false},
        {"vyr_insert_registr", false},
        {"vyr_update_registr", false},
        {"vyr_rename_registr", false},
        {"vyr_clear_modified", false},
        {"vyr_delete_colreg", false},
        {"vyr_insert_colreg", false},
        {"vyr_update_colreg", false},
        {"vyr_update_colreg_name", false}},
       {}},
      // 4: S_create_state_procedures
      {{{"vyr_delete_state", false},
        {"vyr_insert_state", false},
        {"vyr_trim_state", false},
        {"vyr_new_edit_state", false},
        {"vyr_open_state", false},
        {"vyr_close_state", false},
        {"vyr_del_mvmod_base", false}},
       {}},
      // 5: S_create_version_procedures
      {{{"vyr_delete_version", false},
        {"vyr_insert_version", false},
        {"vyr_update_version", false},
        {"vyr_rename_version", false},
        {"vyr_change_v_state", false},
        {"SetCurrentVersion", false},
        {"create_version", false},
        {"edit_version", false},
        {"vyr_flag_modified", false},
        {"vyr_new_branch_state", false},
        {"set_default", false},
        {"vyr_range_del_ok", false}},
       {}},
      // 6: S_create_sref_procedures
      {{{"vyr_lock_sref", false},
        {"vyr_delete_sref_ax", false},
        {"vyr_insert_sref_ax", false},
        {"vyr_update_sref_ax", false}},
       {}},
      // 7: S_create_layer_procedures
      {{{"vyr_insert_layer", false},
        {"vyr_delete_layer", false},
        {"vyr_update_layer", false},
        {"vyr_update_ly_ext", false},
        {"vyr_rename_layer", false},
        {"vyr_update_ly_srid", false}},
       {u"vyr_update_srtext"}},
      // 8: S_create_raster_procedures
      {{{"vyr_insert_raster", false},
        {"vyr_delete_raster", false},
        {"vyr_update_raster", false},
        {"vyr_rename_raster", false},
        {"vyr_upd_ras_srid", false}},
       {}},
      // 9: S_create_metadata_procedures
      {{{"vyr_insert_metadata", false},
        {"vyr_update_metadata", false},
        {"vyr_delete_metadata", false}},
       {}},
      // 10: S_create_locator_procedures
      {{{"vyr_insert_locator", false},
        {"vyr_update_locator", false},
        {"vyr_delete_locator", false}},
       {}},
      // 11: S_create_dbtune_procedures
      {{{"vyr_trunc_dbtune", false},
        {"vyr_insert_dbtune", false},
        {"vyr_update_dbtune", false},
        {"vyr_delete_dbtune", false}},
       {}},
      // 12: S_create_svrcfg_procedures
      {{{"vyr_trunc_svrcfg", false},
        {"vyr_insert_svrcfg", false},
        {"vyr_update_svrcfg", false},
        {"vyr_delete_svrcfg", false}},
       {}},
      // 13: S_create_pinfo_procedures
      {{{"vyr_insert_pinfo", false},
        {"vyr_update_pinfo", false},
        {"vyr_delete_pinfo", false},
        {"vyr_purge_pinfo", false}},
       {}},
      // 14: S_create_layer_lock_procedures
      {{{"vyr_add_layerLock", false},
        {"vyr_delete_lyrLk", false},
        {"vyr_del_lyrLkbyId", false},
        {"vyr_upd_layerLock", false}},
       {}},
      // 15: S_create_state_lock_procedures
      {{{"vyr_add_stateLock", false},
        {"vyr_del_stateLock", false},
        {"vyr_del_stLk_byId", false}},
       {}},
      // 16: S_create_table_lock_procedures
      {{{"vyr_add_tableLock", false},
        {"vyr_add_tableLocks", false},
        {"vyr_del_tableLock", false},
        {"vyr_del_tabLkbyId", false}},
       {}},
      // 17: S_create_object_lock_procedures
      {{{"vyr_add_objLock", false},
        {"vyr_del_objLock", false},
        {"vyr_del_objLkbyId", false}},
       {}},
      // 18: S_create_table_modified_procedure
      {{{"vyr_upd_lastMod", false}}, {}},
      // 19: S_create_lineage_modified_procedure
      {{{"vyr_ins_lastLnMod", false}}, {}},
      // 20: S_create_rowid_procedures
      {{{"vyr_get_rowids", false},
        {"vyr_return_rowids", false},
        {"next_row_id", false}},
       {u"vyr_get_objectids"}},
      // 21: S_create_xml_procedures
      {{{"vyr_xmlidxtag_ins", false},
        {"vyr_xmlidxtag_upd", false},
        {"vyr_xmlidxtag_del", false},
        {"vyr_xmlidx_ins", false},
        {"vyr_xmlidx_del", false},
        {"vyr_xmlidx_upd", false},
        {"vyr_xmlcols_del", false},
        {"vyr_xmlcols_ins", false},
        {"vyr_xmlcols_upd", false}},
       {u"vyr_xmltags_ins", u"vyr_xmltags_del", u"vyr_xmltags_upd"}},
      // 22: S_create_logfile_pool_procedures
      {{{"vyr_log_pool_getid", false}, {"vyr_log_pool_rlsid", false}}, {}},
      // 23: S_create_archive_procedures
      {{{"vyr_archives_del", false}, {"vyr_archives_ins", false}}, {}},
      // 24: S_create_layer_stats_procedures
      {{{"vyr_lyr_stats_del", false},
        {"vyr_lyr_stats_ins", false},
        {"vyr_lyr_stats_upd", false}},
       {}},
      // 25: S_create_set_current_version_function, last: it calls SetCurrentVersion
      {{{"set_current_version", true}}, {}},
  };
  // The list is built on the first call and shared by later ones. Running out of memory while
  // building it is caught by the installer's try block and becomes QO_OUT_OF_MEMORY.
  return groups;
}

// Kept out of the list above because these are installed by another entry point,
// DB_instance_functions_create, which does nothing where the install form has no functions. It
// creates the global variables first, since these functions read them, and makes the GUID function
// after this group. It passes no list for the created names, so the outcome rests on the return
// code given to db_ddl_unit_end.
const Db2RoutineGroup& db_version_function_group() {
  // The true flag matters for the drop as well as the grant: with false, DROP PROCEDURE would miss
  // the installed function, its failure would be ignored, and the CREATE would then meet the old
  // one unless its text replaces it. The internal flag stays false, so PUBLIC is granted EXECUTE
  // on each. The empty second list means no retired names are dropped here.
  static const Db2RoutineGroup group = {
      {{"vyr_v_is_writable", true}, {"vyr_v_not_default", true}, {"vyr_current_state", true}, {"check_mv_release", true}},
      {}};
  return group;
}

}  // namespace vyr::db2
