// The layer-query cases again with an ST_Geometry layer: the admin's PLOTS of the case's
// shapes kept as values of the engine's type (their attributes and points beside each
// row, the points in the layer's system units), its layer row and column registration
// written through the back-end's export; the stream tests its filters on the rows read.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <vyr/shape/feature.h>
#include <vyr/shape/shape.h>

#include "test_bed/ora_layer_cases.h"
#include "test_bed/ora_logfile_model.h"
#include "test_bed/ora_search_cases.h"
#include "test_bed/ora_stgeom_road_model.h"
#include "vyr/oci/scripted.h"
#include "vyr/testing/sql_model.h"

namespace vyr::ora::testing {

// A ring's text ("POLYGON ((x y, ...))") as a value of the type in the reference of a
// layer row's spatial reference: its attributes under "<column>.<ATTRIBUTE>" and its
// points as a bind writes them (x'<hex>'). False when the text is no single ring.
inline bool stgeom_value_of_ring(const std::string& wkt, const LayerRowsModel::Row& ref, const std::string& column,
                                 const std::string& srid, MadeTables::Row* row) {
  static const vyr::testing::TextPattern pair(R"((-?[\d.]+(?:e-?\d+)?) (-?[\d.]+(?:e-?\d+)?))", vyr::testing::TextCase::kept);
  if (wkt.rfind("POLYGON ((", 0) != 0 || wkt.find("), (") != std::string::npos) return false;
  std::vector<double> xs, ys;
  for (auto it = vyr::testing::TextMatches(wkt.begin(), wkt.end(), pair); it != vyr::testing::TextMatches(); ++it)
    xs.push_back(std::stod((*it)[1])), ys.push_back(std::stod((*it)[2]));
  if (xs.size() < 4) return false;
  const double falsex = std::atof(ref.at("FALSEX").c_str()), falsey = std::atof(ref.at("FALSEY").c_str()),
               units = std::atof(ref.at("XYUNITS").c_str());
  COMPRESSED_FEATURE f;
  std::memset(&f, 0, sizeof f);
  const int32_t n = int32_t(xs.size());
  if (MUB_comp_feature_alloc(&f, n, 1, 1) != 0) return false;
  f.entity = KX_SHAPE_AREA;
  f.numofpts = n, f.numparts = 1, f.numsubparts = 1;
  f.part_offsets[0] = 0, f.part_offsets[1] = 1;
  f.subpart_offsets[0] = 0, f.subpart_offsets[1] = n;
  for (int32_t i = 0; i < n; ++i) {
    f.pts[2 * i] = std::llround((xs[size_t(i)] - falsex) * units);
    f.pts[2 * i + 1] = std::llround((ys[size_t(i)] - falsey) * units);
  }
  const bool ok = MUB_feature_compress(&f, 0) == 0;
  std::string hex = "x'";
  static const char* digits = "0123456789abcdef";
  for (int32_t i = 0; ok && i < f.data_size; ++i) hex += digits[f.data[i] >> 4], hex += digits[f.data[i] & 15];
  MUB_comp_feature_free(&f);
  if (!ok) return false;
  const auto number = [](double v) {
    char out[32];
    std::snprintf(out, sizeof out, "%.17g", v);
    return std::string(out);
  };
  (*row)[column] = "<st>";
  const std::map<std::string, std::string> attributes = {
      {"ENTITY", std::to_string(KX_SHAPE_AREA)},
      {"NUMPTS", std::to_string(n)},
      {"MINX", number(*std::min_element(xs.begin(), xs.end()))},
      {"MINY", number(*std::min_element(ys.begin(), ys.end()))},
      {"MAXX", number(*std::max_element(xs.begin(), xs.end()))},
      {"MAXY", number(*std::max_element(ys.begin(), ys.end()))},
      {"SRID", srid},
      {"POINTS", hex + "'"}};
  for (const std::string& a : stgeom_attributes())
    (*row)[column + "." + a] = attributes.count(a) ? attributes.at(a) : "<null>";
  return true;
}

// The attribute layout's read of PLOTS under the client's condition: "<read> WHERE
// (<condition>)", answered by the unconditioned read over the rows that meet it. (The
// stream's filters are tested on the rows read.) False for any other text.
inline bool stgeom_plots_filtered_read(const std::shared_ptr<StgeomCatalogue>& st, MvRoadModel& road,
                                       const std::string& sql, std::vector<std::string>* cols,
                                       vyr::oci::ScriptedCall* c) {
  static const vyr::testing::TextPattern read(R"((SELECT .+ FROM VYR\.PLOTS PLOTS) WHERE (\(.+\)))", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch m;
  // The pattern's own words, looked for before the pattern runs over every query.
  if (sql.rfind("SELECT ", 0) != 0 || sql.find(" FROM VYR.PLOTS PLOTS WHERE (") == std::string::npos ||
      !vyr::testing::text_match(sql, m, read))
    return false;
  if (!c || c->describe_only) return stgeom_road_forms(st, road, m[1], cols, c);
  std::set<int32_t> kept;
  std::string why;
  if (!rows_meeting(case_spatial_tables()["VYR.PLOTS"], m[2], &kept, &why)) {
    road.faults += "the ST query model reads no condition: " + why + "\n";
    return true;
  }
  auto& rows = road.made->rows["VYR.PLOTS"];
  std::vector<MadeTables::Row> all = rows, met;
  for (const auto& row : all)
    if (kept.count(std::atoi(row.at("OBJECTID").c_str()))) met.push_back(row);
  rows = met;
  const bool answered = stgeom_road_forms(st, road, m[1], cols, c);
  road.made->rows["VYR.PLOTS"] = all;
  return answered;
}

// The layer statistics of PLOTS' rows a log file holds: "SELECT <hint> PLOTS.OBJECTID,
// PLOTS.SHAPE.entity, ... PLOTS.SHAPE.len  FROM (the log's distinct row ids) LF_, VYR.PLOTS
// PLOTS where  ( LF_.vyr_row_id = PLOTS.OBJECTID )  and  PLOTS.SHAPE.entity != 0", the
// present shapes' attributes.
inline bool stgeom_logged_stats_query(MvRoadModel& road, LogfileRows& logs, const std::string& sql,
                                      std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
  static const vyr::testing::TextPattern form(
      R"(SELECT /\*\+ [^*]*\*/ PLOTS\.OBJECTID, PLOTS\.SHAPE\.entity, PLOTS\.SHAPE\.numpts, PLOTS\.SHAPE\.minx, )"
      R"(PLOTS\.SHAPE\.miny, PLOTS\.SHAPE\.maxx, PLOTS\.SHAPE\.maxy, PLOTS\.SHAPE\.area, PLOTS\.SHAPE\.len  FROM )"
      R"(\(SELECT DISTINCT vyr_row_id FROM (\w+)\.vyr_logfile_data  WHERE \1\.vyr_logfile_data\.logfile_data_id = )"
      R"(:lf_data_id\) LF_, VYR\.PLOTS PLOTS where  \( LF_\.vyr_row_id = PLOTS\.OBJECTID \)  and  )"
      R"(PLOTS\.SHAPE\.entity != 0)", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch m;
  if (sql.rfind("SELECT /*+", 0) != 0 || !vyr::testing::text_match(sql, m, form)) return false;
  *cols = {"OBJECTID NUMBER", "ENTITY NUMBER", "NUMPTS NUMBER", "MINX NUMBER", "MINY NUMBER",
           "MAXX NUMBER",     "MAXY NUMBER",   "AREA NUMBER",   "LEN NUMBER"};
  if (!c || c->describe_only || !road.binds(*c, {{":LF_DATA_ID", "#int"}})) return true;
  const std::vector<int64_t> ids = logs.distinct(logs.schemas[m[1].str()], std::atoll(c->value(":LF_DATA_ID").c_str()));
  const std::set<std::string> logged = [&] {
    std::set<std::string> out;
    for (int64_t id : ids) out.insert(std::to_string(id));
    return out;
  }();
  for (const auto& row : road.made->rows["VYR.PLOTS"]) {
    if (!logged.count(row.at("OBJECTID"))) continue;
    if (const std::string e = stgeom_attribute(row, "SHAPE", "ENTITY"); e == "<null>" || e == "0") continue;
    std::vector<std::string> out = {row.at("OBJECTID")};
    for (const char* a : {"ENTITY", "NUMPTS", "MINX", "MINY", "MAXX", "MAXY", "AREA", "LEN"})
      out.push_back(stgeom_attribute(row, "SHAPE", a));
    c->rows.push_back(out);
  }
  return true;
}

// The envelope of PLOTS' rows, of those a log file holds when it runs over one:
// "SELECT [<hint> ]MIN(a.SHAPE.minx), ... MAX(a.SHAPE.maxz) FROM [(the log's distinct row
// ids) LF_, ]VYR.PLOTS a where [LF_.vyr_row_id = a.OBJECTID and ]a.SHAPE.entity != 0";
// the shapes hold no z.
inline bool stgeom_logged_envelope_query(MvRoadModel& road, LogfileRows& logs, const std::string& sql,
                                         std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
  static const vyr::testing::TextPattern form(
      R"(SELECT (?:/\*\+ [^*]*\*/ )?MIN\(a\.SHAPE\.minx\), MIN\(a\.SHAPE\.miny\), MAX\(a\.SHAPE\.maxx\), )"
      R"(MAX\(a\.SHAPE\.maxy\), MIN\(a\.SHAPE\.minz\), MAX\(a\.SHAPE\.maxz\) FROM (?:\(SELECT DISTINCT vyr_row_id )"
      R"(FROM (\w+)\.vyr_logfile_data  WHERE \1\.vyr_logfile_data\.logfile_data_id = :lf_data_id\) LF_, )?VYR\.PLOTS a )"
      R"(where (LF_\.vyr_row_id = a\.OBJECTID and )?a\.SHAPE\.entity != 0)", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch m;
  if (sql.rfind("SELECT ", 0) != 0 || !vyr::testing::text_match(sql, m, form) || m[1].matched != m[2].matched) return false;
  *cols = {"MINX NUMBER", "MINY NUMBER", "MAXX NUMBER", "MAXY NUMBER", "MINZ NUMBER", "MAXZ NUMBER"};
  const bool by_log = m[1].matched;
  if (!c || c->describe_only ||
      !road.binds(*c, by_log ? std::map<std::string, std::string>{{":LF_DATA_ID", "#int"}}
                             : std::map<std::string, std::string>{}))
    return true;
  std::set<std::string> logged;
  if (by_log)
    for (int64_t id : logs.distinct(logs.schemas[m[1].str()], std::atoll(c->value(":LF_DATA_ID").c_str())))
      logged.insert(std::to_string(id));
  std::vector<std::string> out(6, "<null>");
  const char* const bounds[4][2] = {{"MINX", "-"}, {"MINY", "-"}, {"MAXX", "+"}, {"MAXY", "+"}};
  for (const auto& row : road.made->rows["VYR.PLOTS"]) {
    if (by_log && !logged.count(row.at("OBJECTID"))) continue;
    if (const std::string e = stgeom_attribute(row, "SHAPE", "ENTITY"); e == "<null>" || e == "0") continue;
    for (size_t k = 0; k < 4; ++k) {
      const std::string v = stgeom_attribute(row, "SHAPE", bounds[k][0]);
      if (out[k] == "<null>" || (bounds[k][1][0] == '-' ? std::stod(v) < std::stod(out[k]) : std::stod(v) > std::stod(out[k])))
        out[k] = v;
    }
  }
  c->rows.push_back(out);
  return true;
}

// The admin's PLOTS of the case's shapes in an ST_Geometry layer: its layer row written
// through the back-end's export, its registration through the server; queries of the
// layer with and without spatial filters.
inline void script_st_layer_queries(vyr::oci::ScriptedOci& s) {
  auto road = road_model(s, {{"1", "VYR"}});
  auto layers = std::make_shared<LayerRowsModel>();
  layers->road = road.get();
  case_layer_rows() = layers;
  road->geometry_type = "VYR.ST_GEOMETRY";
  road->made->tables.emplace("VYR", "PLOTS");
  road->made->rows["VYR.PLOTS"];
  road->columns["VYR.PLOTS"] = {
      {"OBJECTID", "NUMBER(38,0)"}, {"NAME", "VARCHAR2(64)"}, {"SHAPE", "VYR.ST_GEOMETRY"}, {"DOC", "BLOB"}};
  auto st = std::make_shared<StgeomCatalogue>();
  st->crefs.push_back({{"NAME", "WGS 84"}, {"ID", "4326"}});
  auto logs = std::make_shared<LogfileRows>();
  logs->road = road.get();
  // The case's shapes become the table's values once the layer's reference is the type's.
  const auto valued = [layers, st, road = road.get()] {
    auto& rows = road->made->rows["VYR.PLOTS"];
    const auto& shapes = case_spatial_tables()["VYR.PLOTS"];
    if (!rows.empty() || shapes.empty()) return;
    for (const auto& [id, layer] : layers->layers) {
      if (!layer.count("TABLE_NAME") || layer.at("TABLE_NAME") != "PLOTS") continue;
      const auto ref = layers->refs.find(std::atoll(layer.count("SRID") ? layer.at("SRID").c_str() : "0"));
      if (ref == layers->refs.end() || !ref->second.count("AUTH_SRID")) return;
      for (const auto& shape : shapes) {
        MadeTables::Row row = {{"OBJECTID", std::to_string(shape.id)},
                               {"NAME", shape.name},
                               {"DOC", shape.doc.empty() ? std::string("<null>") : shape.doc}};
        if (!stgeom_value_of_ring(shape.wkt, ref->second, "SHAPE", ref->second.at("AUTH_SRID"), &row)) {
          road->faults += "the ST query model makes no value of row " + std::to_string(shape.id) + "\n";
          return;
        }
        rows.push_back(std::move(row));
      }
    }
  };
  // The type's forms are described as the model reads them, not refused by the table's
  // own columns.
  const auto typed = [logs, st, road = road.get()](const std::string& sql, std::vector<std::string>* cols,
                                                  vyr::oci::ScriptedCall* c) {
    const auto read = [&](const std::string& inner) {
      return stgeom_plots_filtered_read(st, *road, inner, cols, c) || stgeom_road_forms(st, *road, inner, cols, c);
    };
    return stgeom_envelope_search(*road, sql, c, read) || stgeom_plots_filtered_read(st, *road, sql, cols, c) ||
           stgeom_logged_stats_query(*road, *logs, sql, cols, c) ||
           stgeom_logged_envelope_query(*road, *logs, sql, cols, c) || stgeom_road_forms(st, *road, sql, cols, c);
  };
  road->case_forms = [layers, logs, typed, valued, road = road.get()](const std::string& sql,
                                                                      std::vector<std::string>* cols,
                                                                      vyr::oci::ScriptedCall* c) {
    if (c && !c->describe_only) valued();
    return typed(sql, cols, c) || id_statistics_query(*road, *logs, sql, cols, c) || logs->route(sql, cols, c) ||
           layers->route(sql, cols, c) || spatial_table_query(sql, cols, c);
  };
  road->case_describes = [typed](vyr::oci::ScriptedCall& c) {
    std::vector<std::string> cols;
    return typed(c.sql, &cols, &c);
  };
  case_spatial_tables()["VYR.PLOTS"];
  case_modelled_spatial_tables().insert("VYR.PLOTS");
  OpenAnswers open;
  script_open(s, open);
  script_thread_start(s, "VYR", "1");
  road->install(s);
}

inline const std::map<std::string, CaseScript>& stgeom_query_case_scripts() {
  static const std::map<std::string, CaseScript> table = {
      {"QueryStGeometryOnOracle.EachRowCarriesItsFiltersResultsToTheClient", script_st_layer_queries},
      {"QueryStGeometryOnOracle.LayerReadThroughTheServerEqualsPostgisForEveryFilter", script_st_layer_queries},
      {"QueryStGeometryOnOracle.StatisticsOfAStreamWhoseFiltersAskForResultsCoverTheRowsThatPass",
       script_st_layer_queries},
      {"QueryStGeometryOnOracle.SqlQueryDeliversALongValueInPieces", script_st_layer_queries},
  };
  return table;
}

}  // namespace vyr::ora::testing
