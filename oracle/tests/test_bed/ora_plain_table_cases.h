// Suite cases on a plain table of the DBMS's own geometry type, made by a case's plain
// SQL and never registered, that the scripted Oracle bed answers over the road's model.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "test_bed/ora_layer_cases.h"
#include "test_bed/ora_plain_table_model.h"
#include "test_bed/ora_state_edit_cases.h"
#include "test_bed/ora_upkeep_model.h"
#include "vyr/oci/scripted.h"

namespace vyr::ora::testing {

// editor1's ROADS of two lines made by plain SQL: its metadata, keys, shapes, extent,
// listing, owner, statistics and emptying.
inline void script_plain_geometry_table(vyr::oci::ScriptedOci& s) {
  auto road = road_model(s, {{"1", "EDITOR1"}});
  case_plain_sql_road() = road;
  auto upkeep = std::make_shared<LayerUpkeepForms>();
  upkeep->road = road.get();
  auto catalog = std::make_shared<PlainTableCatalogForms>();
  catalog->road = road.get();
  // No layers: the table is none's.
  auto layers = std::make_shared<LayerRowsModel>();
  layers->road = road.get();
  case_layer_rows() = layers;
  road->case_forms = [upkeep, catalog, layers, tree = state_tree_forms(road.get())](
                         const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    return catalog->route(sql, cols, c) || layers->route(sql, cols, c) || upkeep->route(sql, cols, c) ||
           tree(sql, cols, c);
  };
  // The DBMS's geometry type is installed.
  s.describe_object("MDSYS.SDO_GEOMETRY", OCI_PTYPE_TYPE, 9001);
  script_thread_start(s, "EDITOR1", "1");
  road->install(s);
}

// By "Suite.Case".
inline const std::map<std::string, CaseScript>& plain_table_case_scripts() {
  static const std::map<std::string, CaseScript> table = {
      {"TablesOnOracle.DbmsMetadataOfATableWithAPostgisColumn", script_plain_geometry_table},
      {"SdoShapesRoadOnOracle.AnUnregisteredTablesShapesGoInAsTheTypesValues", script_plain_geometry_table},
  };
  return table;
}

}  // namespace vyr::ora::testing
