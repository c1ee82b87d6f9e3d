// Structure requests on editor1's multiversioned PARCELS (layer 5) as the scripted Oracle
// database answers them: after the versioning's DDL, which the case's list pins, the
// road's model follows the DDL the back-end sends (columns added, renamed and dropped,
// tables renamed, truncated and dropped, views made and dropped), so that what the cases
// read back is what the requests changed.
#pragma once

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "test_bed/ora_binary_layer_cases.h"
#include "test_bed/ora_buffered_binary_cases.h"
#include "test_bed/ora_layer_cases.h"
#include "test_bed/ora_lock_cases.h"
#include "test_bed/ora_mv_native_cases.h"
#include "test_bed/ora_mv_road_model.h"
#include "test_bed/ora_open_script.h"
#include "test_bed/ora_state_edit_cases.h"
#include "test_bed/ora_table_road_cases.h"
#include "vyr/oci/scripted.h"
#include "vyr/testing/sql_model.h"

namespace vyr::ora::testing {

// Views dropped and tables dropped or truncated by the back-end's DDL, by their forms. A
// view's drop of a table is refused as Oracle refuses it (ORA-00942): a view is a made
// table the model keeps no columns of.
inline bool structure_drop_forms(MvRoadModel& road, const std::string& sql, std::vector<std::string>* cols,
                                 vyr::oci::ScriptedCall* c) {
  static const vyr::testing::TextPattern view(R"((?:drop|DROP) (?:view|VIEW) (?:(\w+)\.)?(\w+))", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern table(R"(DROP TABLE (\w+)\.(\w+))", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern truncated(R"((?:TRUNCATE TABLE|truncate table) (?:(\w+)\.)?(\w+)(?: drop storage)?)", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch m;
  const bool views = vyr::testing::text_match(sql, m, view);
  if (!views && !vyr::testing::text_match(sql, m, table) && !vyr::testing::text_match(sql, m, truncated)) return false;
  if (road.ddl_expected(sql)) return false;
  cols->clear();
  if (!c) return true;
  const std::string owner = m[1].matched ? MvRoadModel::upper(m[1]) : road.tree->session_user();
  const std::string name = owner + "." + MvRoadModel::upper(m[2]);
  const bool is_table = road.columns.count(name) > 0;
  if (!road.made->tables.count({owner, MvRoadModel::upper(m[2])}) || views == is_table) {
    c->error = 942;
    c->error_message = "ORA-00942: table or view does not exist";
    return true;
  }
  if (views) {
    road.made->tables.erase({owner, MvRoadModel::upper(m[2])});
    road.view_columns.erase(name);
    return true;
  }
  if (sql.rfind("TRUNCATE ", 0) == 0 || sql.rfind("truncate ", 0) == 0) {
    road.made->rows[name].clear();
    return true;
  }
  road.made->tables.erase({owner, MvRoadModel::upper(m[2])});
  road.made->rows.erase(name);
  road.columns.erase(name);
  road.indexes.erase(name);
  return true;
}

// A view's columns as its select list names them, kept when the view is made (the view
// itself is made by view_and_grant_forms) and carried by a rename of the view.
inline void structure_view_columns(MvRoadModel& road, const std::string& sql, const vyr::oci::ScriptedCall* c) {
  static const vyr::testing::TextPattern made(R"(CREATE OR REPLACE VIEW (\w+)\.(\w+) AS SELECT (.*?) FROM .*)", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern moved(R"(RENAME (\w+) TO (\w+))", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch m;
  if (!c) return;
  if (vyr::testing::text_match(sql, m, made)) {
    std::vector<std::string> names;
    for (const std::string& item : split_plain_sql(m[3], ',')) {
      const size_t space = item.rfind(' '), dot = item.rfind('.');
      names.push_back(MvRoadModel::upper(space != std::string::npos ? item.substr(space + 1)
                                         : dot != std::string::npos ? item.substr(dot + 1)
                                                                    : item));
    }
    road.view_columns[MvRoadModel::upper(m[1]) + "." + MvRoadModel::upper(m[2])] = names;
  } else if (vyr::testing::text_match(sql, m, moved)) {
    const std::string user = road.tree->session_user(), from = MvRoadModel::upper(m[1]), to = MvRoadModel::upper(m[2]);
    const auto found = road.view_columns.find(user + "." + from);
    // Only a rename the DBMS takes: the view there, its new name free.
    if (found == road.view_columns.end() || !road.made->tables.count({user, from}) || road.made->tables.count({user, to}))
      return;
    road.view_columns[user + "." + to] = found->second;
    road.view_columns.erase(found);
  }
}

// The DBMS's release, which a versioned view's DDL asks for, and a layer's table renamed
// in the layers' model.
inline bool structure_catalogue_forms(MvRoadModel& road, LayerRowsModel& layers, const std::string& sql,
                                      std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
  if (sql == kVersionBlock) {
    cols->clear();
    if (c && road.binds(*c, {{":VERSION", ""}, {":COMPATIBILITY", ""}})) {
      c->output(":version", "19.0.0.0.0");
      c->output(":compatibility", "19.0.0.0.0");
      c->row_count = 1;
    }
    return true;
  }
  if (sql == "BEGIN /* Wendal plsql */ VYR.layers_util.change_layer_table_name (:table_name, :layer_id); :sql_code := "
             "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;") {
    cols->clear();
    if (!c || !road.binds(*c, {{":TABLE_NAME", "#name"}, {":LAYER_ID", "#int"}})) return true;
    const auto layer = layers.layers.find(std::atoll(c->value(":LAYER_ID").c_str()));
    if (layer == layers.layers.end()) {
      c->output(":sql_code", "-1403");
      return true;
    }
    layer->second["TABLE_NAME"] = c->value(":TABLE_NAME");
    c->output(":sql_code", "0");
    return true;
  }
  // Every SDO metadata row of a table of the session user's, as a plain table's drop
  // deletes them.
  if (sql == "DELETE FROM USER_SDO_GEOM_METADATA WHERE table_name = :table_name") {
    cols->clear();
    if (!c || !road.binds(*c, {{":TABLE_NAME", "#name"}})) return true;
    c->row_count = long(std::erase_if(layers.metadata, [&](const auto& row) {
      return std::get<0>(row.first) == road.tree->session_user() &&
             std::get<1>(row.first) == MvRoadModel::upper(c->value(":TABLE_NAME"));
    }));
    return true;
  }
  // The spatial reference system of a text: none of the case's.
  if (sql == "SELECT srid from MDSYS.CS_SRS WHERE wktext = :srtext") {
    *cols = {"SRID NUMBER(38,0)"};
    if (c) road.binds(*c, {{":SRTEXT", "#free"}});
    return true;
  }
  return false;
}

// The rows a multiversioned view of PARCELS shows in DEFAULT's state 0, as its
// definition reads them: the base rows no delete of state 0 names and the adds of state 0.
inline std::string default_view_count(MvRoadModel& road, const std::string& view) {
  if (!road.made->tables.count({"EDITOR1", view}) || road.columns.count("EDITOR1." + view))
    return "ERROR: ORA-00942: table or view does not exist";
  std::set<std::string> deleted;
  for (const MadeTables::Row& d : road.made->rows["EDITOR1.D1"])
    if (d.at("DELETED_AT") == "0") deleted.insert(d.at("VYR_DELETES_ROW_ID"));
  int64_t n = 0;
  for (const MadeTables::Row& b : road.made->rows["EDITOR1.PARCELS"]) n += !deleted.count(b.at("OBJECTID"));
  for (const MadeTables::Row& a : road.made->rows["EDITOR1.A1"]) n += a.at("VYR_STATE_ID") == "0";
  return std::to_string(n);
}

// What the cases read back of the registry and the layers, as the models keep them:
// registration 1 and layer 5.
inline void structure_admin_reads(MvRoadModel& road, LayerRowsModel& layers) {
  const auto registration = [&road](const std::function<std::string(const MvRoadModel::Registration&)>& of,
                                    const std::string& none) {
    return [&road, of, none] {
      const auto found = road.registry.find(1);
      return found == road.registry.end() ? none : of(found->second);
    };
  };
  auto& reads = case_admin_reads();
  reads["select count(*) from vyr.vyr_table_registry where registration_id = 1"] =
      registration([](const auto&) { return std::string("1"); }, "0");
  reads["select table_name from vyr.vyr_table_registry where registration_id = 1"] =
      registration([](const auto& r) { return r.table; }, "");
  reads["select coalesce(imv_view_name, '') from vyr.vyr_table_registry where registration_id = 1"] =
      registration([](const auto& r) { return r.imv_view == "<null>" ? std::string() : r.imv_view; }, "");
  reads["select count(*) from vyr.vyr_layers where layer_id = 5"] = [&layers] {
    return std::to_string(layers.layers.count(5));
  };
  reads["select table_name from vyr.vyr_layers where layer_id = 5"] = [&layers] {
    const auto found = layers.layers.find(5);
    return found == layers.layers.end() ? std::string() : found->second.at("TABLE_NAME");
  };
}

inline void script_versioned_structure(vyr::oci::ScriptedOci& s) {
  auto road = multiversioned_point_parcels(s);
  MvRoadModel* r = road.get();
  std::shared_ptr<LayerRowsModel> layers = case_layer_rows();
  road->case_forms = [r, layers, tables = plain_table_forms(r), grants = view_and_grant_forms(r),
                      versioning = road->case_forms](const std::string& sql, std::vector<std::string>* cols,
                                                     vyr::oci::ScriptedCall* c) {
    if (structure_catalogue_forms(*r, *layers, sql, cols, c) || no_table_metadata_forms(sql, cols, c)) return true;
    // The versioning's own DDL is the case's list: the forms take what comes after it.
    if (!r->ddl.empty()) return versioning(sql, cols, c);
    // The row-id sequence a truncate starts again, and its grant to every user.
    static const vyr::testing::TextPattern public_sequence("GRANT SELECT ON (\\S+) TO PUBLIC", vyr::testing::TextCase::kept);
    vyr::testing::TextMatch m;
    if (sql.rfind("CREATE SEQUENCE ", 0) == 0 || sql.rfind("DROP SEQUENCE ", 0) == 0 ||
        (vyr::testing::text_match(sql, m, public_sequence) && r->sequences.count(m[1]))) {
      cols->clear();
      if (c) r->sequence_ddl(sql);
      return true;
    }
    structure_view_columns(*r, sql, c);
    return structure_drop_forms(*r, sql, cols, c) || tables(sql, cols, c) || grants(sql, cols, c) ||
           versioning(sql, cols, c);
  };
  structure_admin_reads(*r, *layers);
  road->user_texts[{"editor1", "select count(*) from editor1.parcels_now"}] = [r] {
    return default_view_count(*r, "PARCELS_NOW");
  };
  // The layer's column carries its SDO metadata, as an SDO_GEOMETRY layer's does: the
  // versioned view's column copies it.
  layers->metadata[{"EDITOR1", "PARCELS", "SHAPE"}] = {
      "MDSYS.SDO_DIM_ELEMENT('X', 0, 10, 0.001), MDSYS.SDO_DIM_ELEMENT('Y', 0, 10, 0.001)", "<null>"};
  // The table as made is described by the client as Oracle's catalogue describes it.
  for (auto& [key, made] : road->user_texts)
    if (key.second.rfind("CREATE TABLE editor1.parcels ", 0) == 0)
      made = [r, plain = made] {
        const std::string out = plain();
        describe_table(*r, "EDITOR1.PARCELS");
        return out;
      };
  case_plain_sql_road() = road;
  script_thread_start(s, "EDITOR1", "1");
  OpenAnswers open;
  script_open(s, open);
  road->install(s);
}

// The admin's reads of a registration and a layer row by id, as the models keep them:
// the table a registration names ("" for none), its layer flag, and the count of a
// layer's rows on a table. False for any other text.
inline bool structure_registry_read(const std::string& text, std::string* out) {
  const LayerRowsModel* layers = case_layer_rows().get();
  if (!layers || !layers->road) return false;
  static const vyr::testing::TextPattern table_of(
      R"(select coalesce\(max\(table_name\), ''\) from vyr\.vyr_table_registry where registration_id = (\d+))", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern layer_flag(
      R"(select \(object_flags & 4\) / 4 from vyr\.vyr_table_registry where registration_id = (\d+))", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern layer_on(
      R"(select count\(\*\) from vyr\.vyr_layers where layer_id = (\d+) and table_name = '([^']*)')", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch m;
  const auto& registry = layers->road->registry;
  if (vyr::testing::text_match(text, m, table_of) || vyr::testing::text_match(text, m, layer_flag)) {
    const auto found = registry.find(std::atoll(m[1].str().c_str()));
    const bool flag = text.find("object_flags") != std::string::npos;
    *out = found == registry.end() ? std::string() : flag ? std::to_string((found->second.flags & 4) / 4) : found->second.table;
    return true;
  }
  if (vyr::testing::text_match(text, m, layer_on)) {
    const auto found = layers->layers.find(std::atoll(m[1].str().c_str()));
    *out = found != layers->layers.end() && found->second.at("TABLE_NAME") == m[2].str() ? "1" : "0";
    return true;
  }
  return false;
}

// An edit stream's update of a plain table by the client's condition, "UPDATE <table> SET
// c = :a1, ... WHERE (<condition>)": the rows the condition meets take the bound values.
// False for any other text or table.
inline bool structure_plain_update(MvRoadModel& road, const std::string& sql, std::vector<std::string>* cols,
                                   vyr::oci::ScriptedCall* c) {
  static const vyr::testing::TextPattern update("UPDATE (\\w+\\.\\w+) SET (.+?) WHERE (\\(.+\\))", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern set("\\s*(\\w+) = (:\\w+)\\s*", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch m;
  if (!vyr::testing::text_match(sql, m, update)) return false;
  const auto columns = road.columns.find(m[1]);
  if (columns == road.columns.end() || case_layers().count(m[1])) return false;
  cols->clear();
  if (!c || c->describe_only) return true;
  std::vector<std::string> names;
  for (const MvRoadModel::Column& col : columns->second) names.push_back(col.name);
  std::vector<MadeTables::Row>& rows = road.made->rows[m[1]];
  std::vector<size_t> kept;
  std::string why;
  if (!binary_rows_meeting(rows, names, m[3], &kept, &why)) {
    road.faults += "the structure model reads no condition: " + why + "\n";
    return true;
  }
  std::map<std::string, std::string> assigned;
  for (const std::string& item : split_plain_sql(m[2], ',')) {
    vyr::testing::TextMatch a;
    if (!vyr::testing::text_match(item, a, set)) {
      road.faults += "the structure model sets no \"" + item + "\"\n";
      return true;
    }
    assigned[MvRoadModel::upper(a[1])] = c->value(MvRoadModel::upper(a[2]).c_str());
  }
  for (size_t i : kept)
    for (const auto& [column, value] : assigned) rows[i][column] = value;
  c->row_count = long(kept.size());
  return true;
}

// editor1's layer tables of the plain structure case, each made by plain SQL and given
// its layer and registration by the bed, then changed by one request.
inline void script_layer_table_structure(vyr::oci::ScriptedOci& s) {
  auto road = road_model(s, {{"1", "EDITOR1"}});
  auto layers = std::make_shared<LayerRowsModel>();
  layers->road = road.get();
  case_layer_rows() = layers;
  case_plain_sql_road() = road;
  MvRoadModel* r = road.get();
  road->case_forms = [r, layers, tables = plain_table_forms(r), grants = view_and_grant_forms(r)](
                         const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    if (structure_catalogue_forms(*r, *layers, sql, cols, c) || no_table_metadata_forms(sql, cols, c) ||
        no_domain_index_forms(sql, cols, c))
      return true;
    static const vyr::testing::TextPattern public_sequence("GRANT SELECT ON (\\S+) TO PUBLIC", vyr::testing::TextCase::kept);
    vyr::testing::TextMatch m;
    if (sql.rfind("CREATE SEQUENCE ", 0) == 0 || sql.rfind("DROP SEQUENCE ", 0) == 0 ||
        (vyr::testing::text_match(sql, m, public_sequence) && r->sequences.count(m[1]))) {
      cols->clear();
      if (c) r->sequence_ddl(sql);
      return true;
    }
    return structure_drop_forms(*r, sql, cols, c) || tables(sql, cols, c) || grants(sql, cols, c) ||
           structure_plain_update(*r, sql, cols, c) || layers->route(sql, cols, c);
  };
  script_thread_start(s, "EDITOR1", "1");
  // The bed writes each table's layer row through an instance of its own.
  for (int table = 0; table < 5; ++table) {
    OpenAnswers open;
    script_open(s, open);
  }
  road->install(s);
}

inline const std::map<std::string, CaseScript>& table_structure_case_scripts() {
  static const std::map<std::string, CaseScript> table = {
      {"LayerTableStructureOnOracle.RequestsTakeTheLayerAndRegistrationAlong", script_layer_table_structure},
      {"VersionedTableStructureOnOracle.DroppingALayerTableRemovesItsLayer", script_versioned_structure},
      {"VersionedTableStructureOnOracle.GeometryAttributesOfAVersionedLayer", script_versioned_structure},
      {"VersionedTableStructureOnOracle.MultiversionedViewRenameAndDrop", script_versioned_structure},
      {"VersionedTableStructureOnOracle.RenameDropColumnTruncateAndDropKeepVersionsWorking", script_versioned_structure},
  };
  return table;
}

}  // namespace vyr::ora::testing
