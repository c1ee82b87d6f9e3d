// Suite cases on the extent statistics of a layer query and the upkeep around them that
// the scripted Oracle bed answers over the road's model and the layer rows' model.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "test_bed/ora_upkeep_model.h"
#include "test_bed/ora_layer_cases.h"
#include "test_bed/ora_state_edit_cases.h"
#include "vyr/oci/scripted.h"

namespace vyr::ora::testing {

// editor1's PARCELS of three points on one connection: grants, envelope, statistics,
// counts per extent and the global-id fill.
inline void script_grants_envelope_stats(vyr::oci::ScriptedOci& s) {
  auto road = road_model(s, {{"1", "EDITOR1"}});
  auto layers = parcels_layer_rows(road);
  auto upkeep = std::make_shared<LayerUpkeepForms>();
  upkeep->road = road.get();
  road->case_forms = [layers, upkeep, grants = view_and_grant_forms(road.get())](
                         const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    return layers->route(sql, cols, c) || upkeep->route(sql, cols, c) || grants(sql, cols, c);
  };
  // The global-id column, added by plain DDL; its values as editor1 reads them back.
  road->ddl.push_back("ALTER TABLE EDITOR1.PARCELS ADD (gid  CHAR(38)) ");
  road->on_ddl = [made = road->on_ddl, road = road.get()](const std::string& sql) {
    made(sql);
    if (sql == "ALTER TABLE EDITOR1.PARCELS ADD (gid  CHAR(38)) ")
      road->columns["EDITOR1.PARCELS"].push_back({"GID", "CHAR(38)"});
  };
  road->user_texts[{"editor1", "SELECT count(gid) || '/' || count(DISTINCT gid) FROM editor1.parcels"}] =
      [road = road.get()] {
        std::set<std::string> distinct;
        size_t n = 0;
        for (const auto& row : road->made->rows["EDITOR1.PARCELS"]) {
          const auto gid = row.find("GID");
          if (gid == row.end() || gid->second == "<null>") continue;
          ++n;
          distinct.insert(gid->second);
        }
        return std::to_string(n) + "/" + std::to_string(distinct.size());
      };
  script_thread_start(s, "EDITOR1", "1");
  OpenAnswers open;
  script_open(s, open);
  road->install(s);
}

// By "Suite.Case".
inline const std::map<std::string, CaseScript>& extent_case_scripts() {
  static const std::map<std::string, CaseScript> table = {
      {"LayerUpkeepOnOracle.GrantsEnvelopeStatisticsAndGlobalIds", script_grants_envelope_stats},
  };
  return table;
}

}  // namespace vyr::ora::testing
