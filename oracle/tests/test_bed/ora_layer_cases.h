// Suite cases on layers of the DBMS's geometry type that the scripted Oracle bed answers
// over the road's model (ora_mv_road_model.h): the rows of LAYERS and SPATIAL_REFERENCES
// and the SDO metadata of a case's spatial column, kept by a model and changed only by
// the forms the back-end sends.
#pragma once

#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "test_bed/ora_mv_road_model.h"
#include "test_bed/ora_open_script.h"
#include "test_bed/ora_server_cases.h"
#include "test_bed/ora_tool_cases.h"
#include "vyr/oci/scripted.h"

namespace vyr::ora::testing {

// The layers and spatial references the case's layer rows make, as LAYERS and
// SPATIAL_REFERENCES keep them, and the SDO metadata of the case's spatial columns: each
// form the back-end sends is answered from them and written to them, its binds checked.
struct LayerRowsModel {
  MvRoadModel* road = nullptr;
  static bool has(const std::string& sql, const char* part) { return sql.find(part) != std::string::npos; }
  using Row = std::map<std::string, std::string>;
  std::map<int64_t, Row> refs;    // by srid
  std::map<int64_t, Row> layers;  // by layer id
  // The install's reference of srid 0.
  LayerRowsModel() {
    refs[0] = {{"DESCRIPTION", "Default Spatial Reference SRID 0"}, {"AUTH_NAME", "ST_GEOMETRY"}, {"AUTH_SRID", "0"},
               {"FALSEX", "-400"}, {"FALSEY", "-400"}, {"XYUNITS", "1e+09"}, {"FALSEZ", "-100000"},
               {"ZUNITS", "10000"}, {"FALSEM", "-100000"}, {"MUNITS", "10000"}, {"OBJECT_FLAGS", "1"},
               {"SRTEXT", "UNKNOWN"}, {"XYCLUSTER_TOL", "8.983153e-9"}, {"ZCLUSTER_TOL", "0.001"},
               {"MCLUSTER_TOL", "0.001"}};
  }

  // A package block's record fields as it assigns them ("rec.field := :bind;"), each the
  // value bound, by the field's upper-case name; the binds must be exactly those.
  // `extra` names the block's other binds.
  bool record_of(const std::string& sql, const std::map<std::string, Row*>& records, vyr::oci::ScriptedCall& c,
                 const std::vector<std::string>& extra = {}) {
    static const std::regex assigned("([a-z_]+)\\.([a-z_0-9]+) := (:[a-z_0-9]+);");
    std::map<std::string, std::string> want;
    for (const std::string& bind : extra) want[bind] = "*";
    for (auto it = std::sregex_iterator(sql.begin(), sql.end(), assigned); it != std::sregex_iterator(); ++it) {
      const auto record = records.find((*it)[1]);
      if (record == records.end()) continue;
      const std::string bind = MvRoadModel::upper((*it)[3]);
      want[bind] = "*";
      (*record->second)[MvRoadModel::upper((*it)[2])] = c.value(bind.c_str());
    }
    return road->binds(c, want);
  }
  // Rows of LAYERS meeting a case's condition; -1 for one the model does not read.
  int64_t count(const std::string& condition) const {
    int64_t n = 0;
    for (const auto& [id, row] : layers) {
      bool ok = true;
      n += MadeTables::meets(row, condition, &ok);
      if (!ok) return -1;
    }
    return n;
  }

  bool route(const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    // A reference added under the srid the caller drew; one of that srid is refused.
    if (sql.rfind("DECLARE spatial VYR.layers_util.spatial_record_t; BEGIN /* Wendal plsql */ spatial.srid := :srid;",
                  0) == 0 &&
        has(sql, " VYR.layers_util.insert_spatial_ref (spatial); :sql_code := VYR.vyr_util.QO_SUCCESS; ")) {
      cols->clear();
      Row row;
      if (!c || !record_of(sql, {{"spatial", &row}}, *c)) return true;
      const int64_t srid = std::atoll(row["SRID"].c_str());
      if (refs.count(srid)) {
        c->output(":sql_code", "-1");
        c->output(":error_string", "ORA-00001: unique constraint (VYR.SPATIAL_REFERENCES_PK) violated");
        return true;
      }
      row.erase("SRID");
      for (auto it = row.begin(); it != row.end();) it = it->second == "<null>" ? row.erase(it) : std::next(it);
      refs[srid] = row;
      c->output(":sql_code", "0");
      return true;
    }
    // A spatial column made by plain SQL has no SDO metadata row.
    if (sql == "SELECT table_name,column_name,diminfo ,srid FROM USER_SDO_GEOM_METADATA             WHERE "
               "TABLE_NAME = UPPER(:table_name) AND COLUMN_NAME = UPPER(:column_name)") {
      *cols = {"TABLE_NAME", "COLUMN_NAME", "DIMINFO", "SRID NUMBER(38,0)"};
      if (c) road->binds(*c, {{":TABLE_NAME", "*"}, {":COLUMN_NAME", "*"}});
      return true;
    }
    // A reference without an authority found by its values.
    if (sql == "select srid from VYR.spatial_references where falsex = :falsex and falsey = :falsey and xyunits = "
               ":xyunits and falsez = :falsez and zunits = :zunits and falsem = :falsem and munits = :munits and "
               "srtext = :srtext and object_flags = :object_flags and auth_srid is null and auth_name is null and "
               "NVL(xycluster_tol,0.0) = :xycluster_tol and NVL(zcluster_tol,0.0) = :zcluster_tol and "
               "NVL(mcluster_tol,0.0) = :mcluster_tol") {
      *cols = {"SRID NUMBER(38,0)"};
      static const std::vector<std::string> keys = {"FALSEX", "FALSEY", "XYUNITS", "FALSEZ", "ZUNITS", "FALSEM",
                                                    "MUNITS", "SRTEXT", "OBJECT_FLAGS"};
      if (!c || !road->binds(*c, {{":FALSEX", "*"}, {":FALSEY", "*"}, {":XYUNITS", "*"}, {":FALSEZ", "*"},
                                  {":ZUNITS", "*"}, {":FALSEM", "*"}, {":MUNITS", "*"}, {":SRTEXT", "*"},
                                  {":OBJECT_FLAGS", "*"}, {":XYCLUSTER_TOL", "*"}, {":ZCLUSTER_TOL", "*"},
                                  {":MCLUSTER_TOL", "*"}}))
        return true;
      for (const auto& [srid, row] : refs) {
        bool same = row.count("AUTH_NAME") == 0;
        for (const std::string& k : keys) same = same && row.count(k) && row.at(k) == c->value((":" + k).c_str());
        for (const char* k : {"XYCLUSTER_TOL", "ZCLUSTER_TOL", "MCLUSTER_TOL"}) {
          const std::string held = row.count(k) && row.at(k) != "<null>" ? row.at(k) : "0";
          same = same && held == c->value((std::string(":") + k).c_str());
        }
        if (same) c->rows.push_back({std::to_string(srid)});
      }
      return true;
    }
    // A layer row and its geometry column's row; a layer id or a spatial column that has
    // one already is refused.
    if (sql.rfind("DECLARE layer  VYR.layers_util.layer_record_t; geocol  VYR.layers_util.geocol_record_t; BEGIN "
                  "/* Wendal plsql */ layer.layer_id := :layer_id;",
                  0) == 0 &&
        has(sql, " VYR.layers_util.insert_layer (layer, geocol, :g_table_name); :sql_code := VYR.vyr_util.QO_SUCCESS; ")) {
      cols->clear();
      Row layer, geocol;
      if (!c || !record_of(sql, {{"layer", &layer}, {"geocol", &geocol}}, *c, {":G_TABLE_NAME"})) return true;
      const int64_t id = std::atoll(layer["LAYER_ID"].c_str());
      bool taken = layers.count(id) > 0;
      for (const auto& [other, row] : layers)
        taken = taken || (MvRoadModel::upper(row.at("OWNER")) == MvRoadModel::upper(layer["OWNER"]) &&
                          MvRoadModel::upper(row.at("TABLE_NAME")) == MvRoadModel::upper(layer["TABLE_NAME"]) &&
                          MvRoadModel::upper(row.at("SPATIAL_COLUMN")) == MvRoadModel::upper(layer["SPATIAL_COLUMN"]));
      if (taken) {
        c->output(":sql_code", "-1");
        c->output(":error_string", "ORA-00001: unique constraint (VYR.LAYERS_PK) violated");
        return true;
      }
      layers[id] = layer;
      c->output(":sql_code", "0");
      return true;
    }
    if (sql == "select max(srid) from VYR.spatial_references") {
      *cols = {"MAX NUMBER"};
      if (c) c->rows.push_back({refs.empty() ? "<null>" : std::to_string(refs.rbegin()->first)});
      return true;
    }
    // The references' lock for the writes that follow: the model's writes are one at a time.
    if (sql == "BEGIN /* Wendal plsql */ VYR.layers_util.lock_spatial_ref; :sql_code := VYR.vyr_util.QO_SUCCESS; "
               "EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;") {
      cols->clear();
      if (c && road->binds(*c, {})) c->output(":sql_code", "0");
      return true;
    }
    return false;
  }
};

// The layer rows of the running case, null when it keeps none.
inline std::shared_ptr<LayerRowsModel>& case_layer_rows() {
  static std::shared_ptr<LayerRowsModel> model;
  return model;
}

// The admin's PLOTS of 2,500 shapes and a long value on its first two rows, its layer
// row written through the back-end's export; a plain query reads the long values.
inline void script_long_value_in_pieces(vyr::oci::ScriptedOci& s) {
  auto road = road_model(s, {{"1", "VYR"}});
  auto layers = std::make_shared<LayerRowsModel>();
  layers->road = road.get();
  case_layer_rows() = layers;
  road->case_forms = [layers](const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    return layers->route(sql, cols, c) || spatial_table_query(sql, cols, c);
  };
  case_spatial_tables()["VYR.PLOTS"];
  case_modelled_spatial_tables().insert("VYR.PLOTS");
  OpenAnswers open;
  script_open(s, open);
  script_thread_start(s, "VYR", "1");
  road->install(s);
}

// The cases on layers of the DBMS's geometry type, by "Suite.Case".
inline const std::map<std::string, CaseScript>& layer_case_scripts() {
  static const std::map<std::string, CaseScript> table = {
      {"QueryOnOracle.SqlQueryDeliversALongValueInPieces", script_long_value_in_pieces},
  };
  return table;
}

}  // namespace vyr::ora::testing
