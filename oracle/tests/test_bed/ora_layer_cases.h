// Suite cases on layers of the DBMS's geometry type that the scripted Oracle bed answers
// over the road's model (ora_mv_road_model.h): the rows of LAYERS and SPATIAL_REFERENCES
// and the SDO metadata of a case's spatial column, kept by a model and changed only by
// the forms the back-end sends.
#pragma once

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "test_bed/ora_mv_road_model.h"
#include "test_bed/ora_open_script.h"
#include "test_bed/ora_server_cases.h"
#include "test_bed/ora_tool_cases.h"
#include "vyr/oci/scripted.h"
#include "vyr/testing/sql_model.h"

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
  int64_t next_layer_id = 1;
  // USER_SDO_GEOM_METADATA by owner, table and column: the DIMINFO's text and the srid.
  std::map<std::tuple<std::string, std::string, std::string>, std::pair<std::string, std::string>> metadata;
  // The definitions of a coordinate system's code that another storage's catalogue
  // holds for its columns, beside the SDO metadata's.
  std::function<std::vector<std::string>(const std::string& code)> column_systems;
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
    static const vyr::testing::TextPattern assigned("([a-z_]+)\\.([a-z_0-9]+) := (:[a-z_0-9]+);", vyr::testing::TextCase::kept);
    std::map<std::string, std::string> want;
    for (const std::string& bind : extra) want[bind] = MvRoadModel::kind_of(bind);
    for (auto it = vyr::testing::TextMatches(sql.begin(), sql.end(), assigned); it != vyr::testing::TextMatches(); ++it) {
      const auto record = records.find((*it)[1]);
      if (record == records.end()) continue;
      const std::string bind = MvRoadModel::upper((*it)[3]);
      want[bind] = MvRoadModel::kind_of(bind);
      (*record->second)[MvRoadModel::upper((*it)[2])] = c.value(bind.c_str());
    }
    return road->binds(c, want);
  }
  // Rows of LAYERS meeting a case's condition, terms joined by AND; -1 for one the
  // model does not read.
  int64_t count(const std::string& condition) const {
    int64_t n = 0;
    for (const auto& [id, row] : layers) {
      bool all = true;
      for (size_t at = 0; at <= condition.size();) {
        size_t end = condition.find(" AND ", at);
        if (end == std::string::npos) end = condition.size();
        bool ok = true;
        all = MadeTables::meets(row, condition.substr(at, end - at), &ok) && all;
        if (!ok) return -1;
        at = end + 5;
      }
      n += all;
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
    // A spatial column's SDO metadata row, of the session's user or of an owner: none for
    // a column made by plain SQL until the back-end writes one.
    const bool own_metadata = sql == "SELECT table_name,column_name,diminfo ,srid FROM USER_SDO_GEOM_METADATA        "
                                     "     WHERE TABLE_NAME = UPPER(:table_name) AND COLUMN_NAME = UPPER(:column_name)";
    if (own_metadata ||
        sql == "SELECT table_name,column_name,diminfo ,srid FROM ALL_SDO_GEOM_METADATA             WHERE OWNER = "
               "UPPER(:owner_name) AND TABLE_NAME = UPPER(:table_name) AND COLUMN_NAME = UPPER(:column_name)") {
      *cols = {"TABLE_NAME", "COLUMN_NAME", "DIMINFO SDO_DIM_ARRAY", "SRID NUMBER(38,0)"};
      if (!c) return true;
      std::map<std::string, std::string> want = {{":TABLE_NAME", "#name"}, {":COLUMN_NAME", "#name"}};
      if (!own_metadata) want[":OWNER_NAME"] = "#name";
      if (!road->binds(*c, want)) return true;
      const std::string owner = own_metadata ? road->tree->session_user() : MvRoadModel::upper(c->value(":OWNER_NAME"));
      const auto found = metadata.find({owner, MvRoadModel::upper(c->value(":TABLE_NAME")),
                                        MvRoadModel::upper(c->value(":COLUMN_NAME"))});
      if (found != metadata.end())
        c->rows.push_back({std::get<1>(found->first), std::get<2>(found->first), found->second.first,
                           found->second.second});
      return true;
    }
    // The dimension count of the session user's column's metadata row.
    if (sql == "SELECT count(d.sdo_lb) FROM USER_SDO_GEOM_METADATA m, TABLE(m.diminfo) d WHERE upper(m.table_name) = "
               "upper(:table_name) AND upper(m.column_name) = upper(:column_name)") {
      *cols = {"COUNT NUMBER"};
      // Either case: the statement folds them.
      if (!c || !road->binds(*c, {{":TABLE_NAME", "#word"}, {":COLUMN_NAME", "#word"}})) return true;
      const auto found = metadata.find({road->tree->session_user(), MvRoadModel::upper(c->value(":TABLE_NAME")),
                                        MvRoadModel::upper(c->value(":COLUMN_NAME"))});
      int64_t n = 0;
      if (found != metadata.end())
        for (size_t at = found->second.first.find("SDO_DIM_ELEMENT("); at != std::string::npos;
             at = found->second.first.find("SDO_DIM_ELEMENT(", at + 1))
          ++n;
      c->rows.push_back({std::to_string(n)});
      return true;
    }
    // The metadata row the back-end writes for a column that has none: its two
    // dimensions as bound.
    if (sql == "INSERT INTO USER_SDO_GEOM_METADATA (table_name,column_name,srid,diminfo) VALUES (:1,:2,:3,"
               "MDSYS.SDO_DIM_ARRAY(MDSYS.SDO_DIM_ELEMENT(:4,:5,:6,:7),MDSYS.SDO_DIM_ELEMENT(:8,:9,:10,:11)))") {
      cols->clear();
      if (!c) return true;
      std::map<std::string, std::string> want;
      for (int i = 1; i <= 11; ++i) want["#" + std::to_string(i)] = "#free";
      if (!road->binds(*c, want)) return true;
      const auto text = [](const std::string& v) {
        std::string q = "'";
        for (char ch : v) q += ch == '\'' ? std::string("''") : std::string(1, ch);
        return q + "'";
      };
      const auto element = [&](int at) {
        return "MDSYS.SDO_DIM_ELEMENT(" + text(c->value(("#" + std::to_string(at)).c_str())) + ", " +
               c->value(("#" + std::to_string(at + 1)).c_str()) + ", " + c->value(("#" + std::to_string(at + 2)).c_str()) +
               ", " + c->value(("#" + std::to_string(at + 3)).c_str()) + ")";
      };
      const std::tuple<std::string, std::string, std::string> key = {
          road->tree->session_user(), MvRoadModel::upper(c->value("#1")), MvRoadModel::upper(c->value("#2"))};
      if (metadata.count(key)) {
        c->error = 1;
        c->error_message = "ORA-13223: duplicate entry for " + std::get<1>(key) + " in SDO_GEOM_METADATA";
        return true;
      }
      metadata[key] = {element(4) + ", " + element(8), c->value("#3")};
      c->row_count = 1;
      return true;
    }
    // A column's metadata row of the current user's deleted, if it has one.
    if (sql == "DELETE FROM USER_SDO_GEOM_METADATA WHERE table_name = :table_name AND column_name = :column_name") {
      cols->clear();
      if (!c || !road->binds(*c, {{":TABLE_NAME", "#name"}, {":COLUMN_NAME", "#name"}})) return true;
      c->row_count = long(metadata.erase({road->tree->session_user(), MvRoadModel::upper(c->value(":TABLE_NAME")),
                                             MvRoadModel::upper(c->value(":COLUMN_NAME"))}));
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
      if (!c || !road->binds(*c, {{":FALSEX", "#number"},
                                  {":FALSEY", "#number"},
                                  {":XYUNITS", "#number"},
                                  {":FALSEZ", "#number"},
                                  {":ZUNITS", "#number"},
                                  {":FALSEM", "#number"},
                                  {":MUNITS", "#number"},
                                  {":SRTEXT", "#free"},
                                  {":OBJECT_FLAGS", "#int"},
                                  {":XYCLUSTER_TOL", "#number"},
                                  {":ZCLUSTER_TOL", "#number"},
                                  {":MCLUSTER_TOL", "#number"}}))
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
    // A reference of an authority found by its values and the authority's id.
    if (sql == "select srid from VYR.spatial_references where falsex = :falsex and falsey = :falsey and xyunits = "
               ":xyunits and falsez = :falsez and zunits = :zunits and falsem = :falsem and munits = :munits and "
               "object_flags = :object_flags and auth_srid = :auth_srid and auth_name = :auth_name and "
               "NVL(xycluster_tol,0.0) = :xycluster_tol and NVL(zcluster_tol,0.0) = :zcluster_tol and "
               "NVL(mcluster_tol,0.0) = :mcluster_tol") {
      *cols = {"SRID NUMBER(38,0)"};
      static const std::vector<std::string> keys = {"FALSEX", "FALSEY", "XYUNITS", "FALSEZ",   "ZUNITS",   "FALSEM",
                                                    "MUNITS", "OBJECT_FLAGS", "AUTH_SRID", "AUTH_NAME"};
      if (!c || !road->binds(*c, {{":FALSEX", "#number"},
                                  {":FALSEY", "#number"},
                                  {":XYUNITS", "#number"},
                                  {":FALSEZ", "#number"},
                                  {":ZUNITS", "#number"},
                                  {":FALSEM", "#number"},
                                  {":MUNITS", "#number"},
                                  {":OBJECT_FLAGS", "#int"},
                                  {":AUTH_SRID", "#int"},
                                  {":AUTH_NAME", "#name"},
                                  {":XYCLUSTER_TOL", "#number"},
                                  {":ZCLUSTER_TOL", "#number"},
                                  {":MCLUSTER_TOL", "#number"}}))
        return true;
      for (const auto& [srid, row] : refs) {
        bool same = true;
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
    // A table made by plain SQL has no identity column.
    if (sql == "SELECT column_name FROM ALL_TAB_COLUMNS WHERE owner = :owner_name AND table_name = :table_name AND "
               "identity_column = :id_col") {
      *cols = {"COLUMN_NAME"};
      if (c) road->binds(*c, {{":OWNER_NAME", "#name"}, {":TABLE_NAME", "#name"}, {":ID_COL", "#name"}});
      return true;
    }
    // A layer read with its references, the rows that meet the bound terms of its form.
    // The read by id puts its term before the join's.
    static const std::string by_id = [] {
      std::string t = kLayerReadColumns;
      t.replace(t.rfind(" WHERE ly.srid = sr.srid"), std::string::npos,
                " WHERE ly.layer_id = :layer_id AND ly.srid = sr.srid");
      return t;
    }();
    if (sql.rfind(kLayerReadColumns, 0) == 0 || sql == by_id) {
      const std::string rest = sql == by_id ? std::string(" AND ly.layer_id = :layer_id")
                                            : sql.substr(std::string(kLayerReadColumns).size());
      static const vyr::testing::TextPattern term("(?:ly\\.)?([a-z_]+) = (:[a-z_0-9]+)", vyr::testing::TextCase::kept);
      // " AND" terms of "column = :bind", the whole of them in parentheses or not; the
      // list of every layer in id order (the model keeps them so).
      static const vyr::testing::TextPattern shape("( AND (\\( )?(?:ly\\.)?[a-z_]+ = :[a-z_0-9]+ ?( +AND (?:ly\\.)?[a-z_]+ = "
                                    ":[a-z_0-9]+ ?)*( \\))?)?( ORDER BY layer_id)?", vyr::testing::TextCase::kept);
      if (!vyr::testing::text_match(rest, shape)) return false;
      *cols = {"LAYER_ID NUMBER(38,0)", "DESCRIPTION", "GSIZE1 NUMBER", "GSIZE2 NUMBER", "GSIZE3 NUMBER", "MINX NUMBER",
               "MINY NUMBER", "MAXX NUMBER", "MAXY NUMBER", "MINZ NUMBER", "MINM NUMBER", "MAXZ NUMBER", "MAXM NUMBER",
               "EFLAGS NUMBER(38,0)", "LAYER_MASK NUMBER(38,0)", "DATABASE_NAME", "TABLE_NAME", "OWNER",
               "SPATIAL_COLUMN", "CDATE NUMBER(38,0)", "LAYER_CONFIG", "OPTIMAL_ARRAY_SIZE NUMBER(38,0)",
               "STATS_DATE NUMBER(38,0)", "MINIMUM_ID NUMBER(38,0)", "BASE_LAYER_ID NUMBER(38,0)", "FALSEX NUMBER",
               "FALSEY NUMBER", "XYUNITS NUMBER", "FALSEZ NUMBER", "ZUNITS NUMBER", "FALSEM NUMBER", "MUNITS NUMBER",
               "SRTEXT", "SRID NUMBER(38,0)", "OBJECT_FLAGS NUMBER(38,0)", "XYCLUSTER_TOL NUMBER",
               "ZCLUSTER_TOL NUMBER", "MCLUSTER_TOL NUMBER", "FALSEX NUMBER", "FALSEY NUMBER", "XYUNITS NUMBER",
               "FALSEZ NUMBER", "ZUNITS NUMBER", "FALSEM NUMBER", "MUNITS NUMBER", "SECONDARY_SRID NUMBER(38,0)",
               "OBJECT_FLAGS NUMBER(38,0)"};
      if (!c) return true;
      std::map<std::string, std::string> want, match;  // bind, and column -> bind
      for (auto it = vyr::testing::TextMatches(rest.begin(), rest.end(), term); it != vyr::testing::TextMatches(); ++it) {
        const std::string bind = MvRoadModel::upper((*it)[2]);
        want[bind] = MvRoadModel::kind_of(bind);
        match[MvRoadModel::upper((*it)[1])] = bind;
      }
      if (!road->binds(*c, want)) return true;
      const auto field = [](const Row& r, const char* k) {
        const auto f = r.find(k);
        return f == r.end() ? std::string("<null>") : f->second;
      };
      for (const auto& [id, l] : layers) {
        bool meets = true;
        for (const auto& [column, bind] : match) meets = meets && field(l, column.c_str()) == c->value(bind.c_str());
        const auto ref = refs.find(std::atoll(field(l, "SRID").c_str()));
        if (!meets || ref == refs.end()) continue;
        const Row* second = nullptr;
        if (const auto s2 = refs.find(std::atoll(field(l, "SECONDARY_SRID").c_str()));
            field(l, "SECONDARY_SRID") != "<null>" && s2 != refs.end())
          second = &s2->second;
        std::vector<std::string> row;
        for (const char* k : {"LAYER_ID", "DESCRIPTION", "GSIZE1", "GSIZE2", "GSIZE3", "MINX", "MINY", "MAXX", "MAXY",
                              "MINZ", "MINM", "MAXZ", "MAXM", "EFLAGS", "LAYER_MASK", "DATABASE_NAME", "TABLE_NAME",
                              "OWNER", "SPATIAL_COLUMN", "CDATE", "LAYER_CONFIG", "OPTIMAL_ARRAY_SIZE", "STATS_DATE",
                              "MINIMUM_ID", "BASE_LAYER_ID"})
          row.push_back(field(l, k));
        for (const char* k : {"FALSEX", "FALSEY", "XYUNITS", "FALSEZ", "ZUNITS", "FALSEM", "MUNITS", "SRTEXT"})
          row.push_back(field(ref->second, k));
        row.push_back(field(l, "SRID"));
        for (const char* k : {"OBJECT_FLAGS", "XYCLUSTER_TOL", "ZCLUSTER_TOL", "MCLUSTER_TOL"})
          row.push_back(field(ref->second, k));
        for (const char* k : {"FALSEX", "FALSEY", "XYUNITS", "FALSEZ", "ZUNITS", "FALSEM", "MUNITS"})
          row.push_back(second ? field(*second, k) : "<null>");
        row.push_back(field(l, "SECONDARY_SRID"));
        row.push_back(second ? field(*second, "OBJECT_FLAGS") : "<null>");
        c->rows.push_back(row);
      }
      return true;
    }
    // A table of the session's schema described by the columns an edit names.
    static const vyr::testing::TextPattern described("SELECT ([a-z_, ]+) FROM ([a-z0-9_]+)", vyr::testing::TextCase::kept);
    vyr::testing::TextMatch d;
    if (sql.rfind("SELECT ", 0) == 0 && vyr::testing::text_match(sql, d, described)) {
      const std::string table = road->tree->session_user() + "." + MvRoadModel::upper(d[2]);
      const auto found = road->columns.find(table);
      if (found == road->columns.end()) return false;
      cols->clear();
      const std::string list = d[1].str() + ",";
      for (size_t at = 0; at < list.size();) {
        const size_t comma = list.find(',', at);
        std::string name = list.substr(at, comma - at);
        name.erase(0, name.find_first_not_of(' '));
        bool known = false;
        for (const MvRoadModel::Column& col : found->second)
          if (col.name == MvRoadModel::upper(name)) cols->push_back(col.name + " " + col.type), known = true;
        if (!known) return false;
        at = comma + 1;
      }
      if (c && !c->describe_only) road->faults += "the layers' model: a table's rows read by \"" + sql + "\"\n";
      return true;
    }
    // A layer's extent written as a stream's shapes grew it.
    if (has(sql, " VYR.layers_util.update_layer_extent (layer_id, minx, miny, maxx, maxy, minz, minm, maxz, maxm); "
                 ":sql_code := VYR.vyr_util.QO_SUCCESS; ") &&
        sql.rfind("DECLARE layer_id  VYR.layers_util.layer_id_t; ", 0) == 0) {
      cols->clear();
      if (!c || !road->binds(*c, {{":WANTED_LAYER_ID", "#int"},
                                  {":NEW_MINX", "#number?"},
                                  {":NEW_MINY", "#number?"},
                                  {":NEW_MAXX", "#number?"},
                                  {":NEW_MAXY", "#number?"},
                                  {":NEW_MINZ", "#number?"},
                                  {":NEW_MINM", "#number?"},
                                  {":NEW_MAXZ", "#number?"},
                                  {":NEW_MAXM", "#number?"}}))
        return true;
      const auto layer = layers.find(std::atoll(c->value(":WANTED_LAYER_ID").c_str()));
      if (layer == layers.end()) {
        c->output(":sql_code", "-20001");
        c->output(":error_string", "ORA-20001: no such layer");
        return true;
      }
      for (const char* k : {"MINX", "MINY", "MAXX", "MAXY", "MINZ", "MINM", "MAXZ", "MAXM"})
        layer->second[k] = c->value((std::string(":NEW_") + k).c_str());
      c->output(":sql_code", "0");
      return true;
    }
    // The defaults keyword's rows, as the install leaves them.
    if (sql == "SELECT keyword, parameter_name, UPPER(config_string) FROM VYR.dbtune where keyword = :default_keyword "
               "ORDER BY parameter_name" ||
        sql == "SELECT keyword, parameter_name, config_string FROM VYR.dbtune where keyword = :default_keyword ORDER BY "
               "parameter_name") {
      *cols = {"KEYWORD", "PARAMETER_NAME", "CONFIG_STRING"};
      if (c && road->binds(*c, {{":DEFAULT_KEYWORD", "DEFAULTS"}})) c->rows.push_back({"DEFAULTS", "UNICODE_STRING", "FALSE"});
      return true;
    }
    // The views of a layer, by the layer they show.
    if (sql == "SELECT COUNT(*) FROM VYR.LAYERS WHERE base_layer_id = :layer_id") {
      *cols = {"COUNT NUMBER"};
      if (!c || !road->binds(*c, {{":LAYER_ID", "#int"}})) return true;
      int64_t n = 0;
      for (const auto& [id, row] : layers) {
        const auto base = row.find("BASE_LAYER_ID");
        n += base != row.end() && base->second == c->value(":LAYER_ID");
      }
      c->rows.push_back({std::to_string(n)});
      return true;
    }
    // A layer row's fields written as bound; its names, date, srid and base stay. The
    // form that names the spatial column writes that row's column under the new name.
    const bool renaming =
        sql.rfind("DECLARE layer  VYR.layers_util.layer_record_t; BEGIN /* Wendal plsql */ layer.spatial_column := "
                  ":spatial_column; layer.layer_id := :layer_id;",
                  0) == 0 &&
        has(sql, " VYR.layers_util.update_layer (layer, :new_spatial_column); :sql_code := VYR.vyr_util.QO_SUCCESS; ");
    if (renaming ||
        (sql.rfind("DECLARE layer  VYR.layers_util.layer_record_t; BEGIN /* Wendal plsql */ layer.layer_id := :layer_id;",
                   0) == 0 &&
         has(sql, " VYR.layers_util.update_layer (layer); :sql_code := VYR.vyr_util.QO_SUCCESS; "))) {
      cols->clear();
      Row row;
      if (!c || !record_of(sql, {{"layer", &row}}, *c,
                           renaming ? std::vector<std::string>{":NEW_SPATIAL_COLUMN"} : std::vector<std::string>{}))
        return true;
      if (renaming) row["SPATIAL_COLUMN"] = c->value(":NEW_SPATIAL_COLUMN");
      const auto found = layers.find(std::atoll(row["LAYER_ID"].c_str()));
      if (found == layers.end()) {
        c->output(":sql_code", "-20001");
        c->output(":error_string", "ORA-20001: no such layer");
        return true;
      }
      for (const auto& [k, v] : row) found->second[k] = v;
      c->output(":sql_code", "0");
      return true;
    }
    // The layers and raster columns that use a layer's references.
    static const vyr::testing::TextPattern users(
        "SELECT COUNT\\(DISTINCT a\\.layer_id\\) \\+ COUNT\\(DISTINCT b\\.rastercolumn_id\\) FROM VYR\\.LAYERS a, "
        "VYR\\.RASTER_COLUMNS b WHERE a\\.srid = b\\.srid \\(\\+\\) AND \\(a\\.srid = \\(SELECT srid FROM VYR\\.LAYERS WHERE "
        "layer_id = (\\d+)\\) OR  a\\.secondary_srid = \\(SELECT srid FROM VYR\\.LAYERS WHERE layer_id = \\1\\)\\)", vyr::testing::TextCase::kept);
    if (vyr::testing::TextMatch m; sql.rfind("SELECT COUNT(DISTINCT a.layer_id) ", 0) == 0 && vyr::testing::text_match(sql, m, users)) {
      *cols = {"COUNT NUMBER"};
      if (!c || !road->binds(*c, {})) return true;
      const auto of = layers.find(std::atoll(m[1].str().c_str()));
      int64_t n = 0;
      if (of != layers.end())
        for (const auto& entry : layers) {
          const Row& row = entry.second;
          const auto field = [&row](const char* k) { return row.count(k) ? row.at(k) : std::string("<null>"); };
          n += field("SRID") == of->second.at("SRID") || field("SECONDARY_SRID") == of->second.at("SRID");
        }
      c->rows.push_back({std::to_string(n)});
      return true;
    }
    // A reference of one layer changed in place, and a layer pointed at another.
    if (sql == "BEGIN /* Wendal plsql */ VYR.layers_util.update_spatial_references (:layer_id,:srtext,:xycluster_tol,"
               ":zcluster_tol,:mcluster_tol); :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN "
               ":sql_code := SQLCODE; :error_string := SQLERRM; END;") {
      cols->clear();
      if (!c || !road->binds(*c, {{":LAYER_ID", "#int"},
                                  {":SRTEXT", "#free"},
                                  {":XYCLUSTER_TOL", "#number"},
                                  {":ZCLUSTER_TOL", "#number"},
                                  {":MCLUSTER_TOL", "#number"}}))
        return true;
      const auto layer = layers.find(std::atoll(c->value(":LAYER_ID").c_str()));
      const auto ref = layer == layers.end() ? refs.end() : refs.find(std::atoll(layer->second["SRID"].c_str()));
      if (ref == refs.end()) {
        c->output(":sql_code", "-20001");
        c->output(":error_string", "ORA-20001: no such layer");
        return true;
      }
      for (const char* k : {"SRTEXT", "XYCLUSTER_TOL", "ZCLUSTER_TOL", "MCLUSTER_TOL"})
        ref->second[k] = c->value((std::string(":") + k).c_str());
      c->output(":sql_code", "0");
      return true;
    }
    if (sql == "BEGIN /* Wendal plsql */ VYR.layers_util.update_layer_srid (:layer_id,:srid); :sql_code := "
               "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; "
               "END;") {
      cols->clear();
      if (!c || !road->binds(*c, {{":LAYER_ID", "#int"}, {":SRID", "#int"}})) return true;
      const auto layer = layers.find(std::atoll(c->value(":LAYER_ID").c_str()));
      if (layer == layers.end() || !refs.count(std::atoll(c->value(":SRID").c_str()))) {
        c->output(":sql_code", "-20001");
        c->output(":error_string", "ORA-20001: no such layer or reference");
        return true;
      }
      layer->second["SRID"] = c->value(":SRID");
      c->output(":sql_code", "0");
      return true;
    }
    // A layer's mask written (a geodetic layer's bit, say).
    if (sql == "BEGIN /* Wendal plsql */ VYR.layers_util.update_layer_mask (:layer_id,:layer_mask); :sql_code := "
               "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; "
               "END;") {
      cols->clear();
      if (!c || !road->binds(*c, {{":LAYER_ID", "#int"}, {":LAYER_MASK", "#int"}})) return true;
      const auto layer = layers.find(std::atoll(c->value(":LAYER_ID").c_str()));
      if (layer == layers.end()) {
        c->output(":sql_code", "-20001");
        c->output(":error_string", "ORA-20001: no such layer");
        return true;
      }
      layer->second["LAYER_MASK"] = c->value(":LAYER_MASK");
      c->output(":sql_code", "0");
      return true;
    }
    // A layer row dropped; its column's row goes with it.
    if (sql == "BEGIN /* Wendal plsql */ VYR.layers_util.delete_layer (:layer_id); :sql_code := "
               "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; "
               "END;") {
      cols->clear();
      if (!c || !road->binds(*c, {{":LAYER_ID", "#int"}})) return true;
      if (!layers.erase(std::atoll(c->value(":LAYER_ID").c_str()))) {
        c->output(":sql_code", "-20001");
        c->output(":error_string", "ORA-20001: no such layer");
        return true;
      }
      c->output(":sql_code", "0");
      return true;
    }
    // The view layers over a layer.
    if (sql == "SELECT layer_id from VYR.LAYERS WHERE base_layer_id = :base_layer_id") {
      *cols = {"LAYER_ID NUMBER(38,0)"};
      if (!c || !road->binds(*c, {{":BASE_LAYER_ID", "#int"}})) return true;
      for (const auto& [id, row] : layers)
        if (row.count("BASE_LAYER_ID") && row.at("BASE_LAYER_ID") == c->value(":BASE_LAYER_ID"))
          c->rows.push_back({std::to_string(id)});
      return true;
    }
    // The layer ids the server draws for new layers.
    if (sql == "SELECT VYR.LAYER_ID_GENERATOR.NEXTVAL FROM dual") {
      *cols = {"NEXTVAL NUMBER"};
      if (c) c->rows.push_back({std::to_string(next_layer_id++)});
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
    // The layers made on a base layer.
    if (sql == "SELECT layer_id from VYR.LAYERS WHERE base_layer_id = :base_layer_id") {
      *cols = {"LAYER_ID"};
      if (!c || !road->binds(*c, {{":BASE_LAYER_ID", "#int"}})) return true;
      for (const auto& [id, row] : layers) {
        const auto base = row.find("BASE_LAYER_ID");
        if (base != row.end() && base->second == c->value(":BASE_LAYER_ID")) c->rows.push_back({std::to_string(id)});
      }
      return true;
    }
    // A layer's row deleted; the package refuses an id it does not hold.
    if (sql == "BEGIN /* Wendal plsql */ VYR.layers_util.delete_layer (:layer_id); :sql_code := VYR.vyr_util.QO_SUCCESS; "
               "EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;") {
      cols->clear();
      if (!c || !road->binds(*c, {{":LAYER_ID", "#int"}})) return true;
      c->output(":sql_code", layers.erase(std::atoll(c->value(":LAYER_ID").c_str())) ? "0" : "-20026");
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

// editor1's PARCELS, made by plain SQL (its shape column of `geometry_type`), its layer
// row written through the back-end's export and its registration through the server.
inline std::shared_ptr<LayerRowsModel> parcels_layer_rows(const std::shared_ptr<MvRoadModel>& road,
                                                          const std::string& geometry_type = "SDO_GEOMETRY") {
  auto layers = std::make_shared<LayerRowsModel>();
  layers->road = road.get();
  case_layer_rows() = layers;
  road->case_forms = [layers](const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    return layers->route(sql, cols, c);
  };
  road->user_texts[{"editor1", "CREATE TABLE editor1.parcels (objectid integer NOT NULL, descr varchar(20), shape "
                               "geometry); GRANT USAGE ON SCHEMA editor1 TO vyr, editor2"}] = [road = road.get(),
                                                                                  geometry_type] {
    road->made->tables.emplace("EDITOR1", "PARCELS");
    road->columns["EDITOR1.PARCELS"] = {
        {"OBJECTID", "NUMBER(38,0) NOT NULL"}, {"DESCR", "VARCHAR2(20)"}, {"SHAPE", geometry_type}};
    road->made->rows["EDITOR1.PARCELS"];
    return std::string();
  };
  road->ddl = {"CREATE UNIQUE INDEX R1_vyr_rowid_uk on EDITOR1.PARCELS (objectid) PCTFREE 0 INITRANS 4 NOLOGGING"};
  road->on_ddl = [road = road.get()](const std::string& sql) {
    if (sql.rfind("CREATE UNIQUE INDEX R1_vyr_rowid_uk on EDITOR1.PARCELS", 0) == 0)
      road->indexes["EDITOR1.PARCELS"].emplace_back("R1_VYR_ROWID_UK", true, "OBJECTID");
  };
  return layers;
}

// editor1's PARCELS of two points; two connections of editor1, one of which inserts a
// point beyond the stored extent.
inline void script_stored_extent(vyr::oci::ScriptedOci& s) {
  auto road = road_model(s, {{"1", "EDITOR1"}, {"2", "EDITOR1"}});
  auto layers = parcels_layer_rows(road);
  // The layer's extent as the admin reads it back.
  case_admin_reads()["SELECT maxx::integer || '|' || maxy::integer FROM vyr.vyr_layers WHERE layer_id = 5"] =
      [layers] {
        const auto found = layers->layers.find(5);
        if (found == layers->layers.end()) return std::string();
        const auto whole = [&](const char* k) {
          return std::to_string(std::llround(std::atof(found->second.at(k).c_str())));
        };
        return whole("MAXX") + "|" + whole("MAXY");
      };
  // The layers' stamps are read again once a second, as the case's wait assumes.
  static const ServerConfigRows cfg = [] {
    ServerConfigRows rows;
    *rows.find("TLMINTERVAL") = "1";
    return rows;
  }();
  script_thread_start(s, "EDITOR1", "1", &cfg);
  script_thread_start(s, "EDITOR1", "2", &cfg);
  OpenAnswers open;
  script_open(s, open);
  road->install(s);
}

// The cases on layers of the DBMS's geometry type, by "Suite.Case".
inline const std::map<std::string, CaseScript>& layer_case_scripts() {
  static const std::map<std::string, CaseScript> table = {
      {"LayerUpkeepOnOracle.StoredExtentReachesAnotherConnection", script_stored_extent},
      {"QueryOnOracle.SqlQueryDeliversALongValueInPieces", script_long_value_in_pieces},
  };
  return table;
}

}  // namespace vyr::ora::testing
