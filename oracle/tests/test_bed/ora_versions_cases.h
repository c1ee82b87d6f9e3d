// Versions of two users over one versioned table of editor1's, as the scripted Oracle
// database answers them: the road's model keeps the table, its adds and deletes tables
// and the state tree; the users' plain SQL on them (reads, inserts, updates and deletes)
// runs on the model's rows, the reads on its embedded SQL engine.
#pragma once

#include <map>
#include <string>

#include "test_bed/ora_mv_road_model.h"
#include "test_bed/ora_state_edit_cases.h"
#include "vyr/oci/scripted.h"

namespace vyr::ora::testing {

// editor1's PARCELS registered and versioned under id 1 by editor1 (server 1); editor2
// (server 2) and the admin (server 3) edit and read it through their versions.
inline void script_parcels_of_two_users(vyr::oci::ScriptedOci& s) {
  auto road = road_model(s, {{"1", "EDITOR1"}, {"2", "EDITOR2"}, {"3", "VYR"}});
  case_plain_sql_road() = road;
  companions_follow_ddl(road.get());
  road->ddl = versioned_by_owner_ddl("EDITOR1", "PARCELS", "NAME VARCHAR2(20) NULL");
  road->case_forms = state_tree_forms(road.get());
  script_thread_start(s, "EDITOR1", "1");
  script_thread_start(s, "EDITOR2", "2");
  script_thread_start(s, "VYR", "3");
  road->install(s);
}

inline const std::map<std::string, CaseScript>& versions_case_scripts() {
  static const std::map<std::string, CaseScript> table = {
      {"VersionReachOnOracle.APrivateVersionsStatesAreReadByItsOwnerAndTheAdmin", script_parcels_of_two_users},
      {"VersionReachOnOracle.AVersionGoesOnlyOnAStateItsMakerReaches", script_parcels_of_two_users},
  };
  return table;
}

}  // namespace vyr::ora::testing
