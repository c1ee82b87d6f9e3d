// The batched-insert cases again with ST_Geometry layers: editor1's layers made the way
// the binary ones are, but their shape column of the engine's own geometry type, listed
// in the type's catalogue with a reference of its own; the rows come through the type's
// constructor, the model keeping each shape's attributes and points beside the row.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "test_bed/ora_binary_layer_cases.h"
#include "test_bed/ora_buffered_binary_cases.h"
#include "test_bed/ora_layer_cases.h"
#include "test_bed/ora_logfile_model.h"
#include "test_bed/ora_stgeom_road_model.h"
#include "vyr/oci/scripted.h"

namespace vyr::ora::testing {

// The type's srid of the batched-insert layers' reference.
constexpr const char* kBatchedStSrid = "300001";

// An ST_Geometry layer of editor1's as the other beds' make_layer leaves it: the binary
// layer's registration, layer row and reference, the layer in ST_Geometry storage of
// 64-bit coordinates, its reference matched to the type's srid, its column in the type's
// catalogue; no feature or grid tables.
inline void st_batched_layer_made(MvRoadModel& road, LayerRowsModel& layers, StgeomCatalogue& st, const BinaryLayer& l) {
  binary_layer_made(road, layers, l);
  const std::string n = std::to_string(l.layer_id);
  for (const std::string& table : {"F" + n, "S" + n}) {
    road.made->tables.erase({"EDITOR1", table});
    road.made->rows.erase("EDITOR1." + table);
  }
  LayerRowsModel::Row& layer = layers.layers[l.layer_id];
  layer["EFLAGS"] = std::to_string(0x4000000 | 0x80 | l.shape_types);
  LayerRowsModel::Row& ref = layers.refs[std::atoll(layer["SRID"].c_str())];
  ref["AUTH_NAME"] = "ST_GEOMETRY";
  ref["AUTH_SRID"] = kBatchedStSrid;
  bool listed = false;
  for (const auto& r : st.sprefs) listed = listed || r.at("SRID") == kBatchedStSrid;
  if (!listed)
    st.sprefs.push_back({{"SRID", kBatchedStSrid}, {"FALSEX", ref["FALSEX"]}, {"FALSEY", ref["FALSEY"]},
                         {"XYUNITS", ref["XYUNITS"]}, {"FALSEZ", ref["FALSEZ"]}, {"ZUNITS", ref["ZUNITS"]},
                         {"FALSEM", ref["FALSEM"]}, {"MUNITS", ref["MUNITS"]}, {"CS_ID", "0"},
                         {"DEFINITION", ref["SRTEXT"]}});
  st.columns.push_back({{"OWNER", "EDITOR1"}, {"TABLE_NAME", l.table}, {"COLUMN_NAME", "SHAPE"},
                        {"SRID", kBatchedStSrid}, {"PROPERTIES", "0"}});
}

// The road's model of the batched-insert cases on ST_Geometry layers: its forms the
// type's, the log files' and the layers' besides the road's own.
struct StBatchedRoad {
  std::shared_ptr<MvRoadModel> road;
  std::shared_ptr<LayerRowsModel> layers;
  std::shared_ptr<StgeomCatalogue> st;
};
inline StBatchedRoad st_batched_road(vyr::oci::ScriptedOci& s) {
  StBatchedRoad r{road_model(s, {{"1", "EDITOR1"}}), std::make_shared<LayerRowsModel>(),
                  std::make_shared<StgeomCatalogue>()};
  r.layers->road = r.road.get();
  case_layer_rows() = r.layers;
  auto logs = std::make_shared<LogfileRows>();
  logs->road = r.road.get();
  r.road->geometry_type = "VYR.ST_GEOMETRY";
  r.road->case_forms = [layers = r.layers, st = r.st, logs, road = r.road.get()](
                           const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    // The constructor's inserts are the road's own, which keeps the tables' constraints.
    return (sql.rfind("INSERT INTO ", 0) != 0 && stgeom_road_forms(st, *road, sql, cols, c)) ||
           binary_table_edit(*road, sql, cols, c) ||
           logs->route(sql, cols, c) || layers->route(sql, cols, c);
  };
  return r;
}

// editor1's ST_Geometry layer `name` of points and areas with a text that refuses "bad",
// a long value and a shape, as the batched-insert cases make it; a truncate empties it,
// a count reads its rows.
inline void st_batched_layer(StBatchedRoad& r, const std::string& name, int32_t layer_id, int32_t registration_id) {
  MvRoadModel& road = *r.road;
  const std::string table = MvRoadModel::upper(name);
  road.user_texts[{"editor1", "CREATE TABLE editor1." + name +
                                  " (objectid integer NOT NULL, descr varchar(40) CHECK (descr <> 'bad'), doc BLOB, "
                                  "shape geometry); GRANT ALL ON editor1." + name + " TO vyr"}] = [&road, table] {
    binary_table_made(road, table,
                      {{"OBJECTID", "NUMBER(38,0) NOT NULL"},
                       {"DESCR", "VARCHAR2(40)"},
                       {"DOC", "BLOB"},
                       {"SHAPE", "VYR.ST_GEOMETRY"}});
    road.checks["EDITOR1." + table] = {{"DESCR", "bad", "SYS_C0013021"}};
    return std::string();
  };
  st_batched_layer_made(road, *r.layers, *r.st,
                        {.table = table, .layer_id = layer_id, .registration_id = registration_id,
                         .shape_types = KX_TYPE_POINT_FLAG | KX_TYPE_AREA_FLAG});
  road.user_texts[{"editor1", "TRUNCATE TABLE editor1." + name}] = [&road, table] {
    road.made->rows["EDITOR1." + table].clear();
    return std::string();
  };
  road.user_texts[{"editor1", "SELECT count(*) FROM editor1." + name}] = [&road, table] {
    return std::to_string(road.made->rows["EDITOR1." + table].size());
  };
}

inline void st_batched_start(vyr::oci::ScriptedOci& s, StBatchedRoad& r) {
  script_thread_start(s, "EDITOR1", "1");
  r.road->install(s);
}

inline void script_st_failing_row_rules(vyr::oci::ScriptedOci& s) {
  StBatchedRoad r = st_batched_road(s);
  st_batched_layer(r, "parcels", 5, 7);
  buffered_binary_committed_reads(*r.road, "parcels");
  st_batched_start(s, r);
}

inline void script_st_held_back_rows(vyr::oci::ScriptedOci& s) {
  StBatchedRoad r = st_batched_road(s);
  st_batched_layer(r, "held", 8, 10);
  buffered_binary_committed_reads(*r.road, "held");
  binary_layer_extent_read(r.layers, 8);
  case_admin_reads()["UPDATE vyr.vyr_layers SET minx = 0, miny = 0, maxx = 10, maxy = 10 WHERE layer_id = 8"] =
      [layers = r.layers.get()] {
        LayerRowsModel::Row& row = layers->layers[8];
        row["MINX"] = row["MINY"] = "0";
        row["MAXX"] = row["MAXY"] = "10";
        return std::string();
      };
  st_batched_start(s, r);
}

inline void script_st_gathered_rows_logged(vyr::oci::ScriptedOci& s) {
  StBatchedRoad r = st_batched_road(s);
  st_batched_layer(r, "logged", 9, 11);
  st_batched_start(s, r);
}

// editor1's STRICT (layer 10): an id that is the table's primary key, a text that the
// case narrows once the stream has described it, a point; loaded a row at a time and in
// batches, a faulty row or two among the rows.
inline void script_st_row_refused_inside_batch(vyr::oci::ScriptedOci& s) {
  StBatchedRoad r = st_batched_road(s);
  MvRoadModel* model = r.road.get();
  model->user_texts[{"editor1", "CREATE TABLE editor1.strict (objectid integer PRIMARY KEY, descr varchar2(40), shape "
                                "integer); GRANT ALL ON editor1.strict TO vyr"}] = [model] {
    binary_table_made(*model, "STRICT",
                      {{"OBJECTID", "NUMBER(38,0) NOT NULL"}, {"DESCR", "VARCHAR2(40)"}, {"SHAPE", "VYR.ST_GEOMETRY"}});
    model->primary_keys["EDITOR1.STRICT"] = {"SYS_C0013022", {"OBJECTID"}};
    return std::string();
  };
  st_batched_layer_made(*model, *r.layers, *r.st,
                        {.table = "STRICT", .layer_id = 10, .registration_id = 12,
                         .shape_types = KX_TYPE_POINT_FLAG | KX_TYPE_AREA_FLAG});
  model->user_texts[{"editor1", "TRUNCATE TABLE editor1.strict"}] = [model] {
    model->made->rows["EDITOR1.STRICT"].clear();
    return std::string();
  };
  // The text narrowed and widened again while no row is there.
  for (const int32_t width : {10, 40})
    model->user_texts[{"editor1", "ALTER SESSION SET ddl_lock_timeout = 10; ALTER TABLE editor1.strict MODIFY (descr "
                                  "varchar2(" + std::to_string(width) + "))"}] = [model, width] {
      for (MvRoadModel::Column& column : model->columns["EDITOR1.STRICT"])
        if (column.name == "DESCR") column.type = "VARCHAR2(" + std::to_string(width) + ")";
      return std::string();
    };
  buffered_binary_committed_reads(*model, "strict");
  st_batched_start(s, r);
}

// editor1's BATCHED (layer 6) and SINGLE (layer 7): one loaded in batches inside a user
// transaction, the other a row at a time.
inline void script_st_batched_and_single_loads(vyr::oci::ScriptedOci& s) {
  StBatchedRoad r = st_batched_road(s);
  st_batched_layer(r, "batched", 6, 8);
  st_batched_layer(r, "single", 7, 9);
  binary_layer_extent_read(r.layers, 6);
  binary_layer_extent_read(r.layers, 7);
  st_batched_start(s, r);
}

// editor1's PARCELS of two points, an ST_Geometry layer made multiversioned under
// registration 1, and rows loaded in buffers into the edit state of a new version: they
// reach the adds table under that state. The layer's reference is matched to the type's
// srid when the first rows go in.
inline void script_st_state_rows_to_adds(vyr::oci::ScriptedOci& s) {
  auto road = multiversioned_point_parcels(s, "VYR.ST_GEOMETRY");
  auto st = std::make_shared<StgeomCatalogue>();
  st->crefs.push_back({{"NAME", "WGS 84"}, {"ID", "4326"}});
  road->case_forms = [st, sdo = road->case_forms, road = road.get()](const std::string& sql, std::vector<std::string>* cols,
                                                                     vyr::oci::ScriptedCall* c) {
    return (sql.rfind("INSERT INTO ", 0) != 0 && stgeom_road_forms(st, *road, sql, cols, c)) || sdo(sql, cols, c);
  };
  state_rows_to_adds_reads(*road);
  script_thread_start(s, "EDITOR1", "1");
  OpenAnswers open;
  script_open(s, open);
  road->install(s);
}

inline const std::map<std::string, CaseScript>& stgeom_batched_case_scripts() {
  static const std::map<std::string, CaseScript> table = {
      {"BatchedInsertStGeometryOnOracle.AFailingRowKeepsTheInsertsErrorRules", script_st_failing_row_rules},
      {"BatchedInsertStGeometryOnOracle.ARowRefusedInsideABatchIsTheOneReported", script_st_row_refused_inside_batch},
      {"BatchedInsertStGeometryOnOracle.GatheredRowsReachTheAutomaticLogFile", script_st_gathered_rows_logged},
      {"BatchedInsertStGeometryOnOracle.HeldBackRowsAreNeitherLostNorRevived", script_st_held_back_rows},
      {"BatchedInsertStGeometryOnOracle.RowsInAStateGoToItsAddsTable", script_st_state_rows_to_adds},
      {"BatchedInsertStGeometryOnOracle.BatchedRowsReadBackAsRowsSentOneAtATime", script_st_batched_and_single_loads},
  };
  return table;
}

}  // namespace vyr::ora::testing
