// Suite cases on layer queries with spatial filters that the scripted Oracle bed answers
// over the road's model: the layer's table of SDO_GEOMETRY shapes kept as the case made
// it, the back-end's search statements answered from its rows by the relation they ask.
#pragma once

#include <geos_c.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_bed/ora_layer_cases.h"
#include "test_bed/ora_logfile_model.h"
#include "test_bed/ora_mv_road_model.h"
#include "test_bed/ora_open_script.h"
#include "test_bed/ora_server_cases.h"
#include "test_bed/ora_tool_cases.h"
#include "test_bed/ora_upkeep_model.h"
#include "vyr/oci/scripted.h"
#include "vyr/testing/sql_model.h"

namespace vyr::ora::testing {

// The ids of a spatial table's rows whose shape stands in `relation` to the box, as the
// DBMS's own relation of two shapes answers it (GEOS here): "" for every row,
// "envelope" where the shape's envelope meets the box; in id order joined by ','.
inline std::string spatial_ids_of(const std::string& table, const std::string& relation, const double box[4]) {
  const auto found = case_spatial_tables().find(MvRoadModel::upper(table));
  if (found == case_spatial_tables().end()) return "ERROR: the case's script answers for no table " + table;
  using Test = char (*)(GEOSContextHandle_t, const GEOSGeometry*, const GEOSGeometry*);
  static const std::map<std::string, Test> tests = {
      {"", nullptr},
      {"envelope", GEOSIntersects_r},
      {"intersects", GEOSIntersects_r},
      {"touches", GEOSTouches_r},
      {"overlaps", GEOSOverlaps_r},
      {"crosses", GEOSCrosses_r},
      {"within", GEOSWithin_r},
      {"contains", GEOSContains_r}};
  const auto test = tests.find(relation);
  if (test == tests.end()) return "ERROR: no relation " + relation;
  GEOSContextHandle_t h = GEOS_init_r();
  GEOSWKTReader* reader = GEOSWKTReader_create_r(h);
  char text[256];
  std::snprintf(text, sizeof text, "POLYGON ((%.17g %.17g, %.17g %.17g, %.17g %.17g, %.17g %.17g, %.17g %.17g))", box[0],
                box[1], box[2], box[1], box[2], box[3], box[0], box[3], box[0], box[1]);
  GEOSGeometry* window = GEOSWKTReader_read_r(h, reader, text);
  std::vector<int32_t> ids;
  std::string error;
  for (const auto& row : found->second) {
    if (!test->second) {
      ids.push_back(row.id);
      continue;
    }
    GEOSGeometry* shape = GEOSWKTReader_read_r(h, reader, row.wkt.c_str());
    if (!shape) {
      error = "ERROR: no shape read of row " + std::to_string(row.id);
      break;
    }
    GEOSGeometry* tested = relation == "envelope" ? GEOSEnvelope_r(h, shape) : nullptr;
    if (test->second(h, tested ? tested : shape, window) == 1) ids.push_back(row.id);
    if (tested) GEOSGeom_destroy_r(h, tested);
    GEOSGeom_destroy_r(h, shape);
  }
  GEOSGeom_destroy_r(h, window);
  GEOSWKTReader_destroy_r(h, reader);
  GEOS_finish_r(h);
  if (!error.empty()) return error;
  std::sort(ids.begin(), ids.end());
  std::string out;
  for (int32_t id : ids) out += (out.empty() ? "" : ",") + std::to_string(id);
  return out;
}

// The ids of the rows that meet a client's condition on a spatial table's plain columns
// (OBJECTID, NAME), read by an embedded SQL engine after Oracle's MOD(a, b) is written
// as its remainder; false with the engine's reason.
inline bool rows_meeting(const std::vector<vyr::testing::ServerTestBed::SpatialRow>& rows, std::string condition,
                         std::set<int32_t>* ids, std::string* why) {
  static const vyr::testing::TextPattern mod("\\bMOD\\(([A-Za-z_0-9]+), ?(-?[0-9]+)\\)", vyr::testing::TextCase::ignored);
  condition = vyr::testing::text_replace(condition, mod, "(($1) % ($2))");
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_stmt* st = nullptr;
  bool ok = sqlite3_exec(db, "CREATE TABLE t (OBJECTID INTEGER, NAME TEXT)", nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?)", -1, &st, nullptr) == SQLITE_OK;
  for (size_t i = 0; ok && i < rows.size(); ++i) {
    sqlite3_reset(st);
    sqlite3_bind_int64(st, 1, rows[i].id);
    sqlite3_bind_text(st, 2, rows[i].name.c_str(), -1, SQLITE_TRANSIENT);
    ok = sqlite3_step(st) == SQLITE_DONE;
  }
  sqlite3_finalize(st);
  st = nullptr;
  ok = ok && sqlite3_prepare_v2(db, ("SELECT OBJECTID FROM t WHERE " + condition).c_str(), -1, &st, nullptr) == SQLITE_OK;
  int rc = SQLITE_ROW;
  while (ok && (rc = sqlite3_step(st)) == SQLITE_ROW) ids->insert(int32_t(sqlite3_column_int64(st, 0)));
  if (!ok || rc != SQLITE_DONE) *why = sqlite3_errmsg(db) + std::string(" in \"") + condition + "\"";
  sqlite3_finalize(st);
  sqlite3_close(db);
  return why->empty();
}

// A layer query of a spatial table the case's script answers for, by its form:
// "SELECT <columns> FROM [<owner>.]<table>[ WHERE <condition>]", each column one of the
// table's OBJECTID, NAME, SHAPE and DOC (bare or qualified by the owner and table) or the
// constant 1; the rows the ones the case made it with.
inline bool layer_table_query(MvRoadModel& road, const std::string& sql, std::vector<std::string>* columns,
                              vyr::oci::ScriptedCall* c) {
  static const vyr::testing::TextPattern form("SELECT ([A-Za-z0-9_., ]+) FROM (?:([A-Za-z0-9_]+)\\.)?([A-Za-z0-9_]+)(?: WHERE (.+))?", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch m;
  if (!vyr::testing::text_match(sql, m, form)) return false;
  const std::string owner = m[2].matched ? MvRoadModel::upper(m[2]) : road.tree->session_user();
  const auto table = case_spatial_tables().find(owner + "." + MvRoadModel::upper(m[3]));
  if (table == case_spatial_tables().end()) return false;
  static const std::map<std::string, std::string> typed = {
      {"OBJECTID", "OBJECTID NUMBER(38,0)"}, {"NAME", "NAME VARCHAR2(64)"}, {"SHAPE", "SHAPE SDO_GEOMETRY"},
      {"DOC", "DOC BLOB"}, {"1", "1 NUMBER"}};
  std::vector<std::string> names;
  const std::string list = m[1].str() + ",";
  for (size_t at = 0; at < list.size();) {
    const size_t comma = list.find(',', at);
    std::string name = list.substr(at, comma - at);
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    name = MvRoadModel::upper(name);
    if (const std::string qualifier = owner + "." + MvRoadModel::upper(m[3]) + ".";
        name.rfind(qualifier, 0) == 0)
      name.erase(0, qualifier.size());
    if (!typed.count(name)) return false;
    names.push_back(name);
    at = comma + 1;
  }
  columns->clear();
  for (const std::string& name : names) columns->push_back(typed.at(name));
  // The window filter of the layer's shape column leads the condition: the rows whose
  // envelope interacts with the bound window's.
  std::string condition = m[4].matched ? m[4].str() : "";
  const std::string window = "mdsys.sdo_filter(" + owner + "." + MvRoadModel::upper(m[3]) +
                             ".SHAPE, MDSYS.SDO_GEOMETRY(:gtype1,:srid1,NULL,:elem_info1,:ordinates1), "
                             "'querytype=window') = 'TRUE'";
  const bool windowed = condition.rfind(window, 0) == 0;
  if (windowed) condition = condition.size() > window.size() + 5 ? condition.substr(window.size() + 5) : "";
  if (windowed && condition.empty() && m[4].str() != window) return false;
  if (!c || c->describe_only) return true;
  std::map<std::string, std::string> want;
  if (windowed) want = {{":GTYPE1", "2003"}, {":SRID1", "#int?"}, {":ELEM_INFO1", "#free"}, {":ORDINATES1", "#free"}};
  if (!road.binds(*c, want)) return true;
  // The window's envelope: the least and greatest of its ordinates' x and y.
  double box[4] = {1e300, 1e300, -1e300, -1e300};
  if (windowed) {
    const std::string ordinates = c->value(":ORDINATES1");
    static const vyr::testing::TextPattern number("-?[0-9]+(?:\\.[0-9]+)?(?:e[+-]?[0-9]+)?", vyr::testing::TextCase::kept);
    int k = 0;
    for (auto it = vyr::testing::TextMatches(ordinates.begin(), ordinates.end(), number); it != vyr::testing::TextMatches();
         ++it, ++k) {
      const double v = std::stod(it->str());
      box[k % 2] = std::min(box[k % 2], v), box[2 + k % 2] = std::max(box[2 + k % 2], v);
    }
    if (k < 4 || k % 2) {
      road.faults += "the search model reads no window in " + ordinates + "\n";
      return true;
    }
  }
  std::set<int32_t> kept, near;
  std::string why;
  if (!condition.empty() && !rows_meeting(table->second, condition, &kept, &why)) {
    road.faults += "the search model reads no condition: " + why + "\n";
    return true;
  }
  if (windowed) {
    const std::string ids = spatial_ids_of(owner + "." + MvRoadModel::upper(m[3]), "envelope", box);
    if (ids.rfind("ERROR", 0) == 0) {
      road.faults += "the search model: " + ids + "\n";
      return true;
    }
    std::stringstream in(ids);
    for (std::string id; std::getline(in, id, ',');) near.insert(std::stoi(id));
  }
  for (const auto& row : table->second) {
    if (!condition.empty() && !kept.count(row.id)) continue;
    if (windowed && !near.count(row.id)) continue;
    std::vector<std::string> out;
    for (const std::string& name : names)
      out.push_back(name == "OBJECTID" ? std::to_string(row.id)
                    : name == "1"      ? std::string("1")
                    : name == "NAME"   ? row.name
                    : name == "DOC"    ? (row.doc.empty() ? std::string("<null>") : row.doc)
                                       : sdo_of_wkt(row.wkt));
    c->rows.push_back(out);
  }
  return true;
}

// The shapes of a spatial table's rows that a log file holds, as the envelope over a log
// file reads them: "SELECT <hint> a.SHAPE FROM (the log's distinct row ids) LF_,
// <owner>.<table> a where LF_.vyr_row_id = a.OBJECTID".
inline bool logged_shapes_query(MvRoadModel& road, LogfileRows& logs, const std::string& sql,
                                std::vector<std::string>* columns, vyr::oci::ScriptedCall* c) {
  static const vyr::testing::TextPattern form(
      "SELECT /\\*\\+ [^*]*\\*/ a\\.SHAPE FROM \\(SELECT DISTINCT vyr_row_id FROM ([A-Z0-9_]+)\\.vyr_logfile_data  "
      "WHERE \\1\\.vyr_logfile_data\\.logfile_data_id = :lf_data_id\\) LF_, ([A-Z0-9_]+)\\.([A-Z0-9_]+) a "
      "where LF_\\.vyr_row_id = a\\.OBJECTID ", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch m;
  if (!vyr::testing::text_match(sql, m, form)) return false;
  const auto table = case_spatial_tables().find(m[2].str() + "." + m[3].str());
  if (table == case_spatial_tables().end()) return false;
  *columns = {"SHAPE SDO_GEOMETRY"};
  if (!c || c->describe_only || !road.binds(*c, {{":LF_DATA_ID", "#int"}})) return true;
  const std::vector<int64_t> ids = logs.distinct(logs.schemas[m[1].str()], std::atoll(c->value(":LF_DATA_ID").c_str()));
  const std::set<int64_t> logged(ids.begin(), ids.end());
  for (const auto& row : table->second)
    if (logged.count(row.id)) c->rows.push_back({sdo_of_wkt(row.wkt)});
  return true;
}

// The extent of a spatial table's shapes: "SELECT SDO_AGGR_MBR(SHAPE) FROM <owner>.<table> ",
// the rectangle of its least and greatest ordinates.
inline bool extent_query(MvRoadModel& road, const std::string& sql, std::vector<std::string>* columns,
                         vyr::oci::ScriptedCall* c) {
  static const vyr::testing::TextPattern form("SELECT SDO_AGGR_MBR\\(SHAPE\\) FROM ([A-Z0-9_]+)\\.([A-Z0-9_]+) ", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch m;
  if (!vyr::testing::text_match(sql, m, form)) return false;
  const auto table = case_spatial_tables().find(m[1].str() + "." + m[2].str());
  if (table == case_spatial_tables().end()) return false;
  *columns = {"SDO_AGGR_MBR SDO_GEOMETRY"};
  if (!c || c->describe_only || !road.binds(*c, {})) return true;
  double box[4] = {1e300, 1e300, -1e300, -1e300};
  for (const auto& row : table->second) {
    const std::vector<double> xy = LayerUpkeepForms::xy_of(sdo_of_wkt(row.wkt));
    for (size_t i = 0; i + 1 < xy.size(); i += 2) {
      box[0] = std::min(box[0], xy[i]), box[1] = std::min(box[1], xy[i + 1]);
      box[2] = std::max(box[2], xy[i]), box[3] = std::max(box[3], xy[i + 1]);
    }
  }
  if (box[0] > box[2]) {
    c->error = 13050;
    c->error_message = "ORA-13050: unable to construct spatial object";
    return true;
  }
  using F = LayerUpkeepForms;
  c->rows.push_back({"2003, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 3), MDSYS.SDO_ORDINATE_ARRAY(" +
                     F::number(box[0]) + ", " + F::number(box[1]) + ", " + F::number(box[2]) + ", " +
                     F::number(box[3]) + ")"});
  return true;
}

// The count and greatest OBJECTID of a spatial table's rows, of those a log file holds
// when the statistics run over one: "select [<hint> ]max (objectid),count(*) from
// [(the log's distinct row ids) LF_, ]<owner>.<table>[ where LF_.vyr_row_id =
// <owner>.<table>.OBJECTID]".
inline bool id_statistics_query(MvRoadModel& road, LogfileRows& logs, const std::string& sql,
                                std::vector<std::string>* columns, vyr::oci::ScriptedCall* c) {
  static const vyr::testing::TextPattern form(
      "select (?:/\\*\\+ [^*]*\\*/ )?max \\(objectid\\),count\\(\\*\\) from "
      "(?:\\(SELECT DISTINCT vyr_row_id FROM ([A-Z0-9_]+)\\.vyr_logfile_data  WHERE "
      "\\1\\.vyr_logfile_data\\.logfile_data_id = :lf_data_id\\) LF_, )?([A-Z0-9_]+)\\.([A-Z0-9_]+)"
      "( where LF_\\.vyr_row_id = \\2\\.\\3\\.OBJECTID)? ?", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch m;
  if (!vyr::testing::text_match(sql, m, form) || m[1].matched != m[4].matched) return false;
  const auto table = case_spatial_tables().find(m[2].str() + "." + m[3].str());
  if (table == case_spatial_tables().end()) return false;
  *columns = {"MAX NUMBER", "COUNT NUMBER"};
  const bool logged = m[1].matched;
  if (!c || c->describe_only) return true;
  if (!road.binds(*c, logged ? std::map<std::string, std::string>{{":LF_DATA_ID", "#int"}}
                             : std::map<std::string, std::string>{}))
    return true;
  std::set<int64_t> kept;
  if (logged) {
    const std::vector<int64_t> ids =
        logs.distinct(logs.schemas[m[1].str()], std::atoll(c->value(":LF_DATA_ID").c_str()));
    kept.insert(ids.begin(), ids.end());
  }
  int64_t count = 0, greatest = 0;
  for (const auto& row : table->second) {
    if (logged && !kept.count(row.id)) continue;
    ++count;
    greatest = std::max<int64_t>(greatest, row.id);
  }
  c->rows.push_back({count ? std::to_string(greatest) : std::string("<null>"), std::to_string(count)});
  return true;
}

// The admin's PLOTS of the case's shapes, its layer row written through the back-end's
// export and its registration through the server; queries of the layer with and
// without spatial filters.
inline void script_layer_queries(vyr::oci::ScriptedOci& s) {
  auto road = road_model(s, {{"1", "VYR"}});
  auto layers = std::make_shared<LayerRowsModel>();
  layers->road = road.get();
  case_layer_rows() = layers;
  road->made->tables.emplace("VYR", "PLOTS");
  road->columns["VYR.PLOTS"] = {
      {"OBJECTID", "NUMBER(38,0)"}, {"NAME", "VARCHAR2(64)"}, {"SHAPE", "SDO_GEOMETRY"}, {"DOC", "BLOB"}};
  auto logs = std::make_shared<LogfileRows>();
  logs->road = road.get();
  road->case_forms = [layers, logs, road = road.get()](const std::string& sql, std::vector<std::string>* cols,
                                                        vyr::oci::ScriptedCall* c) {
    return layer_table_query(*road, sql, cols, c) || logged_shapes_query(*road, *logs, sql, cols, c) ||
           id_statistics_query(*road, *logs, sql, cols, c) || extent_query(*road, sql, cols, c) ||
           logs->route(sql, cols, c) || layers->route(sql, cols, c);
  };
  case_spatial_tables()["VYR.PLOTS"];
  case_modelled_spatial_tables().insert("VYR.PLOTS");
  OpenAnswers open;
  script_open(s, open);
  script_thread_start(s, "VYR", "1");
  road->install(s);
}

// The cases on layer queries with spatial filters, by "Suite.Case".
inline const std::map<std::string, CaseScript>& search_case_scripts() {
  static const std::map<std::string, CaseScript> table = {
      {"QueryOnOracle.EachRowCarriesItsFiltersResultsToTheClient", script_layer_queries},
      {"QueryOnOracle.LayerReadThroughTheServerEqualsPostgisForEveryFilter", script_layer_queries},
      {"QueryOnOracle.StatisticsOfAStreamWhoseFiltersAskForResultsCoverTheRowsThatPass", script_layer_queries},
  };
  return table;
}

}  // namespace vyr::ora::testing
