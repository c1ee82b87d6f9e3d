// The lock road of two or more connections as the scripted Oracle database answers it:
// registrations, grants and versions on the road's model, the lock rows of lock_util's
// blocks on the state tree's shared-state model, read back through the bed as the admin
// schema's lock tables.
#pragma once

#include <sys/utsname.h>
#include <unistd.h>

#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "test_bed/ora_layer_cases.h"
#include "test_bed/ora_mv_road_model.h"
#include "test_bed/ora_server_cases.h"
#include "test_bed/ora_state_edit_cases.h"
#include "vyr/oci/scripted.h"
#include "vyr/reginfo.h"
#include "vyr/testing/server_test_bed.h"

namespace vyr::ora::testing {

// The process rows of the case's connections, from the case's start until each one's
// end: the users' list reads them whole after the start-up pipe is emptied, a lock's
// holder by its connection id.
inline std::function<bool(const std::string&, std::vector<std::string>*, vyr::oci::ScriptedCall*)> process_row_forms(
    MvRoadModel* road) {
  return [road](const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    const VersionTreeRows& tree = *road->tree;
    const auto live = [&tree] {
      std::vector<std::pair<std::string, std::string>> out;
      for (const auto& [id, user] : tree.ends_expected)
        if (!tree.ends_seen.count(id + " BEGIN /* Wendal plsql */ VYR.pinfo_util.delete_pinfo (:vyr_id);" + kBlockEnd))
          out.emplace_back(id, user);
      return out;
    };
    const auto row = [](const std::string& id, const std::string& owner) {
      struct utsname u {};
      uname(&u);
      const std::time_t now = std::time(nullptr);
      char started[32];
      std::strftime(started, sizeof started, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
      return std::vector<std::string>{id, std::to_string(getpid()), started, "0", "0", "0", "0", "0", "0", "0", "0",
                                      owner, "Y", u.sysname, kClientNode, "Y"};
    };
    static const std::vector<std::string> kColumns = {
        "VYR_ID NUMBER(38,0)",   "SERVER_ID NUMBER(38,0)", "START_TIME DATE",        "RCOUNT NUMBER(38,0)",
        "WCOUNT NUMBER(38,0)",   "OPCOUNT NUMBER(38,0)",   "NUMLOCKS NUMBER(38,0)",  "FB_PARTIAL NUMBER(38,0)",
        "FB_COUNT NUMBER(38,0)", "FB_FCOUNT NUMBER(38,0)", "FB_KBYTES NUMBER(38,0)", "OWNER",
        "DIRECT_CONNECT",        "SYSNAME",                "NODENAME",               "XDR_NEEDED"};
    const std::string select = kPinfoSelect;
    if (sql == select || sql == select + "WHERE  vyr_id = :id") {
      *cols = kColumns;
      const bool one = sql != select;
      if (!c || !road->binds(*c, one ? std::map<std::string, std::string>{{":ID", "#int"}}
                                     : std::map<std::string, std::string>{}))
        return true;
      for (const auto& [id, user] : live())
        if (!one || id == c->value(":ID")) c->rows.push_back(row(id, user));
      return true;
    }
    if (sql == "SELECT COUNT(*) FROM VYR.PROCESS_INFORMATION") {
      *cols = {"COUNT(*) NUMBER"};
      if (c) c->rows.push_back({std::to_string(live().size())});
      return true;
    }
    // The start-up pipe holds no token: no server is starting.
    if (sql.rfind("DECLARE    pipe_result  INTEGER;    start_token  VARCHAR2(64); BEGIN /* Wendal plsql */", 0) == 0 &&
        sql.find("VYR.pinfo_util.cleanup (start_token);") != std::string::npos) {
      cols->clear();
      if (c && road->binds(*c, {})) c->output(":sql_code", "0");
      return true;
    }
    return false;
  };
}

// The road's model over the case's plain SQL, answering the servers' ends of `ends`
// (connection id and user), each started in the order of its id.
inline std::shared_ptr<MvRoadModel> lock_road(vyr::oci::ScriptedOci& s,
                                              const std::vector<std::pair<std::string, std::string>>& ends) {
  auto road = road_model(s, std::map<std::string, std::string>(ends.begin(), ends.end()));
  case_plain_sql_road() = road;
  companions_follow_ddl(road.get());
  road->case_forms = [processes = process_row_forms(road.get()), grants = view_and_grant_forms(road.get())](
                         const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    return processes(sql, cols, c) || grants(sql, cols, c);
  };
  for (const auto& [id, user] : ends) script_thread_start(s, user.c_str(), id.c_str());
  road->install(s);
  return road;
}

// The DDL of the owner's tables registered in turn, under ids 1 on, with engine row
// ids in OBJECTID.
inline std::deque<std::string> registered_with_row_ids(const std::string& owner, const std::vector<std::string>& tables) {
  std::deque<std::string> ddl;
  for (size_t i = 0; i < tables.size(); ++i) {
    const std::string t = owner + "." + tables[i];
    ddl.push_back("CREATE UNIQUE INDEX R" + std::to_string(i + 1) + "_vyr_rowid_uk on " + t +
                  " (objectid) PCTFREE 0 INITRANS 4 NOLOGGING");
    ddl.push_back("ALTER TABLE " + t + " MODIFY (objectid NOT NULL)");
  }
  return ddl;
}

// editor1 registers PARCELS and ROADS; the admin and editor1 contend for table and
// object locks, editor2 may only read ROADS; editor1's client is lost with its locks.
inline void script_two_clients_contend(vyr::oci::ScriptedOci& s) {
  auto road = lock_road(s, {{"1", "EDITOR1"}, {"2", "EDITOR1"}, {"3", "VYR"}, {"4", "EDITOR1"}, {"5", "EDITOR2"}});
  road->ddl = registered_with_row_ids("EDITOR1", {"PARCELS", "ROADS"});
  // The admin lets go of every lock of his once editor1's are purged.
  road->tree->lock_releases["3"] = 1;
}

// editor1 registers PARCELS; the admin and editor1 contend for version locks on
// DEFAULT and editor1 asks for row locks of PARCELS.
inline void script_version_locks_contend(vyr::oci::ScriptedOci& s) {
  auto road = lock_road(s, {{"1", "EDITOR1"}, {"2", "VYR"}, {"3", "EDITOR1"}});
  road->ddl = registered_with_row_ids("EDITOR1", {"PARCELS"});
}

// A layer as the other beds make it: the table's registration with engine row ids, a
// spatial reference of plane 0..10 (system -1000 on, 100 units a plane unit) and the
// layer row of its SDO_GEOMETRY column, extent 0..10. "" when made.
inline std::string layer_rows_made(MvRoadModel& road, LayerRowsModel& layers,
                                   const vyr::testing::ServerTestBed::LayerSetup& l) {
  const std::string owner = MvRoadModel::upper(l.owner), table = MvRoadModel::upper(l.table);
  if (!road.made->tables.count({owner, table})) return "ERROR: the model holds no table " + owner + "." + table;
  if (layers.layers.count(l.layer_id)) return "ERROR: the model holds a layer " + std::to_string(l.layer_id);
  MvRoadModel::Registration r;
  r.id = road.next_table_id++;
  r.owner = owner, r.table = table, r.rowid = MvRoadModel::upper(l.rowid_column);
  r.flags = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED | DB_REG_LAYER;
  r.date = "1700000000", r.minimum = "1";
  road.registry[r.id] = r;
  road.made->registrations.emplace_back(owner, table);
  int64_t srid = 1;
  while (layers.refs.count(srid)) ++srid;
  layers.refs[srid] = {{"FALSEX", "-1000"}, {"FALSEY", "-1000"}, {"XYUNITS", "100"},    {"FALSEZ", "-100000"},
                       {"ZUNITS", "10000"}, {"FALSEM", "-100000"}, {"MUNITS", "10000"}, {"OBJECT_FLAGS", "1"},
                       {"SRTEXT", "UNKNOWN"}};
  constexpr int32_t kSdoGeometry = 0x8000000;
  layers.layers[l.layer_id] = {{"LAYER_ID", std::to_string(l.layer_id)},
                               {"DESCRIPTION", l.table},
                               {"GSIZE1", "-2"}, {"GSIZE2", "0"}, {"GSIZE3", "0"},
                               {"MINX", "0"}, {"MINY", "0"}, {"MAXX", "10"}, {"MAXY", "10"},
                               {"EFLAGS", std::to_string(kSdoGeometry | l.shape_types)},
                               {"LAYER_MASK", "0"},
                               {"TABLE_NAME", table}, {"OWNER", owner},
                               {"SPATIAL_COLUMN", MvRoadModel::upper(l.spatial_column)},
                               {"CDATE", "1700000000"}, {"MINIMUM_ID", "1"}, {"BASE_LAYER_ID", "0"},
                               {"SRID", std::to_string(srid)}};
  return "";
}

// editor1's area layer 5 on PARCELS, made as the other beds make one; the admin and
// editor1 contend for locks of the whole layer and of areas of it.
inline void script_layer_locks_contend(vyr::oci::ScriptedOci& s) {
  auto road = lock_road(s, {{"1", "VYR"}, {"2", "EDITOR1"}});
  auto layers = std::make_shared<LayerRowsModel>();
  layers->road = road.get();
  case_layer_rows() = layers;
  road->case_forms = [layers, rest = road->case_forms](const std::string& sql, std::vector<std::string>* cols,
                                                       vyr::oci::ScriptedCall* c) {
    return layers->route(sql, cols, c) || rest(sql, cols, c);
  };
}

inline const std::map<std::string, CaseScript>& lock_case_scripts() {
  static const std::map<std::string, CaseScript> table = {
      {"ServerLocksOnOracle.LayerLocksOfTwoClientsFollowTheMatrix", script_layer_locks_contend},
      {"ServerLocksOnOracle.TwoClientsContendReleaseAndLeaveNothingHeld", script_two_clients_contend},
      {"ServerLocksOnOracle.VersionLocksContendAndRowLocksAreNotKeptHere", script_version_locks_contend},
  };
  return table;
}

}  // namespace vyr::ora::testing
