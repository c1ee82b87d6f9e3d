// Versions of two users over one versioned table of editor1's, as the scripted Oracle
// database answers them: the road's model keeps the table, its adds and deletes tables
// and the state tree; the users' plain SQL on them (reads, inserts, updates and deletes)
// runs on the model's rows, the reads on its embedded SQL engine.
#pragma once

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "test_bed/ora_logfile_model.h"
#include "test_bed/ora_open_script.h"
#include "test_bed/ora_mv_road_model.h"
#include "test_bed/ora_server_scripts.h"
#include "test_bed/ora_state_edit_cases.h"
#include "vyr/oci/scripted.h"
#include "vyr/testing/sql_model.h"

namespace vyr::ora::testing {

// The compress's forms over the road's model: the process row of a connection whose
// end the model has not seen, with the values its start wrote.
// `more` gives tables beside the model's own that a delete's or update's condition reads.
inline std::function<bool(const std::string&, std::vector<std::string>*, vyr::oci::ScriptedCall*)> compress_forms(
    MvRoadModel* road, std::function<std::map<std::string, VersionedReadModel::Table>()> more = {}) {
  return [road, more](const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    VersionTreeRows& tree = *road->tree;
    if (sql == std::string(kPinfoSelect) + "WHERE  vyr_id = :id") {
      *cols = {"VYR_ID NUMBER(38,0)",    "SERVER_ID NUMBER(38,0)", "START_TIME DATE",       "RCOUNT NUMBER(38,0)",
               "WCOUNT NUMBER(38,0)",    "OPCOUNT NUMBER(38,0)",   "NUMLOCKS NUMBER(38,0)", "FB_PARTIAL NUMBER(38,0)",
               "FB_COUNT NUMBER(38,0)",  "FB_FCOUNT NUMBER(38,0)", "FB_KBYTES NUMBER(38,0)", "OWNER",
               "DIRECT_CONNECT",         "SYSNAME",                "NODENAME",               "XDR_NEEDED"};
      if (!c || !road->binds(*c, {{":ID", "#int"}})) return true;
      const std::string id = c->value(":ID");
      const auto user = tree.ends_expected.find(id);
      const std::string gone = id + " BEGIN /* Wendal plsql */ VYR.pinfo_util.delete_pinfo (:vyr_id);" + kBlockEnd;
      if (user == tree.ends_expected.end() || tree.ends_seen.count(gone)) return true;
      struct utsname u {};
      uname(&u);
      c->rows.push_back({id, std::to_string(getpid()), tree.now, "0", "0", "0", "0", "0", "0", "0", "0", user->second,
                         "Y", u.sysname, kClientNode, "Y"});
      return true;
    }
    // COMPRESS_LOG's rows, each under a row id of its own ("CL<compress_id>").
    auto& log = road->made->rows["VYR.COMPRESS_LOG"];
    if (sql == "BEGIN /* Wendal plsql */ INSERT INTO VYR.compress_log (vyr_id,server_id,direct_connect,compress_start,"
               "start_state_count,compress_status) VALUES (:vyr_id,:server_id,:direct_connect,SYSDATE,:state_count,"
               ":compress_status) RETURNING ROWID INTO :rowid;" + std::string(kBlockEnd)) {
      cols->clear();
      if (!c || !road->binds(*c, {{":VYR_ID", "#int"},
                                  {":SERVER_ID", "#int"},
                                  {":DIRECT_CONNECT", "#name"},
                                  {":STATE_COUNT", "#int"},
                                  {":COMPRESS_STATUS", "#free"},
                                  {":ROWID", "#out"}}))
        return true;
      const std::string id = std::to_string(log.size() + 1);
      log.push_back({{"COMPRESS_ID", id}, {"VYR_ID", c->value(":VYR_ID")}, {"SERVER_ID", c->value(":SERVER_ID")},
                     {"DIRECT_CONNECT", c->value(":DIRECT_CONNECT")}, {"COMPRESS_START", tree.now},
                     {"START_STATE_COUNT", c->value(":STATE_COUNT")}, {"END_STATE_COUNT", "<null>"},
                     {"COMPRESS_END", "<null>"}, {"COMPRESS_STATUS", c->value(":COMPRESS_STATUS")},
                     {"ROW_ID", "CL" + id}});
      c->output(":rowid", "CL" + id);
      c->output(":sql_code", "0");
      return true;
    }
    // A compress-log row's progress by its row id: "column = value" assignments of its
    // end, its state count and its status.
    static const std::string kLogUpdate = "UPDATE VYR.compress_log SET ";
    static const std::string kByRowid = " WHERE ROWID = :row_id";
    if (sql.rfind(kLogUpdate, 0) == 0 && sql.ends_with(kByRowid)) {
      const std::string sets = sql.substr(kLogUpdate.size(), sql.size() - kLogUpdate.size() - kByRowid.size());
      std::map<std::string, std::string> values, want = {{":ROW_ID", "#word"}};  // the log row's rowid
      for (const std::string& term : {std::string("compress_end = SYSDATE"),
                                      std::string("end_state_count = (SELECT count(*) FROM VYR.states)"),
                                      std::string("compress_status = :compress_status")})
        if (sets.find(term) != std::string::npos) values[MvRoadModel::upper(term.substr(0, term.find(' ')))] = term;
      std::string rest = sets;
      for (const auto& [column, term] : values) rest.erase(rest.find(term), term.size());
      if (rest.find_first_not_of(", ") != std::string::npos) return false;
      if (values.count("COMPRESS_STATUS")) want[":COMPRESS_STATUS"] = "#free";  // the step the compress is at
      cols->clear();
      if (!c || !road->binds(*c, want)) return true;
      long n = 0;
      for (auto& row : log) {
        if (row["ROW_ID"] != c->value(":ROW_ID")) continue;
        if (values.count("COMPRESS_END")) row["COMPRESS_END"] = tree.now;
        if (values.count("END_STATE_COUNT")) row["END_STATE_COUNT"] = std::to_string(tree.states.size());
        if (values.count("COMPRESS_STATUS")) row["COMPRESS_STATUS"] = c->value(":COMPRESS_STATUS");
        ++n;
      }
      c->row_count = n;
      return true;
    }
    // A table's rows of the states of a number table, the listed states removed.
    static const vyr::testing::TextPattern by_states(
        R"(DELETE FROM (\w+\.\w+) WHERE (\w+) IN \(select /\*\+ CARDINALITY \(t 1\) \*/ +t\.column_value from table \(CAST \(:numtab as VYR\.vyrnumtab\)\) t\) ?)", vyr::testing::TextCase::kept);
    vyr::testing::TextMatch m;
    if (vyr::testing::text_match(sql, m, by_states) && road->made->rows.count(m[1].str())) {
      cols->clear();
      if (!c || !road->binds(*c, {{":NUMTAB", "#list"}})) return true;
      std::set<std::string> gone;
      static const vyr::testing::TextPattern number(R"(-?\d+)", vyr::testing::TextCase::kept);
      const std::string list = c->value(":NUMTAB");
      const std::string inner = list.substr(list.find('(') + 1);
      for (auto it = vyr::testing::TextMatches(inner.begin(), inner.end(), number); it != vyr::testing::TextMatches(); ++it)
        gone.insert(it->str());
      const std::string column = MvRoadModel::upper(m[2]);
      long n = 0;
      std::erase_if(road->made->rows[m[1].str()], [&](const MadeTables::Row& row) {
        const auto v = row.find(column);
        const bool hit = v != row.end() && gone.count(v->second);
        n += hit;
        return hit;
      });
      c->row_count = n;
      return true;
    }
    // Any other delete or update of a table's rows the model keeps: the rows its
    // condition selects, as the engine reads the condition with the values bound, go or
    // take the values set (numbers, quoted texts or values bound).
    static const vyr::testing::TextPattern deleted(R"(DELETE FROM (\w+\.\w+)( \w+)? WHERE +(.*))", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern updated(R"(UPDATE (\w+\.\w+)( \w+)? SET +(.*?) WHERE +(.*))", vyr::testing::TextCase::kept);
    const bool removes = vyr::testing::text_match(sql, m, deleted);
    if ((removes || vyr::testing::text_match(sql, m, updated)) && road->made->rows.count(m[1].str())) {
      std::vector<std::pair<std::string, std::string>> sets;  // column, value or bind
      if (!removes) {
        static const vyr::testing::TextPattern term(R"(\s*(\w+)\s*=\s*(-?\d+|'[^']*'|:\w+)\s*)", vyr::testing::TextCase::kept);
        const std::string list = m[3].str() + ",";
        for (size_t at = 0; at < list.size();) {
          const size_t comma = list.find(',', at);
          vyr::testing::TextMatch t;
          const std::string one = list.substr(at, comma - at);
          if (!vyr::testing::text_match(one, t, term)) return false;
          sets.emplace_back(MvRoadModel::upper(t[1]), t[2]);
          at = comma + 1;
        }
      }
      const std::string where = removes ? m[3].str() : m[4].str();
      cols->clear();
      if (!c) return true;
      auto& rows = road->made->rows[m[1].str()];
      std::vector<std::string> columns;
      if (const auto defined = road->columns.find(m[1].str()); defined != road->columns.end())
        for (const MvRoadModel::Column& col : defined->second) columns.push_back(col.name);
      for (const auto& row : rows)
        for (const auto& [column, value] : row)
          if (std::find(columns.begin(), columns.end(), column) == columns.end()) columns.push_back(column);
      if (columns.empty()) return true;
      std::string list;
      for (const std::string& col : columns) list += (list.empty() ? "" : ", ") + std::string("\"") + col + "\"";
      vyr::oci::ScriptedCall read = *c;
      read.rows.clear();
      std::vector<std::string> described;
      std::string why;
      const std::string select = "SELECT " + list + " FROM " + m[1].str() + m[2].str() + " WHERE " + where;
      // The condition may read the state tree's tables under the names the back-end gives them.
      std::map<std::string, VersionedReadModel::Table> tables = more ? more() : std::map<std::string, VersionedReadModel::Table>();
      for (auto& [name, table] : state_tree_tables(*road)) tables.emplace("VYR." + name.substr(8), table);
      if (!VersionedReadModel::answer(*road, select, &described, &read, &why, tables)) {
        road->faults += "the road's model reads no rows of \"" + sql + "\": " + why + "\n";
        return true;
      }
      // Each row selected once, the rows changed after all are found.
      std::vector<size_t> hit;
      for (const auto& values : read.rows)
        for (size_t r = 0; r < rows.size(); ++r) {
          if (std::find(hit.begin(), hit.end(), r) != hit.end()) continue;
          bool same = true;
          for (size_t k = 0; k < columns.size() && same; ++k) {
            const auto v = rows[r].find(columns[k]);
            same = (v == rows[r].end() ? std::string("<null>") : v->second) == values[k];
          }
          if (!same) continue;
          hit.push_back(r);
          break;
        }
      std::sort(hit.rbegin(), hit.rend());
      for (size_t r : hit) {
        if (removes) {
          rows.erase(rows.begin() + long(r));
          continue;
        }
        for (const auto& [column, value] : sets)
          rows[r][column] = value[0] == ':' ? c->value(MvRoadModel::upper(value).c_str())
                            : value[0] == '\'' ? value.substr(1, value.size() - 2)
                                               : value;
      }
      c->row_count = long(hit.size());
      return true;
    }
    // The lineage entries of lineages or states that are gone, once the compress ends.
    if (sql == "DELETE FROM VYR.state_lineages l WHERE  l.lineage_name NOT IN (SELECT /*+ USE_HASH (s) */ "
               "lineage_name FROM   VYR.states s) OR l.lineage_id NOT IN (SELECT /*+ USE_HASH (s) */ state_id FROM   "
               "VYR.states s)") {
      cols->clear();
      if (!c) return true;
      road->binds(*c, {});
      std::set<int64_t> names;
      for (const auto& [id, st] : tree.states) names.insert(st.lineage);
      long n = 0;
      for (auto it = tree.lineages.begin(); it != tree.lineages.end();) {
        auto& ids = it->second;
        const size_t before = ids.size();
        if (!names.count(it->first)) ids.clear();
        std::erase_if(ids, [&](int64_t id) { return !tree.states.count(id); });
        n += long(before - ids.size());
        it = ids.empty() ? tree.lineages.erase(it) : std::next(it);
      }
      c->row_count = n;
      return true;
    }
    // The metadata repair's removals of catalogue rows whose state is gone.
    if (sql == "DELETE FROM VYR.state_lineages WHERE  lineage_id NOT IN   (SELECT state_id FROM VYR.states)") {
      cols->clear();
      if (!c) return true;
      road->binds(*c, {});
      long n = 0;
      for (auto it = tree.lineages.begin(); it != tree.lineages.end();) {
        n += long(std::erase_if(it->second, [&](int64_t id) { return !tree.states.count(id); }));
        it = it->second.empty() ? tree.lineages.erase(it) : std::next(it);
      }
      c->row_count = n;
      return true;
    }
    if (sql == "DELETE FROM VYR.mvtables_modified WHERE  state_id NOT IN   (SELECT state_id FROM VYR.states)") {
      cols->clear();
      if (!c) return true;
      road->binds(*c, {});
      c->row_count = long(std::erase_if(road->modified, [&](const std::pair<int64_t, int64_t>& m) {
        return !tree.states.count(m.first);
      }));
      return true;
    }
    // The table repair's layer count: the road's tables are no layers.
    if (sql == "SELECT count(*) FROM  VYR.layers") {
      *cols = {"COUNT(*) NUMBER(38,0)"};
      if (!c) return true;
      road->binds(*c, {});
      c->rows.push_back({"0"});
      return true;
    }
    // DBTUNE as the install leaves it: no rollback segment for the compress.
    if (sql == "SELECT config_string FROM VYR.dbtune") {
      *cols = {"CONFIG_STRING NCLOB"};
      return true;
    }
    if (sql == "SELECT keyword, parameter_name, config_string FROM   VYR.dbtune WHERE  keyword = :keyword  AND "
               "parameter_name = :parameter_name") {
      *cols = {"KEYWORD", "PARAMETER_NAME", "CONFIG_STRING NCLOB"};
      if (c) road->binds(*c, {{":KEYWORD", "DEFAULTS"}, {":PARAMETER_NAME", "COMPRESS_ROLLBACK_SEGMENT"}});
      return true;
    }
    // Any other query of the admin schema's state tree the tree's own forms do not
    // answer, run on the engine over its tables under the names the back-end gives them.
    static const vyr::testing::TextPattern admin_read(R"(SELECT .* FROM +VYR\.(states|versions|state_lineages|mvtables_modified|state_locks)\b.*)",
                                       vyr::testing::TextCase::ignored);
    std::vector<std::string> known;
    if (sql.rfind("SELECT ", 0) == 0 && vyr::testing::text_match(sql, admin_read) && !tree.knows(sql, &known)) {
      std::map<std::string, VersionedReadModel::Table> tables;
      for (auto& [name, table] : state_tree_tables(*road)) tables["VYR." + name.substr(8)] = table;
      std::string why;
      std::vector<std::string> described;
      if (!VersionedReadModel::answer(*road, sql, &described, nullptr, &why, tables)) {
        if (std::getenv("VYR_ORA_ROAD_DISCOVER")) std::fprintf(stderr, "ENGINE REFUSES %s\n", why.c_str());
        return false;
      }
      if (!VersionedReadModel::answer(*road, sql, cols, c, &why, tables))
        road->faults += "the road's model reads no state tree query: " + why + "\n";
      return true;
    }
    return false;
  };
}

// editor1's PARCELS registered and versioned under id 1 by editor1 (server 1); the
// servers of `users` after him (ids 2, 3, ...) edit and read it through their versions.
// With `logs`, the users' log files are kept too.
inline void script_parcels_versioned_by_editor1(vyr::oci::ScriptedOci& s, const std::vector<std::string>& users,
                                                bool logs = false) {
  std::map<std::string, std::string> ends = {{"1", "EDITOR1"}};
  for (size_t i = 0; i < users.size(); ++i) ends[std::to_string(i + 2)] = users[i];
  auto road = road_model(s, ends);
  case_plain_sql_road() = road;
  companions_follow_ddl(road.get());
  road->ddl = versioned_by_owner_ddl("EDITOR1", "PARCELS", "NAME VARCHAR2(20) NULL");
  road->columns["VYR.COMPRESS_LOG"] = {
      {"COMPRESS_ID", "NUMBER(38,0)"},       {"VYR_ID", "NUMBER(38,0)"},      {"SERVER_ID", "NUMBER(38,0)"},
      {"DIRECT_CONNECT", "VARCHAR2(1)"},     {"COMPRESS_START", "DATE"},      {"START_STATE_COUNT", "NUMBER(38,0)"},
      {"END_STATE_COUNT", "NUMBER(38,0)"},   {"COMPRESS_END", "DATE"},        {"COMPRESS_STATUS", "VARCHAR2(20)"},
      {"ROW_ID", "VARCHAR2(18)"}};
  std::shared_ptr<LogfileRows> files;
  if (logs) {
    files = std::make_shared<LogfileRows>();
    files->road = road.get();
  }
  // The log files' ids, for a restore by a log file's rows.
  std::function<std::map<std::string, VersionedReadModel::Table>()> log_data;
  if (files) log_data = logfile_data_tables(files);
  // A versioned read may join a log file's ids too.
  case_read_tables() = log_data;
  road->case_forms = [tree_forms = state_tree_forms(road.get()), compress = compress_forms(road.get(), log_data), files](
                        const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    return tree_forms(sql, cols, c) || compress(sql, cols, c) || (files && files->route(sql, cols, c));
  };
  for (const auto& [id, user] : ends) script_thread_start(s, user.c_str(), id.c_str());
  road->install(s);
}
// editor2 (server 2) and the admin (server 3) beside editor1.
inline void script_parcels_of_two_users(vyr::oci::ScriptedOci& s) {
  script_parcels_versioned_by_editor1(s, {"EDITOR2", "VYR"});
}
// The same with the users' log files.
inline void script_parcels_and_logs_of_two_users(vyr::oci::ScriptedOci& s) {
  script_parcels_versioned_by_editor1(s, {"EDITOR2", "VYR"}, true);
  case_admin_reads()["SELECT count(*) FROM vyr.vyr_versions"] = [] {
    const VersionTreeRows* tree = case_version_tree().get();
    return tree ? std::to_string(tree->versions.size()) : std::string("ERROR: no state tree");
  };
}
// The admin (server 2) beside editor1.
inline void script_parcels_of_editor1_and_admin(vyr::oci::ScriptedOci& s) {
  script_parcels_versioned_by_editor1(s, {"VYR"});
}

// editor1's server beside the administrator's tool instance, opened without a server.
inline void script_parcels_of_editor1_for_the_tools(vyr::oci::ScriptedOci& s) {
  script_parcels_versioned_by_editor1(s, {}, true);
  script_open(s, OpenAnswers{});
}

inline const std::map<std::string, CaseScript>& versions_case_scripts() {
  static const std::map<std::string, CaseScript> table = {
      {"VersionReachOnOracle.APrivateVersionsStatesAreReadByItsOwnerAndTheAdmin", script_parcels_of_two_users},
      {"VersionReachOnOracle.AVersionGoesOnlyOnAStateItsMakerReaches", script_parcels_of_two_users},
      {"VersionsOnOracle.TrimMergeAndCompressKeepWhatEachStateSees", script_parcels_of_two_users},
      {"VersionsOnOracle.TwoUsersEditOneTableInVersionsOfTheirOwn", script_parcels_and_logs_of_two_users},
      {"StateTreeOnOracle.CompressTrimAndMergeKeepWhatEveryVersionReads", script_parcels_of_editor1_and_admin},
      {"StateTreeOnOracle.DiagnosisFindsPlantedFaultsAndRepairMendsThem", script_parcels_of_editor1_for_the_tools},
  };
  return table;
}

}  // namespace vyr::ora::testing
