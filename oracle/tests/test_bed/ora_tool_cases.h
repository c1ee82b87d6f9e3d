// Further suite cases the scripted Oracle bed holds statements for: the state-tree
// tools, stream settings and layer upkeep. Kept apart from ora_server_cases.h; the bed
// looks a case up in both tables.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "test_bed/ora_open_script.h"
#include "test_bed/ora_server_cases.h"
#include "test_bed/ora_server_scripts.h"
#include "vyr/oci/scripted.h"

namespace vyr::ora::testing {

// editor1's instance, opened without a server: the tools refuse it before any statement
// of theirs; the lineage row the case plants is the model's one row.
inline void script_tools_refuse_a_user(vyr::oci::ScriptedOci& s) {
  auto planted = std::make_shared<int>(0);
  auto& reads = case_admin_reads();
  reads["INSERT INTO vyr.vyr_state_lineages (lineage_name, lineage_id) VALUES (99003, 99003)"] = [planted] {
    ++*planted;
    return std::string();
  };
  reads["SELECT count(*) FROM vyr.vyr_state_lineages WHERE lineage_id = 99003"] = [planted] {
    return std::to_string(*planted);
  };
  OpenAnswers open;
  open.user = "EDITOR1";
  script_open(s, open);
}

// editor1's stream: the settings answer without a statement.
inline void script_stream_settings(vyr::oci::ScriptedOci& s) {
  script_thread_start(s, "EDITOR1", "1");
  script_tree_stamp_read(s);
  script_connection_end(s, "1", "EDITOR1");
}

inline const std::map<std::string, CaseScript>& tool_case_scripts() {
  static const std::map<std::string, CaseScript> table = {
      {"StateTreeOnOracle.ToolsRefuseAUserOtherThanTheAdministrator", script_tools_refuse_a_user},
      {"LayerUpkeepOnOracle.StreamSettingsOfFixedAnswers", script_stream_settings},
  };
  return table;
}

}  // namespace vyr::ora::testing
