// Suite cases of buffered loads into binary layers that the scripted Oracle bed answers
// over the binary layers' model (ora_binary_layer_cases.h): rows gathered over several
// received buffers, out-of-band rows between them.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "test_bed/ora_binary_layer_cases.h"
#include "test_bed/ora_layer_cases.h"
#include "test_bed/ora_logfile_model.h"
#include "vyr/oci/scripted.h"
#include "vyr/testing/sql_model.h"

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
  static const vyr::testing::TextPattern business("SELECT ([a-z_, ]+) FROM ([a-z0-9_]+)", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern features(
      "SELECT /\\*\\+ INDEX\\(F_ F[0-9]+_UK1\\) \\*/ F_\\.fid,F_\\.numofpts,F_\\.entity,F_\\.points,F_\\.rowid FROM "
      "(\\w+\\.F[0-9]+) F_ WHERE F_\\.FID IN \\(([:fid0-9,]+)\\) ORDER BY F_\\.FID", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern points("SELECT points FROM (\\w+\\.F[0-9]+) WHERE rowid = :row_id", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch m;
  // Every form is a query: the patterns, dear at every statement, run on queries only.
  if (sql.rfind("SELECT ", 0) != 0) return false;
  if (vyr::testing::text_match(sql, m, business)) {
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
  const bool by_ids = vyr::testing::text_match(sql, m, features);
  if (!by_ids && !vyr::testing::text_match(sql, m, points)) return false;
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
    road.checks["EDITOR1." + table] = {{"DESCR", "bad", "SYS_C0013021"}};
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

// What another connection of editor1's reads of a batched-insert layer's table: its
// committed rows' count and highest id, and the count of one id.
inline void buffered_binary_committed_reads(MvRoadModel& road, const std::string& name) {
  const std::string table = "EDITOR1." + MvRoadModel::upper(name);
  // The rows themselves, not a copy: a read of a large load would copy it at each look.
  const auto committed = [&road, table]() -> const std::vector<MadeTables::Row>& {
    road.settle();
    return road.committed ? road.committed->rows[table] : road.made->rows[table];
  };
  road.user_texts[{"editor1", "SELECT count(*) || '|' || coalesce(max(objectid), 0) FROM editor1." + name}] =
      [committed] {
        int64_t high = 0;
        const auto& rows = committed();
        for (const MadeTables::Row& r : rows) high = std::max(high, int64_t(std::atoll(r.at("OBJECTID").c_str())));
        return std::to_string(rows.size()) + "|" + std::to_string(high);
      };
  // The count of one id: the row of its own and the failing rows the cases place.
  for (const int id : {20000, 1, 10, 41, 50, 55, 100, 101, 150, 200, 201, 250, 251, 3000}) {
    const std::string text = std::to_string(id);
    road.user_texts[{"editor1", "SELECT count(*) FROM editor1." + name + " WHERE objectid = " + text}] =
        [committed, text] {
          int64_t n = 0;
          for (const MadeTables::Row& r : committed()) n += r.at("OBJECTID") == text;
          return std::to_string(n);
        };
  }
}

// editor1's PARCELS (layer 5) of the batched-insert cases, its text refusing "bad": a
// load whose failing row stands anywhere against the batches, then a row of its own.
inline void script_failing_row_rules(vyr::oci::ScriptedOci& s) {
  auto road = road_model(s, {{"1", "EDITOR1"}});
  auto layers = std::make_shared<LayerRowsModel>();
  layers->road = road.get();
  case_layer_rows() = layers;
  road->case_forms = [layers, road = road.get()](const std::string& sql, std::vector<std::string>* cols,
                                                   vyr::oci::ScriptedCall* c) {
    return buffered_binary_reads(*road, sql, cols, c) || binary_table_edit(*road, sql, cols, c) ||
           layers->route(sql, cols, c);
  };
  buffered_binary_layer(*road, *layers, "parcels", 5, 7);
  buffered_binary_committed_reads(*road, "parcels");
  script_thread_start(s, "EDITOR1", "1");
  road->install(s);
}

// editor1's HELD (layer 8) of the batched-insert cases: rows held back at a commit, a
// close, a free or a rollback, the layer's extent set by the admin and grown by them.
inline void script_held_back_rows(vyr::oci::ScriptedOci& s) {
  auto road = road_model(s, {{"1", "EDITOR1"}});
  auto layers = std::make_shared<LayerRowsModel>();
  layers->road = road.get();
  case_layer_rows() = layers;
  road->case_forms = [layers, road = road.get()](const std::string& sql, std::vector<std::string>* cols,
                                                   vyr::oci::ScriptedCall* c) {
    return buffered_binary_reads(*road, sql, cols, c) || binary_table_edit(*road, sql, cols, c) ||
           layers->route(sql, cols, c);
  };
  buffered_binary_layer(*road, *layers, "held", 8, 10);
  buffered_binary_committed_reads(*road, "held");
  binary_layer_extent_read(layers, 8);
  case_admin_reads()["UPDATE vyr.vyr_layers SET minx = 0, miny = 0, maxx = 10, maxy = 10 WHERE layer_id = 8"] =
      [layers = layers.get()] {
        LayerRowsModel::Row& row = layers->layers[8];
        row["MINX"] = row["MINY"] = "0";
        row["MAXX"] = row["MAXY"] = "10";
        return std::string();
      };
  script_thread_start(s, "EDITOR1", "1");
  road->install(s);
}

// editor1's STRICT (layer 10) of the batched-insert cases: an id that is the table's
// primary key, a text that the case narrows once the stream has described it, a point;
// loaded a row at a time and in batches, a faulty row or two among the rows.
inline void script_row_refused_inside_batch(vyr::oci::ScriptedOci& s) {
  auto road = road_model(s, {{"1", "EDITOR1"}});
  auto layers = std::make_shared<LayerRowsModel>();
  layers->road = road.get();
  case_layer_rows() = layers;
  road->case_forms = [layers, road = road.get()](const std::string& sql, std::vector<std::string>* cols,
                                                   vyr::oci::ScriptedCall* c) {
    return buffered_binary_reads(*road, sql, cols, c) || binary_table_edit(*road, sql, cols, c) ||
           layers->route(sql, cols, c);
  };
  MvRoadModel* model = road.get();
  road->user_texts[{"editor1", "CREATE TABLE editor1.strict (objectid integer PRIMARY KEY, descr varchar2(40), shape "
                               "integer); GRANT ALL ON editor1.strict TO vyr"}] = [model] {
    binary_table_made(*model, "STRICT",
                      {{"OBJECTID", "NUMBER(38,0) NOT NULL"}, {"DESCR", "VARCHAR2(40)"}, {"SHAPE", "NUMBER(38,0)"}});
    model->primary_keys["EDITOR1.STRICT"] = {"SYS_C0013022", {"OBJECTID"}};
    return std::string();
  };
  binary_layer_made(*road, *layers,
                    {.table = "STRICT", .layer_id = 10, .registration_id = 12,
                     .shape_types = KX_TYPE_POINT_FLAG | KX_TYPE_AREA_FLAG});
  road->user_texts[{"editor1", "TRUNCATE TABLE editor1.strict"}] = [model] {
    for (const char* t : {"STRICT", "F10", "S10"}) model->made->rows[std::string("EDITOR1.") + t].clear();
    return std::string();
  };
  // The text narrowed and widened again while no row is there.
  for (const int32_t width : {10, 40})
    road->user_texts[{"editor1", "ALTER SESSION SET ddl_lock_timeout = 10; ALTER TABLE editor1.strict MODIFY (descr "
                                 "varchar2(" + std::to_string(width) + "))"}] = [model, width] {
      for (MvRoadModel::Column& column : model->columns["EDITOR1.STRICT"])
        if (column.name == "DESCR") column.type = "VARCHAR2(" + std::to_string(width) + ")";
      return std::string();
    };
  buffered_binary_committed_reads(*road, "strict");
  script_thread_start(s, "EDITOR1", "1");
  road->install(s);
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

// editor1's PARCELS of the edit cases, a point layer (layer 5) made multiversioned
// under registration 1: its adds and deletes tables and the rights on them, in the
// order the back-end sends them. Its shape column of `geometry_type`.
inline std::shared_ptr<MvRoadModel> multiversioned_point_parcels(vyr::oci::ScriptedOci& s,
                                                                 const std::string& geometry_type = "SDO_GEOMETRY") {
  auto road = road_model(s, {{"1", "EDITOR1"}});
  auto layers = parcels_layer_rows(road, geometry_type);
  road->geometry_type = geometry_type;
  // The layer's domain index copied onto the adds table: none here.
  road->case_forms = [layers, road = road.get()](const std::string& sql, std::vector<std::string>* cols,
                                                   vyr::oci::ScriptedCall* c) {
    if (sql == "select ai.index_name from all_indexes ai,all_ind_columns aic where ai.index_name = aic.index_name and "
               "ai.owner = aic.index_owner and aic.index_owner = :owner_name and aic.table_name = :table_name and "
               "aic.column_name = :column_name and ai.index_type = :index_type") {
      *cols = {"INDEX_NAME"};
      if (c)
        road->binds(
            *c,
            {{":OWNER_NAME", "#name"}, {":TABLE_NAME", "#name"}, {":COLUMN_NAME", "#name"}, {":INDEX_TYPE", "#name"}});
      return true;
    }
    // Nor a spatial index table of the layer's own.
    if (sql == "SELECT sdo_index_table FROM all_sdo_index_metadata asim, all_ind_columns aic WHERE "
               "asim.sdo_index_owner = aic.index_owner AND asim.sdo_index_name = aic.index_name AND aic.index_owner = "
               ":owner AND aic.table_name = :table_name AND column_name = :column_name") {
      *cols = {"SDO_INDEX_TABLE"};
      if (c) road->binds(*c, {{":OWNER", "#name"}, {":TABLE_NAME", "#name"}, {":COLUMN_NAME", "#name"}});
      return true;
    }
    return layers->route(sql, cols, c);
  };
  // The multiversioning of PARCELS: its adds and deletes tables, and the rights on them.
  road->ddl = {"CREATE UNIQUE INDEX R1_vyr_rowid_uk on EDITOR1.PARCELS (objectid) PCTFREE 0 INITRANS 4 NOLOGGING",
               "CREATE TABLE EDITOR1.A1 (OBJECTID NUMBER(38,0) NOT NULL, DESCR VARCHAR2(20) NULL, SHAPE " +
                   std::string(geometry_type == "SDO_GEOMETRY" ? "MDSYS.SDO_GEOMETRY" : geometry_type) +
                   " NULL, VYR_STATE_ID NUMBER(38,0) NOT NULL) " +
                   // An ST_Geometry column's points kept in the row while they fit.
                   (geometry_type == "SDO_GEOMETRY"
                        ? ""
                        : " LOB (SHAPE.points) STORE AS (ENABLE STORAGE IN ROW CHUNK 8K PCTVERSION 0 CACHE) ") +
                   "PCTFREE 0 INITRANS 4",
               "CREATE INDEX A1_stateid_ix1 on EDITOR1.A1 (VYR_STATE_ID) PCTFREE 0 INITRANS 4 NOLOGGING",
               "ALTER TABLE EDITOR1.A1 ADD CONSTRAINT A1_PK PRIMARY KEY (OBJECTID,VYR_STATE_ID) USING INDEX PCTFREE 0 "
               "INITRANS 4 NOLOGGING",
               "GRANT SELECT,DELETE,UPDATE,INSERT ON EDITOR1.A1 TO VYR",
               "BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;",
               "CREATE TABLE EDITOR1.D1 (DELETED_AT NUMBER(38,0) NOT NULL, VYR_DELETES_ROW_ID NUMBER(38,0) NOT NULL, "
               "VYR_STATE_ID NUMBER(38,0) NOT NULL) PCTFREE 0 INITRANS 4",
               "CREATE INDEX D1_idx1 on EDITOR1.D1 (VYR_DELETES_ROW_ID,VYR_STATE_ID) PCTFREE 0 INITRANS 4 NOLOGGING",
               "ALTER TABLE EDITOR1.D1 ADD CONSTRAINT D1_PK PRIMARY KEY (DELETED_AT,VYR_DELETES_ROW_ID,VYR_STATE_ID) USING "
               "INDEX PCTFREE 0 INITRANS 4 NOLOGGING",
               "GRANT SELECT,DELETE,UPDATE,INSERT ON EDITOR1.D1 TO VYR",
               "BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;",
               "GRANT SELECT,DELETE,UPDATE,INSERT ON EDITOR1.PARCELS TO VYR",
               "GRANT SELECT,DELETE,UPDATE,INSERT ON S5 TO VYR",
               "BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;"};
  // An ST_Geometry layer keeps no grid table of its own.
  if (geometry_type != "SDO_GEOMETRY") std::erase(road->ddl, "GRANT SELECT,DELETE,UPDATE,INSERT ON S5 TO VYR");
  road->on_ddl = [road = road.get(), geometry_type](const std::string& sql) {
    if (sql.rfind("CREATE UNIQUE INDEX R1_vyr_rowid_uk", 0) == 0)
      road->indexes["EDITOR1.PARCELS"].emplace_back("R1_VYR_ROWID_UK", true, "OBJECTID");
    for (const char* made : {"A1", "D1"})
      if (sql.rfind(std::string("CREATE TABLE EDITOR1.") + made + " ", 0) == 0) {
        road->made->tables.emplace("EDITOR1", made);
        road->made->rows[std::string("EDITOR1.") + made];
        road->columns[std::string("EDITOR1.") + made] =
            made[0] == 'A' ? std::vector<MvRoadModel::Column>{{"OBJECTID", "NUMBER(38,0) NOT NULL"},
                                                              {"DESCR", "VARCHAR2(20)"},
                                                              {"SHAPE", geometry_type},
                                                              {"VYR_STATE_ID", "NUMBER(38,0) NOT NULL"}}
                           : std::vector<MvRoadModel::Column>{{"DELETED_AT", "NUMBER(38,0) NOT NULL"},
                                                              {"VYR_DELETES_ROW_ID", "NUMBER(38,0) NOT NULL"},
                                                              {"VYR_STATE_ID", "NUMBER(38,0) NOT NULL"}};
      }
  };
  return road;
}

// editor1's PARCELS of two points, multiversioned, and rows loaded in buffers into the
// edit state of a new version: they reach the adds table under that state.
// What the state case reads back: the adds table's rows and states, the base table's
// rows, the state's modified mark.
inline void state_rows_to_adds_reads(MvRoadModel& model) {
  MvRoadModel* road = &model;
  MadeTables* made = road->made.get();
  case_admin_reads()["rows of (SELECT COUNT(*) AS N, MIN(OBJECTID) AS LO, MAX(OBJECTID) AS HI FROM EDITOR1.A1) T"] =
      [made] {
        const auto& rows = made->rows["EDITOR1.A1"];
        if (rows.empty()) return std::string("0||");
        int64_t lo = INT64_MAX, hi = INT64_MIN;
        for (const MadeTables::Row& r : rows) {
          const int64_t id = std::atoll(r.at("OBJECTID").c_str());
          lo = std::min(lo, id), hi = std::max(hi, id);
        }
        return std::to_string(rows.size()) + "|" + std::to_string(lo) + "|" + std::to_string(hi);
      };
  case_admin_reads()["rows of (SELECT DISTINCT VYR_STATE_ID FROM EDITOR1.A1) T"] = [made] {
    std::set<int64_t> states;
    for (const MadeTables::Row& r : made->rows["EDITOR1.A1"]) states.insert(std::atoll(r.at("VYR_STATE_ID").c_str()));
    std::string out;
    for (int64_t st : states) out += (out.empty() ? "" : ",") + std::to_string(st);
    return out;
  };
  case_admin_reads()["SELECT count(*) FROM editor1.parcels"] = [made] {
    return std::to_string(made->rows["EDITOR1.PARCELS"].size());
  };
  case_admin_reads()["SELECT count(*) FROM vyr.vyr_mvtables_modified WHERE state_id = 1 AND registration_id = 1"] =
      [road] { return std::to_string(road->modified.count({1, 1})); };
}

inline void script_state_rows_to_adds(vyr::oci::ScriptedOci& s) {
  auto road = multiversioned_point_parcels(s);
  state_rows_to_adds_reads(*road);
  script_thread_start(s, "EDITOR1", "1");
  OpenAnswers open;
  script_open(s, open);
  road->install(s);
}

// The cases, by "Suite.Case".
inline const std::map<std::string, CaseScript>& buffered_binary_case_scripts() {
  static const std::map<std::string, CaseScript> table = {
      {"EditOnOracle.ARowOverOneBufferTravelsOutOfBand",
       [](vyr::oci::ScriptedOci& s) { script_buffered_parcels(s, KX_TYPE_POINT_FLAG | KX_TYPE_SIMPLE_LINE_FLAG); }},
      {"BatchedInsertOnOracle.AFailingRowKeepsTheInsertsErrorRules", script_failing_row_rules},
      {"BatchedInsertOnOracle.ARowRefusedInsideABatchIsTheOneReported", script_row_refused_inside_batch},
      {"BatchedInsertOnOracle.GatheredRowsReachTheAutomaticLogFile", script_gathered_rows_logged},
      {"BatchedInsertOnOracle.HeldBackRowsAreNeitherLostNorRevived", script_held_back_rows},
      {"BatchedInsertOnOracle.RowsInAStateGoToItsAddsTable", script_state_rows_to_adds},
  };
  return table;
}

}  // namespace vyr::ora::testing
