// The procedure groups of DB2 for z/OS in the installation's order, a creator a group:
// the inner procedures first, the release procedure second, then the groups that call
// them. Each block below lists its creators with their steps; the installation runs them
// by step. z/OS has no multiversioned view: the version group drops the view's routines
// and makes none, and there are no version functions.
#include "instance/db2_routine_groups.h"
#include "instance/db2_zos_creators.h"

#include <algorithm>
#include <utility>

namespace vyr::db2 {

namespace {

using Step = std::pair<int, Db2RoutineGroup>;

// The inner procedures, the release procedure, states, versions, process information and
// locks. The inner ones run only inside the engine's other procedures, with the owner's
// rights, and are not granted: no client calls them around their callers' checks.
std::vector<Step> shared_state_steps() {
  return {
      // S_create_internal_procedures
      {1,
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
         // The table names S_lock_table locks pass its identifier check first.
         {"S_quote_table_name", false, true},
         {"S_lock_table", false, true},
         {"S_vyr_insert_state", false, true},
         {"vyr_state_user_rw", false, true},
         {"S_vyr_close_state", false, true},
         {"S_delete_locks_by_id", false, true},
         {"S_vyr_add_statelock", false, true},
         {"S_vyr_parse_version_name", false, true},
         {"S_vyr_version_can_be_modified", false, true},
         {"S_vyr_change_v_state", false, true},
         {"S_vyr_ins_lastlnmod", false, true}},
        {}}},
      // S_create_release_procedure
      {2, {{{"vyr_release_proc", false}}, {}}},
      // S_create_state_procedures
      {4,
       {{{"vyr_delete_state", false},
         {"vyr_insert_state", false},
         {"vyr_trim_state", false},
         {"vyr_new_edit_state", false},
         {"vyr_open_state", false},
         {"vyr_close_state", false},
         {"vyr_del_mvmod_base", false}},
        {}}},
      // S_create_version_procedures: the view-editing routines of an earlier install are
      // dropped; their session variables do not exist here.
      {5,
       {{{"vyr_delete_version", false},
         {"vyr_insert_version", false},
         {"vyr_update_version", false},
         {"vyr_rename_version", false},
         {"vyr_change_v_state", false},
         {"create_version", false},
         {"vyr_flag_modified", false},
         {"vyr_range_del_ok", false}},
        {u"SetCurrentVersion", u"edit_version", u"vyr_new_branch_state", u"set_default"}}},
      // S_create_pinfo_procedures
      {13,
       {{{"vyr_insert_pinfo", false},
         {"vyr_update_pinfo", false},
         {"vyr_delete_pinfo", false},
         {"vyr_purge_pinfo", false}},
        {}}},
      // S_create_layer_lock_procedures
      {14,
       {{{"vyr_add_layerLock", false},
         {"vyr_delete_lyrLk", false},
         {"vyr_del_lyrLkbyId", false},
         {"vyr_upd_layerLock", false}},
        {}}},
      // S_create_state_lock_procedures
      {15, {{{"vyr_add_stateLock", false}, {"vyr_del_stateLock", false}, {"vyr_del_stLk_byId", false}}, {}}},
      // S_create_table_lock_procedures
      {16,
       {{{"vyr_add_tableLock", false},
         {"vyr_add_tableLocks", false},
         {"vyr_del_tableLock", false},
         {"vyr_del_tabLkbyId", false}},
        {}}},
      // S_create_object_lock_procedures
      {17, {{{"vyr_add_objLock", false}, {"vyr_del_objLock", false}, {"vyr_del_objLkbyId", false}}, {}}},
  };
}

// The catalogue writers, stamps, ids, XML, log-file pool, archives and layer statistics.
std::vector<Step> catalog_steps() {
  std::vector<Step> steps;
  for (const Db2ZosCreator& c : db_zos_family_creators()) steps.emplace_back(c.step, c.group);
  return steps;
}

}  // namespace

const std::vector<Db2RoutineGroup>& db_stored_procedure_groups() {
  static const std::vector<Db2RoutineGroup> groups = [] {
    std::vector<Step> steps = shared_state_steps();
    for (Step& s : catalog_steps()) steps.push_back(std::move(s));
    std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.first < b.first; });
    std::vector<Db2RoutineGroup> out;
    for (Step& s : steps) out.push_back(std::move(s.second));
    return out;
  }();
  return groups;
}

const Db2RoutineGroup& db_version_function_group() {
  static const Db2RoutineGroup none;
  return none;
}

}  // namespace vyr::db2
