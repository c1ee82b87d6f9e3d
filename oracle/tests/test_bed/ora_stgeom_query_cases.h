// The layer-query cases again with an ST_Geometry layer: the admin's PLOTS of the case's
// shapes kept as values of the engine's type (their attributes and points beside each
// row, the points in the layer's system units), its layer row and column registration
// written through the back-end's export, the type's filters answered from the shapes.
#pragma once

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <regex>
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

namespace vyr::ora::testing {

// A ring's text ("POLYGON ((x y, ...))") as a value of the type in the reference of a
// layer row's spatial reference: its attributes under "<column>.<ATTRIBUTE>" and its
// points as a bind writes them (x'<hex>'). False when the text is no single ring.
inline bool stgeom_value_of_ring(const std::string& wkt, const LayerRowsModel::Row& ref, const std::string& column,
                                 const std::string& srid, MadeTables::Row* row) {
  static const std::regex pair(R"((-?[\d.]+(?:e-?\d+)?) (-?[\d.]+(?:e-?\d+)?))");
  if (wkt.rfind("POLYGON ((", 0) != 0 || wkt.find("), (") != std::string::npos) return false;
  std::vector<double> xs, ys;
  for (auto it = std::sregex_iterator(wkt.begin(), wkt.end(), pair); it != std::sregex_iterator(); ++it)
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

// A relation of the type's filters between a row's shape and the search shape, in the
// operator's argument order; the envelope filter tests the row's envelope.
inline bool stgeom_relation_holds(const std::string& op, bool search_first, GEOSContextHandle_t h,
                                  const GEOSGeometry* row, const GEOSGeometry* search) {
  const GEOSGeometry* a = search_first ? search : row;
  const GEOSGeometry* b = search_first ? row : search;
  if (op == "envintersects") {
    GEOSGeometry* e = GEOSEnvelope_r(h, row);
    const bool meets = GEOSIntersects_r(h, e, search) == 1;
    GEOSGeom_destroy_r(h, e);
    return meets;
  }
  if (op == "intersects") return GEOSIntersects_r(h, a, b) == 1;
  if (op == "touches") return GEOSTouches_r(h, a, b) == 1;
  if (op == "overlaps") return GEOSOverlaps_r(h, a, b) == 1;
  if (op == "crosses") return GEOSCrosses_r(h, a, b) == 1;
  if (op == "within") return GEOSWithin_r(h, a, b) == 1;
  if (op == "contains") return GEOSContains_r(h, a, b) == 1;
  return false;
}

// The attribute layout's read of PLOTS under a condition: "<read> WHERE [<filter>[ AND
// ](<client's condition>)]", the filter one of the type's operators over the shape
// column and the bound envelope (:minx to :maxy) or the type's constructor of the search
// shape (:st1 to :st14, a rectangle: its envelope attributes are the shape). Answered by
// the unconditioned read over the rows that meet both. False for any other text.
inline bool stgeom_plots_filtered_read(const std::shared_ptr<StgeomCatalogue>& st, MvRoadModel& road,
                                       const std::string& sql, std::vector<std::string>* cols,
                                       vyr::oci::ScriptedCall* c) {
  static const std::regex read(R"((SELECT .+ FROM VYR\.PLOTS PLOTS) WHERE (.+))");
  static const std::regex filter(
      R"(VYR\.st_(\w+)\((PLOTS\.SHAPE, :minx, :miny, :maxx, :maxy |PLOTS\.SHAPE,VYR\.st_geometry\(:st1,:st2,:st3,:st4,)"
      R"(:st5,:st6,:st7,:st8,:st9,:st10,:st11,:st12,:st13,:st14\)|VYR\.st_geometry\(:st1,:st2,:st3,:st4,:st5,:st6,:st7,)"
      R"(:st8,:st9,:st10,:st11,:st12,:st13,:st14\),PLOTS\.SHAPE)\) = 1(?: AND (.+))?)");
  std::smatch m, f;
  if (sql.rfind("SELECT ", 0) != 0 || !std::regex_match(sql, m, read)) return false;
  std::string condition = m[2];
  const bool filtered = std::regex_match(condition, f, filter);
  std::string op;
  bool search_first = false, envelope = false;
  if (filtered) {
    op = f[1];
    envelope = f[2].str().find(":minx") != std::string::npos;
    search_first = f[2].str().rfind("VYR.st_geometry", 0) == 0;
    condition = f[3].matched ? f[3].str() : "";
  }
  auto& rows = road.made->rows["VYR.PLOTS"];
  if (!c || c->describe_only) return stgeom_road_forms(st, road, m[1], cols, c);
  double box[4] = {};
  if (filtered) {
    const char* const names[2][4] = {{":MINX", ":MINY", ":MAXX", ":MAXY"}, {":ST3", ":ST4", ":ST5", ":ST6"}};
    for (int k = 0; k < 4; ++k) box[k] = std::atof(c->value(names[envelope ? 0 : 1][k]).c_str());
    if (!envelope && (c->value(":ST1") != std::to_string(KX_SHAPE_AREA) || c->value(":ST2") != "5")) {
      road.faults += "the ST query model knows no search shape but a rectangle\n";
      return true;
    }
  }
  std::set<int32_t> kept;
  std::string why;
  if (!condition.empty() && !rows_meeting(case_spatial_tables()["VYR.PLOTS"], condition, &kept, &why)) {
    road.faults += "the ST query model reads no condition: " + why + "\n";
    return true;
  }
  std::set<std::string> passing;
  GEOSContextHandle_t h = GEOS_init_r();
  GEOSWKTReader* reader = GEOSWKTReader_create_r(h);
  char text[256];
  std::snprintf(text, sizeof text, "POLYGON ((%.17g %.17g, %.17g %.17g, %.17g %.17g, %.17g %.17g, %.17g %.17g))", box[0],
                box[1], box[2], box[1], box[2], box[3], box[0], box[3], box[0], box[1]);
  GEOSGeometry* search = GEOSWKTReader_read_r(h, reader, text);
  for (const auto& row : case_spatial_tables()["VYR.PLOTS"]) {
    if (!condition.empty() && !kept.count(row.id)) continue;
    if (filtered) {
      GEOSGeometry* shape = GEOSWKTReader_read_r(h, reader, row.wkt.c_str());
      const bool holds = shape && stgeom_relation_holds(op, search_first, h, shape, search);
      if (shape) GEOSGeom_destroy_r(h, shape);
      if (!holds) continue;
    }
    passing.insert(std::to_string(row.id));
  }
  GEOSGeom_destroy_r(h, search);
  GEOSWKTReader_destroy_r(h, reader);
  GEOS_finish_r(h);
  std::vector<MadeTables::Row> all = rows, met;
  for (const auto& row : all)
    if (passing.count(row.at("OBJECTID"))) met.push_back(row);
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
  static const std::regex form(
      R"(SELECT /\*\+ [^*]*\*/ PLOTS\.OBJECTID, PLOTS\.SHAPE\.entity, PLOTS\.SHAPE\.numpts, PLOTS\.SHAPE\.minx, )"
      R"(PLOTS\.SHAPE\.miny, PLOTS\.SHAPE\.maxx, PLOTS\.SHAPE\.maxy, PLOTS\.SHAPE\.area, PLOTS\.SHAPE\.len  FROM )"
      R"(\(SELECT DISTINCT vyr_row_id FROM (\w+)\.vyr_logfile_data  WHERE \1\.vyr_logfile_data\.logfile_data_id = )"
      R"(:lf_data_id\) LF_, VYR\.PLOTS PLOTS where  \( LF_\.vyr_row_id = PLOTS\.OBJECTID \)  and  )"
      R"(PLOTS\.SHAPE\.entity != 0)");
  std::smatch m;
  if (sql.rfind("SELECT /*+", 0) != 0 || !std::regex_match(sql, m, form)) return false;
  *cols = {"OBJECTID NUMBER", "ENTITY NUMBER", "NUMPTS NUMBER", "MINX NUMBER", "MINY NUMBER",
           "MAXX NUMBER",     "MAXY NUMBER",   "AREA NUMBER",   "LEN NUMBER"};
  if (!c || c->describe_only || !road.binds(*c, {{":LF_DATA_ID", "*"}})) return true;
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
  static const std::regex form(
      R"(SELECT (?:/\*\+ [^*]*\*/ )?MIN\(a\.SHAPE\.minx\), MIN\(a\.SHAPE\.miny\), MAX\(a\.SHAPE\.maxx\), )"
      R"(MAX\(a\.SHAPE\.maxy\), MIN\(a\.SHAPE\.minz\), MAX\(a\.SHAPE\.maxz\) FROM (?:\(SELECT DISTINCT vyr_row_id )"
      R"(FROM (\w+)\.vyr_logfile_data  WHERE \1\.vyr_logfile_data\.logfile_data_id = :lf_data_id\) LF_, )?VYR\.PLOTS a )"
      R"(where (LF_\.vyr_row_id = a\.OBJECTID and )?a\.SHAPE\.entity != 0)");
  std::smatch m;
  if (sql.rfind("SELECT ", 0) != 0 || !std::regex_match(sql, m, form) || m[1].matched != m[2].matched) return false;
  *cols = {"MINX NUMBER", "MINY NUMBER", "MAXX NUMBER", "MAXY NUMBER", "MINZ NUMBER", "MAXZ NUMBER"};
  const bool by_log = m[1].matched;
  if (!c || c->describe_only ||
      !road.binds(*c, by_log ? std::map<std::string, std::string>{{":LF_DATA_ID", "*"}}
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
// layer with and without the type's filters.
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
    return stgeom_plots_filtered_read(st, *road, sql, cols, c) || stgeom_logged_stats_query(*road, *logs, sql, cols, c) ||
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
