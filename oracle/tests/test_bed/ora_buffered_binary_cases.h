// Suite cases of buffered loads into binary layers that the scripted Oracle bed answers
// over the binary layers' model (ora_binary_layer_cases.h): rows gathered over several
// received buffers, out-of-band rows between them.
#pragma once

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "test_bed/ora_binary_layer_cases.h"
#include "test_bed/ora_logfile_model.h"
#include "vyr/oci/scripted.h"

namespace vyr::ora::testing {

// The bytes a bind wrote as x'<hex>', raw; empty for any other value.
inline std::string buffered_binary_bytes(const std::string& hex) {
  std::string out;
  if (hex.size() < 3 || hex.compare(0, 2, "x'") != 0 || hex.back() != '\'') return out;
  for (size_t i = 2; i + 2 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// A stream's query of a binary layer, answered from the rows the model keeps: the
// business rows by the columns it names (the shape column holds the feature id), the
// feature rows of F<layer> by the ids the query binds (":fid1" ...; a row id of its
// own each, "F<fid>"), and one feature's points again by that row id. False for any
// other text.
inline bool buffered_binary_reads(MvRoadModel& road, const std::string& sql, std::vector<std::string>* cols,
                                  vyr::oci::ScriptedCall* c) {
  static const std::regex business("SELECT ([a-z_, ]+) FROM ([a-z0-9_]+)");
  static const std::regex features(
      "SELECT /\\*\\+ INDEX\\(F_ F[0-9]+_UK1\\) \\*/ F_\\.fid,F_\\.numofpts,F_\\.entity,F_\\.points,F_\\.rowid FROM "
      "(\\w+\\.F[0-9]+) F_ WHERE F_\\.FID IN \\(([:fid0-9,]+)\\) ORDER BY F_\\.FID");
  static const std::regex points("SELECT points FROM (\\w+\\.F[0-9]+) WHERE rowid = :row_id");
  std::smatch m;
  if (std::regex_match(sql, m, business)) {
    const std::string table = road.tree->session_user() + "." + MvRoadModel::upper(m[2]);
    const auto found = road.columns.find(table);
    if (found == road.columns.end() || !case_layers().count(table)) return false;
    cols->clear();
    std::vector<std::string> names;
    const std::string list = m[1].str() + ",";
    for (size_t at = 0; at < list.size();) {
      const size_t comma = list.find(',', at);
      std::string name = list.substr(at, comma - at);
      name.erase(0, name.find_first_not_of(' '));
      bool known = false;
      for (const MvRoadModel::Column& col : found->second)
        if (col.name == MvRoadModel::upper(name)) cols->push_back(col.name + " " + col.type), known = true;
      if (!known) return false;
      names.push_back(MvRoadModel::upper(name));
      at = comma + 1;
    }
    if (!c || c->describe_only) return true;
    for (const MadeTables::Row& row : road.made->rows[table]) {
      std::vector<std::string> out;
      for (const std::string& n : names) out.push_back(row.count(n) ? row.at(n) : "<null>");
      c->rows.push_back(out);
    }
    return true;
  }
  const bool by_ids = std::regex_match(sql, m, features);
  if (!by_ids && !std::regex_match(sql, m, points)) return false;
  const std::string table = m[1];
  if (!road.made->rows.count(table)) return false;
  *cols = by_ids ? std::vector<std::string>{"FID NUMBER(38,0)", "NUMOFPTS NUMBER(38,0)", "ENTITY NUMBER(38,0)",
                                            "POINTS VARCHAR2(4000)", "ROWID VARCHAR2(18)"}
                 : std::vector<std::string>{"POINTS VARCHAR2(4000)"};
  if (!c || c->describe_only) return true;
  std::set<std::string> wanted;
  if (by_ids) {
    for (size_t k = 1;; ++k) {
      const std::string bind = ":FID" + std::to_string(k);
      if (sql.find(":fid" + std::to_string(k)) == std::string::npos) break;
      wanted.insert(c->value(bind.c_str()));
    }
  } else {
    const std::string id = c->value(":ROW_ID");
    if (id.size() > 1 && id[0] == 'F') wanted.insert(id.substr(1));
  }
  std::vector<const MadeTables::Row*> found;
  for (const MadeTables::Row& f : road.made->rows[table])
    if (f.count("FID") && wanted.count(f.at("FID"))) found.push_back(&f);
  std::sort(found.begin(), found.end(),
            [](const auto* a, const auto* b) { return std::stoll(a->at("FID")) < std::stoll(b->at("FID")); });
  for (const MadeTables::Row* f : found) {
    const std::string bytes = buffered_binary_bytes(f->count("POINTS") ? f->at("POINTS") : "");
    if (by_ids)
      c->rows.push_back({f->at("FID"), f->at("NUMOFPTS"), f->at("ENTITY"), bytes, "F" + f->at("FID")});
    else
      c->rows.push_back({bytes});
  }
  return true;
}

// editor1's PARCELS as the edit cases make it, a binary layer (layer 5) of the shape
// types given, with engine row ids in OBJECTID.
inline void script_buffered_parcels(vyr::oci::ScriptedOci& s, int32_t shape_types) {
  auto road = road_model(s, {{"1", "EDITOR1"}});
  auto layers = std::make_shared<LayerRowsModel>();
  layers->road = road.get();
  case_layer_rows() = layers;
  road->case_forms = [layers, road = road.get()](const std::string& sql, std::vector<std::string>* cols,
                                                   vyr::oci::ScriptedCall* c) {
    return buffered_binary_reads(*road, sql, cols, c) || binary_table_edit(*road, sql, cols, c) ||
           layers->route(sql, cols, c);
  };
  road->user_texts[{"editor1", "CREATE TABLE editor1.parcels (objectid integer NOT NULL, descr varchar(40), shape geometry)"}] =
      [road = road.get()] {
        binary_table_made(*road, "PARCELS",
                          {{"OBJECTID", "NUMBER(38,0) NOT NULL"}, {"DESCR", "VARCHAR2(40)"}, {"SHAPE", "NUMBER(38,0)"}});
        return std::string();
      };
  road->user_texts[{"editor1", "GRANT SELECT, INSERT, UPDATE, DELETE ON editor1.parcels TO vyr"}] = [] {
    return std::string();
  };
  binary_layer_made(*road, *layers,
                    {.table = "PARCELS", .layer_id = 5, .registration_id = 7, .shape_types = shape_types});
  script_thread_start(s, "EDITOR1", "1");
  road->install(s);
}

// editor1's binary layer `table` of points and areas with a text that refuses "bad", a
// long value and a shape, as the batched-insert cases make it; a truncate empties it
// with its feature and grid tables, a count reads its rows.
inline void buffered_binary_layer(MvRoadModel& road, LayerRowsModel& layers, const std::string& name, int32_t layer_id,
                                  int32_t registration_id) {
  const std::string table = MvRoadModel::upper(name);
  road.user_texts[{"editor1", "CREATE TABLE editor1." + name +
                                  " (objectid integer NOT NULL, descr varchar(40) CHECK (descr <> 'bad'), doc BLOB, "
                                  "shape geometry); GRANT ALL ON editor1." + name + " TO vyr"}] = [&road, table] {
    binary_table_made(road, table,
                      {{"OBJECTID", "NUMBER(38,0) NOT NULL"},
                       {"DESCR", "VARCHAR2(40)"},
                       {"DOC", "BLOB"},
                       {"SHAPE", "NUMBER(38,0)"}});
    return std::string();
  };
  binary_layer_made(road, layers,
                    {.table = table, .layer_id = layer_id, .registration_id = registration_id,
                     .shape_types = KX_TYPE_POINT_FLAG | KX_TYPE_AREA_FLAG});
  const std::string n = std::to_string(layer_id);
  road.user_texts[{"editor1", "TRUNCATE TABLE editor1." + name}] = [&road, table, n] {
    for (const std::string& t : {table, "F" + n, "S" + n}) road.made->rows["EDITOR1." + t].clear();
    return std::string();
  };
  road.user_texts[{"editor1", "SELECT count(*) FROM editor1." + name}] = [&road, table] {
    return std::to_string(road.made->rows["EDITOR1." + table].size());
  };
}

// editor1's LOGGED (layer 9), loaded in buffers with an automatic log file of its ids
// open on the stream, flushed or sent by the commit.
inline void script_gathered_rows_logged(vyr::oci::ScriptedOci& s) {
  auto road = road_model(s, {{"1", "EDITOR1"}});
  auto layers = std::make_shared<LayerRowsModel>();
  layers->road = road.get();
  case_layer_rows() = layers;
  auto logs = std::make_shared<LogfileRows>();
  logs->road = road.get();
  road->case_forms = [layers, logs, road = road.get()](const std::string& sql, std::vector<std::string>* cols,
                                                         vyr::oci::ScriptedCall* c) {
    return buffered_binary_reads(*road, sql, cols, c) || binary_table_edit(*road, sql, cols, c) ||
           logs->route(sql, cols, c) || layers->route(sql, cols, c);
  };
  buffered_binary_layer(*road, *layers, "logged", 9, 11);
  script_thread_start(s, "EDITOR1", "1");
  road->install(s);
}

// The cases, by "Suite.Case".
inline const std::map<std::string, CaseScript>& buffered_binary_case_scripts() {
  static const std::map<std::string, CaseScript> table = {
      {"EditOnOracle.ARowOverOneBufferTravelsOutOfBand",
       [](vyr::oci::ScriptedOci& s) { script_buffered_parcels(s, KX_TYPE_POINT_FLAG | KX_TYPE_SIMPLE_LINE_FLAG); }},
      {"BatchedInsertOnOracle.GatheredRowsReachTheAutomaticLogFile", script_gathered_rows_logged},
  };
  return table;
}

}  // namespace vyr::ora::testing
