// The creators of the z/OS installation that make the catalogue, stamp, id-range, XML,
// log-file pool, archive and layer-statistics procedures, by their step in the
// installation's order: each one's procedures (texts of sql/instance) and the old names
// it only drops. The installation runs each with DB2's one group body.
#pragma once

#include <vector>

#include "instance/db2_routines.h"

namespace vyr::db2 {

// Holds a constant table, built on first use, that feeds one half of the installation's order of
// procedure groups. catalog_steps copies the step and group of each row, and
// db_stored_procedure_groups merges them with the shared-state rows and sorts by step. The two
// lists interleave: steps 3, 6 to 12 and 18 to 24 stand here, and 1, 2, 4, 5 and 13 to 17 there. A
// row's step, not its position, therefore decides when it runs.
struct Db2ZosCreator {
  // Sort key across both lists: step 3 lands between the release procedure at 2 and the state
  // procedures at 4. The sort is stable, so a number used twice would put the shared-state row
  // first.
  int step;
  const char* name;
  // Two lists: the procedures to make, then the names only dropped. Step 20, for instance, makes
  // three procedures and drops vyr_get_objectids.
  Db2RoutineGroup group;
};

inline const std::vector<Db2ZosCreator>& db_zos_family_creators() {
  // Initialised once, on the first call, even if several threads arrive together; as the function
  // is inline, every source file that includes it shares this one vector.
  static const std::vector<Db2ZosCreator> creators = {
      {3, "S_create_registry_procedures",
       {{{"vyr_delete_registr", false},
         {"vyr_insert_registr", false},
         {"vyr_update_registr", false},
         {"vyr_rename_registr", false},
         {"vyr_clear_modified", false},
         {"vyr_delete_colreg", false},
         {"vyr_insert_colreg", false},
         {"vyr_update_colreg", false},
         {"vyr_update_colreg_name", false}},
        {}}},
      {6, "S_create_spatial_ref_procedures",
       {{{"vyr_lock_sref", false},
         {"vyr_delete_sref_ax", false},
         {"vyr_insert_sref_ax", false},
         {"vyr_update_sref_ax", false}},
        {}}},
      {7, "S_create_layer_procedures",
       {{{"vyr_insert_layer", false},
         {"vyr_delete_layer", false},
         {"vyr_update_layer", false},
         {"vyr_update_ly_ext", false},
         {"vyr_rename_layer", false},
         {"vyr_update_ly_srid", false}},
        {u"vyr_update_srtext"}}},
      {8, "S_create_raster_column_procedures",
       {{{"vyr_insert_raster", false},
         {"vyr_delete_raster", false},
         {"vyr_update_raster", false},
         {"vyr_rename_raster", false},
         {"vyr_upd_ras_srid", false}},
        {}}},
      {9, "S_create_metadata_procedures",
       {{{"vyr_insert_metadata", false}, {"vyr_update_metadata", false}, {"vyr_delete_metadata", false}}, {}}},
      {10, "S_create_locator_procedures",
       {{{"vyr_insert_locator", false}, {"vyr_update_locator", false}, {"vyr_delete_locator", false}}, {}}},
      {11, "S_create_dbtune_procedures",
       {{{"vyr_trunc_dbtune", false},
         {"vyr_insert_dbtune", false},
         {"vyr_update_dbtune", false},
         {"vyr_delete_dbtune", false}},
        {}}},
      {12, "S_create_server_config_procedures",
       {{{"vyr_trunc_svrcfg", false},
         {"vyr_insert_svrcfg", false},
         {"vyr_update_svrcfg", false},
         {"vyr_delete_svrcfg", false}},
        {}}},
      {18, "S_create_table_modified_procedure", {{{"vyr_upd_lastMod", false}}, {}}},
      {19, "S_create_lineage_modified_procedure", {{{"vyr_ins_lastLnMod", false}}, {}}},
      {20, "S_create_id_procedures",
       {{{"vyr_get_rowids", false}, {"vyr_return_rowids", false}, {"next_row_id", false}}, {u"vyr_get_objectids"}}},
      {21, "S_create_xml_procedures",
       {{{"vyr_xmlidxtag_ins", false},
         {"vyr_xmlidxtag_upd", false},
         {"vyr_xmlidxtag_del", false},
         {"vyr_xmlidx_ins", false},
         {"vyr_xmlidx_del", false},
         {"vyr_xmlidx_upd", false},
         {"vyr_xmlcols_del", false},
         {"vyr_xmlcols_ins", false},
         {"vyr_xmlcols_upd", false}},
        {u"vyr_xmltags_ins", u"vyr_xmltags_del", u"vyr_xmltags_upd"}}},
      {22, "S_create_logfile_pool_procedures", {{{"vyr_log_pool_getid", false}, {"vyr_log_pool_rlsid", false}}, {}}},
      {23, "S_create_archive_procedures", {{{"vyr_archives_del", false}, {"vyr_archives_ins", false}}, {}}},
      {24, "S_create_layer_stats_procedures",
       {{{"vyr_lyr_stats_del", false}, {"vyr_lyr_stats_ins", false}, {"vyr_lyr_stats_upd", false}}, {}}},
  };
  // The reference stays valid until static objects are destroyed at exit. Being const, its groups
  // are copied by catalog_steps, so the later moves empty those copies and leave this table whole.
  return creators;
}

}  // namespace vyr::db2
