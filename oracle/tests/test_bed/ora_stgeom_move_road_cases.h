// Layers moved to ST_GEOMETRY by the storage migration request, over the road's model:
// the binary layers' copy block run on the model's feature rows, the new column's
// rename and the old one's drop followed on the rows, and the moved layer read back by
// the ST_Geometry model's attribute layout.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "test_bed/ora_binary_road_cases.h"
#include "test_bed/ora_stgeom_road_model.h"
#include "test_bed/ora_upkeep_model.h"
#include "vyr/oci/scripted.h"
#include "vyr/testing/sql_model.h"

namespace vyr::ora::testing {

// The binary copy block: every business row whose feature id names a feature row gets
// the row's values as the new column's attributes, in the constructor's order, its srid
// the one the block binds. The feature table must give its values in the order the
// block defines them.
inline bool stgeom_copy_block(MvRoadModel& road, const std::string& sql, std::vector<std::string>* cols,
                              vyr::oci::ScriptedCall* c) {
  if (sql.rfind("DECLARE d NUMBER DEFAULT 0; e NUMBER DEFAULT 0; pos NUMBER DEFAULT 0; ", 0) != 0) return false;
  cols->clear();
  // The statements' own placeholders are the block's to bind, not the caller's.
  if (!c || c->describe_only ||
      !road.binds(*c, {{":AUTH_SRID", "#int"}, {":SQL_CODE", "#out"}, {":ERROR_STRING", "#out"}}))
    return true;
  static const vyr::testing::TextPattern reads(
      R"re(stmt1 := 'SELECT \* FROM "(\w+)"\."(\w+)" f WHERE f\.fid IN \(SELECT DISTINCT "(\w+)" from "(\w+)"\."(\w+)"\)'; )re"
      R"re(stmt2 := 'UPDATE "(\w+)"\."(\w+)" SET "(\w+)" = VYR\.ST_GEOMETRY\(:s1,:s2,:s3,:s4,:s5,:s6,:s7,:s8,:s9,:s10,)re"
      R"re(:s11,:s12,:s13,:s14\) WHERE "(\w+)" = :fid1'; )re", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch m;
  if (!vyr::testing::text_search(sql, m, reads) || m[4] != m[6] || m[5] != m[7] || m[3] != m[9]) {
    road.faults += "the copy block reads or writes other than one business table: \"" + sql + "\"\n";
    return true;
  }
  const std::string feature = m[1].str() + "." + m[2].str(), business = m[4].str() + "." + m[5].str();
  const std::string fid = m[3], target = m[8];
  static const std::vector<std::string> kFeatureOrder = {"FID",   "NUMOFPTS",    "ENTITY",      "EMINX", "EMINY",
                                                         "EMAXX", "EMAXY",       "EMINZ",       "EMAXZ", "MIN_MEASURE",
                                                         "MAX_MEASURE", "AREA", "LEN",         "POINTS"};
  // The arrays take the feature table's columns by position and give the constructor
  // its attributes by name: any other pairing copies one value into another's place.
  static const char* const kDefined[] = {"fid_t",   "numpts_t", "entity_t", "eminx_t", "eminy_t", "emaxx_t", "emaxy_t",
                                         "eminz_t", "emaxz_t",  "eminm_t",  "emaxm_t", "area_t",  "len_t",   "points_t"};
  static const char* const kBound[][2] = {
      {"s1", "entity_t"}, {"s2", "numpts_t"}, {"s3", "eminx_t"},  {"s4", "eminy_t"},   {"s5", "emaxx_t"},
      {"s6", "emaxy_t"},  {"s7", "eminz_t"},  {"s8", "emaxz_t"},  {"s9", "eminm_t"},   {"s10", "emaxm_t"},
      {"s11", "area_t"},  {"s12", "len_t"},   {"s13", "srid_t"},  {"s14", "points_t"}, {"fid1", "fid_t"}};
  for (int i = 0; i < 14; ++i)
    if (sql.find("DBMS_SQL.define_array (curs1, " + std::to_string(i + 1) + ", " + kDefined[i] + ", array_size, indx); ") ==
        std::string::npos)
      road.faults += std::string("the copy block defines column ") + std::to_string(i + 1) + " other than " + kDefined[i] + "\n";
  for (const auto& b : kBound)
    if (sql.find(std::string("DBMS_SQL.bind_array (curs2, '") + b[0] + "', " + b[1] + ", ") == std::string::npos)
      road.faults += std::string("the copy block binds '") + b[0] + "' other than " + b[1] + "\n";
  if (sql.find("srid_t (i) := :auth_srid;") == std::string::npos) road.faults += "the copy block sets no srid\n";
  std::vector<std::string> held;
  for (const MvRoadModel::Column& column : road.columns[feature]) held.push_back(MvRoadModel::upper(column.name));
  if (held != kFeatureOrder) {
    road.faults += "the copy block: " + feature + " does not give its values in the defined order\n";
    return true;
  }
  bool has_target = false, has_fid = false;
  for (const MvRoadModel::Column& column : road.columns[business]) {
    has_target = has_target || column.name == target;
    has_fid = has_fid || column.name == fid;
  }
  if (!has_target || !has_fid) {
    c->output(":sql_code", "-904");
    c->output(":error_string", "ORA-00904: invalid identifier");
    return true;
  }
  // The attribute each bound array fills, by the feature row's column.
  static const std::map<std::string, std::string> kAttributeOf = {
      {"ENTITY", "ENTITY"}, {"NUMPTS", "NUMOFPTS"}, {"MINX", "EMINX"},        {"MINY", "EMINY"},
      {"MAXX", "EMAXX"},    {"MAXY", "EMAXY"},      {"MINZ", "EMINZ"},        {"MAXZ", "EMAXZ"},
      {"MINM", "MIN_MEASURE"}, {"MAXM", "MAX_MEASURE"}, {"AREA", "AREA"}, {"LEN", "LEN"}, {"POINTS", "POINTS"}};
  std::map<std::string, const MadeTables::Row*> by_fid;
  for (const MadeTables::Row& r : road.made->rows[feature]) by_fid[r.at("FID")] = &r;
  for (MadeTables::Row& row : road.made->rows[business]) {
    const auto id = row.find(fid);
    if (id == row.end() || !by_fid.count(id->second)) continue;
    const MadeTables::Row& f = *by_fid[id->second];
    row[target] = "<st>";
    for (const std::string& attribute : stgeom_attributes()) {
      if (attribute == "SRID") {
        row[target + ".SRID"] = c->value(":AUTH_SRID");
        continue;
      }
      const auto v = f.find(kAttributeOf.at(attribute));
      row[target + "." + attribute] = v == f.end() ? "<null>" : v->second;
    }
  }
  c->output(":sql_code", "0");
  return true;
}

// Whether another layer than the one moving shares its spatial reference without being
// ST_GEOMETRY: the layers' model's rows.
inline bool stgeom_srid_sharers(MvRoadModel& road, const std::string& sql, std::vector<std::string>* cols,
                                vyr::oci::ScriptedCall* c) {
  if (sql != "select 1 FROM VYR.layers where srid = :lyr_srid and layer_id != :lyr_id and bitand(eflags,67108864) = 0")
    return false;
  *cols = {"1 NUMBER"};
  LayerRowsModel* layers = case_layer_rows().get();
  if (!c || c->describe_only || !layers || !road.binds(*c, {{":LYR_SRID", "#int"}, {":LYR_ID", "#int"}})) return true;
  for (const auto& [id, row] : layers->layers)
    if (row.count("SRID") && row.at("SRID") == c->value(":LYR_SRID") && std::to_string(id) != c->value(":LYR_ID") &&
        !(std::atoll(row.count("EFLAGS") ? row.at("EFLAGS").c_str() : "0") & 0x4000000))
      c->rows.push_back({"1"});
  return true;
}

// An engine reference given the ST_Geometry srid it stands for.
inline bool stgeom_auth_srid_update(MvRoadModel& road, const std::string& sql, std::vector<std::string>* cols,
                                    vyr::oci::ScriptedCall* c) {
  if (sql.rfind("DECLARE srid_in    VYR.layers_util.spref_srid_t; auth_srid_in  VYR.layers_util.spref_srid_t; ", 0) != 0 ||
      sql.find("VYR.layers_util.update_spref_auth_srid (srid_in,auth_srid_in,auth_name_in);") == std::string::npos)
    return false;
  cols->clear();
  LayerRowsModel* layers = case_layer_rows().get();
  if (!c || c->describe_only || !layers || !stgeom_bound_as_placed(road, *c)) return true;
  const auto ref = layers->refs.find(std::atoll(c->value(":SRID").c_str()));
  if (ref == layers->refs.end()) return road.faults += "the ST model: no reference " + c->value(":SRID") + "\n", true;
  ref->second["AUTH_SRID"] = c->value(":AUTH_SRID");
  ref->second["AUTH_NAME"] = c->value(":AUTH_NAME");
  c->output(":sql_code", "0");
  return true;
}

// The moves' row reads and writes: an SDO_GEOMETRY column's values with the row ids
// (the CAD column or a NULL in between), and an ST_Geometry value made by the type's
// constructor into a row found by one column's value, as the ST model keeps it.
inline bool stgeom_move_rows(MvRoadModel& road, const std::string& sql, std::vector<std::string>* cols,
                             vyr::oci::ScriptedCall* c) {
  static const vyr::testing::TextPattern sdo_read(
      R"re(SELECT "(\w+)",(NULL|QO_ANNO_CAD_DATA),"(\w+)" FROM "(\w+)"\."(\w+)" WHERE "\1" IS NOT NULL)re", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern st_update(
      R"re(UPDATE "(\w+)"\."(\w+)" x SET x\."?(\w+)"? = VYR\.ST_GEOMETRY\(:st1,:st2,:st3,:st4,:st5,:st6,:st7,:st8,)re"
      R"re(:st9,:st10,:st11,:st12,:st13,:st14\) ?WHERE x\."?(\w+)"? = (:\w+))re", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch m;
  if (vyr::testing::text_match(sql, m, sdo_read)) {
    const std::string table = m[4].str() + "." + m[5].str(), shape = m[1], rowid = m[3];
    if (!road.made->rows.count(table)) return false;
    cols->clear();
    for (const std::string& name : {shape, m[2].str(), rowid}) {
      bool held = name == "NULL";
      for (const MvRoadModel::Column& column : road.columns[table])
        if (column.name == name) {
          cols->push_back(column.name + " " + column.type);
          held = true;
        }
      if (name == "NULL") cols->push_back("NULL VARCHAR2(1)");
      if (!held) return false;
    }
    if (!c || c->describe_only || !road.binds(*c, {})) return true;
    for (const MadeTables::Row& row : road.made->rows[table]) {
      const auto v = row.find(shape);
      if (v == row.end() || v->second == "<null>") continue;
      const auto cad = row.find(m[2].str());
      c->rows.push_back({v->second, cad == row.end() ? "<null>" : cad->second, row.count(rowid) ? row.at(rowid) : "<null>"});
    }
    return true;
  }
  // The envelopes the grid sizes are computed from.
  static const vyr::testing::TextPattern envelopes(
      R"(SELECT b\.(\w+)\.minx,b\.\1\.miny,b\.\1\.maxx,b\.\1\.maxy FROM (\w+\.\w+) b WHERE b\.\1 IS NOT NULL)", vyr::testing::TextCase::kept);
  if (vyr::testing::text_match(sql, m, envelopes) && road.made->rows.count(m[2])) {
    const std::string shape = MvRoadModel::upper(m[1]);
    *cols = {"MINX NUMBER", "MINY NUMBER", "MAXX NUMBER", "MAXY NUMBER"};
    if (!c || c->describe_only || !road.binds(*c, {})) return true;
    for (const MadeTables::Row& row : road.made->rows[m[2]]) {
      if (!row.count(shape) || row.at(shape) == "<null>") continue;
      std::vector<std::string> out;
      for (const char* a : {".MINX", ".MINY", ".MAXX", ".MAXY"})
        out.push_back(row.count(shape + a) ? row.at(shape + a) : "<null>");
      c->rows.push_back(out);
    }
    return true;
  }
  if (!vyr::testing::text_match(sql, m, st_update)) return false;
  const std::string table = m[1].str() + "." + m[2].str(), target = MvRoadModel::upper(m[3]),
                    key = MvRoadModel::upper(m[4]), bind = MvRoadModel::upper(m[5]);
  if (!road.made->rows.count(table)) return false;
  cols->clear();
  if (!c || c->describe_only) return true;
  std::map<std::string, std::string> want = {{bind, MvRoadModel::kind_of(bind)}};
  for (size_t k = 1; k <= stgeom_attributes().size(); ++k)
    want[":ST" + std::to_string(k)] = "#free";  // the shape's attributes
  if (!road.binds(*c, want)) return true;
  const auto rows = c->bound_rows.empty() ? std::vector<std::map<std::string, std::string>>{c->bound} : c->bound_rows;
  // The table's rows by their key, found once: an array of the whole table's rows would
  // otherwise scan the table once a row. One row scans it once.
  std::map<std::string, std::vector<MadeTables::Row*>> by_key;
  std::vector<MadeTables::Row>& table_rows = road.made->rows[table];
  if (rows.size() > 1)
    for (MadeTables::Row& row : table_rows)
      if (const auto id = row.find(key); id != row.end()) by_key[id->second].push_back(&row);
  long updated = 0;
  for (const auto& bound : rows) {
    const auto value = bound.find(bind);
    if (value == bound.end()) continue;
    std::vector<MadeTables::Row*> matching;
    if (rows.size() > 1) {
      if (const auto found = by_key.find(value->second); found != by_key.end()) matching = found->second;
    } else {
      for (MadeTables::Row& row : table_rows)
        if (const auto id = row.find(key); id != row.end() && id->second == value->second) matching.push_back(&row);
    }
    for (MadeTables::Row* at : matching) {
      MadeTables::Row& row = *at;
      row[target] = "<st>";
      for (size_t k = 0; k < stgeom_attributes().size(); ++k) {
        const std::string b = ":ST" + std::to_string(k + 1);
        row[target + "." + stgeom_attributes()[k]] = bound.count(b) ? bound.at(b) : "<null>";
      }
      ++updated;
    }
  }
  c->row_count = updated;
  return true;
}

// The row-by-row copy's read of a binary layer's feature rows: point count, entity and
// points with the feature id, of every feature row a business row names.
inline bool stgeom_feature_rows_read(MvRoadModel& road, const std::string& sql, std::vector<std::string>* cols,
                                     vyr::oci::ScriptedCall* c) {
  static const vyr::testing::TextPattern read(
      R"re(SELECT numofpts, entity, points, fid FROM "(\w+)"\."(\w+)" WHERE fid IN \(SELECT DISTINCT "(\w+)" FROM "(\w+)"\."(\w+)"\))re", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch m;
  if (!vyr::testing::text_match(sql, m, read)) return false;
  const std::string feature = m[1].str() + "." + m[2].str(), business = m[4].str() + "." + m[5].str(),
                    shape = MvRoadModel::upper(m[3]);
  if (!road.made->rows.count(feature) || !road.made->rows.count(business)) return false;
  *cols = {"NUMOFPTS NUMBER(38,0)", "ENTITY NUMBER(38,0)", "POINTS BLOB", "FID NUMBER(38,0)"};
  if (!c || c->describe_only || !road.binds(*c, {})) return true;
  std::set<std::string> named;
  for (const MadeTables::Row& row : road.made->rows[business])
    if (row.count(shape) && row.at(shape) != "<null>") named.insert(row.at(shape));
  for (const MadeTables::Row& row : road.made->rows[feature]) {
    if (!row.count("FID") || !named.count(row.at("FID"))) continue;
    const auto at = [&](const char* k) { return row.count(k) ? row.at(k) : std::string("<null>"); };
    c->rows.push_back({at("NUMOFPTS"), at("ENTITY"), binary_road_bytes(at("POINTS")), at("FID")});
  }
  return true;
}

// A column's drop and rename followed on the rows: the ST_Geometry column's attributes
// go and come with it.
inline void follow_stgeom_move_ddl(MvRoadModel* road) {
  road->on_ddl = [road, follow = road->on_ddl](const std::string& sql) {
    static const vyr::testing::TextPattern dropped(R"re(ALTER TABLE "?(\w+)"?\."?(\w+)"? DROP \("?(\w+)"?\) CASCADE CONSTRAINTS CHECKPOINT 5000)re", vyr::testing::TextCase::kept),
        renamed(R"re(ALTER TABLE "?(\w+)"?\."?(\w+)"? RENAME COLUMN "?(\w+)"? TO "?(\w+)"?)re", vyr::testing::TextCase::kept);
    vyr::testing::TextMatch m;
    const auto moved = [&](const std::string& table, const std::string& from, const std::string& to) {
      for (MadeTables::Row& row : road->made->rows[table]) {
        MadeTables::Row next;
        for (auto& [key, value] : row) {
          const bool own = key == from || key.rfind(from + ".", 0) == 0;
          if (!own)
            next[key] = value;
          else if (!to.empty())
            next[to + key.substr(from.size())] = value;
        }
        row = std::move(next);
      }
    };
    if (vyr::testing::text_match(sql, m, dropped)) {
      const std::string table = m[1].str() + "." + m[2].str(), column = MvRoadModel::upper(m[3]);
      auto& list = road->columns[table];
      for (auto it = list.begin(); it != list.end(); ++it)
        if (it->name == column) {
          list.erase(it);
          break;
        }
      moved(table, column, "");
      return;
    }
    if (vyr::testing::text_match(sql, m, renamed)) {
      const std::string table = m[1].str() + "." + m[2].str(), from = MvRoadModel::upper(m[3]),
                        to = MvRoadModel::upper(m[4]);
      for (MvRoadModel::Column& column : road->columns[table])
        if (column.name == from) column.name = to;
      moved(table, from, to);
      return;
    }
    follow(sql);
  };
}

// editor1's BLOB_PLOTS (layer 1, VYRLOB) and RAW_PLOTS (layer 2, VYRBINARY) made and
// loaded through the server, each moved to ST_GEOMETRY by the keyword ST_PLOTS and read
// again. With `row_by_row` (layers with a secondary reference) the copy block is not
// answered: the shapes come by the feature-row read and go by one update a row.
inline void script_binary_stgeom_move_road(vyr::oci::ScriptedOci& s, bool row_by_row = false) {
  auto dbtune = std::make_shared<DbtuneRows>();
  dbtune->rows[{"ST_PLOTS", "GEOMETRY_STORAGE"}] = "ST_GEOMETRY";
  case_dbtune() = dbtune;
  auto st = std::make_shared<StgeomCatalogue>();
  st->crefs.push_back({{"NAME", "WGS 84"}, {"ID", "4326"}});
  auto road = road_model(s, {{"1", "EDITOR1"}});
  case_plain_sql_road() = road;
  auto layers = std::make_shared<LayerRowsModel>();
  layers->road = road.get();
  case_layer_rows() = layers;
  follow_binary_road_ddl(road.get());
  follow_stgeom_move_ddl(road.get());
  // Each layer made, then moved: a LONG RAW layer's points become a BLOB first; the old
  // column goes once the copy is in, the side tables and their trigger last.
  for (const auto& [table, id, points] : {std::tuple{"BLOB_PLOTS", 1, "BLOB"}, std::tuple{"RAW_PLOTS", 2, "LONG RAW"}}) {
    for (std::string& ddl : binary_road_ddl(table, id, points)) road->ddl.push_back(std::move(ddl));
    const std::string t = table, n = std::to_string(id);
    if (std::string(points) == "LONG RAW")
      for (const std::string& ddl :
           {"ALTER TABLE \"EDITOR1\".\"F" + n + "\" MODIFY (POINTS BLOB) LOB (POINTS) STORE AS (TABLESPACE \"USERS\" "
            "NOCACHE NOLOGGING PCTVERSION 0)",
            "ALTER TABLE \"EDITOR1\".\"F" + n + "\" MODIFY LOB (POINTS) (CACHE)",
            "ALTER INDEX \"EDITOR1\".\"F" + n + "_UK1\" REBUILD PARALLEL"})
        road->ddl.push_back(ddl);
    for (const std::string& ddl : {"ALTER TABLE EDITOR1." + t + " DROP (SHAPE) CASCADE CONSTRAINTS CHECKPOINT 5000",
                                   "ALTER TABLE \"EDITOR1\".\"" + t + "\" RENAME COLUMN VYR_CONVERSION TO SHAPE",
                                   "drop table EDITOR1.F" + n + " cascade constraints",
                                   "drop table EDITOR1.S" + n + " cascade constraints",
                                   "DROP TRIGGER EDITOR1.SPCOL_DEL_CASCADE_" + n})
      road->ddl.push_back(ddl);
  }
  // The moved table's ST_Geometry read is the ST model's to describe.
  road->case_describes = [road = road.get(), st](vyr::oci::ScriptedCall& c) {
    std::vector<std::string> theirs;
    return stgeom_road_forms(st, *road, c.sql, &theirs, nullptr);
  };
  road->case_forms = [road = road.get(), layers, dbtune, st, row_by_row, upkeep = LayerUpkeepForms{road.get()},
                      ddl = layer_table_ddl_forms(road.get())](const std::string& sql, std::vector<std::string>* cols,
                                                               vyr::oci::ScriptedCall* c) mutable {
    if (dbtune->knows(sql, cols)) {
      if (c) dbtune->answer(*c);
      return true;
    }
    if (row_by_row && (stgeom_feature_rows_read(*road, sql, cols, c) || stgeom_move_rows(*road, sql, cols, c)))
      return true;
    return (!row_by_row && stgeom_copy_block(*road, sql, cols, c)) || stgeom_srid_sharers(*road, sql, cols, c) ||
           stgeom_auth_srid_update(*road, sql, cols, c) || stgeom_road_forms(st, *road, sql, cols, c) ||
           binary_grid_read(*road, sql, cols, c) || tablespace_read(*road, sql, cols, c) ||
           upkeep.route(sql, cols, c) || binary_table_edit(*road, sql, cols, c) || layers->route(sql, cols, c) ||
           ddl(sql, cols, c) || no_domain_index_forms(sql, cols, c) || no_table_metadata_forms(sql, cols, c);
  };
  script_thread_start(s, "EDITOR1", "1");
  road->install(s);
}

// editor1's PLOTS made with an SDO_GEOMETRY layer, loaded and read through the server,
// moved to ST_GEOMETRY by the keyword ST_PLOTS and read again; `refused_row` (from 1)
// the first move's copy update the DBMS refuses, 0 for none.
inline void script_sdo_stgeom_move_road(vyr::oci::ScriptedOci& s, int refused_row) {
  auto dbtune = std::make_shared<DbtuneRows>();
  dbtune->rows[{"ST_PLOTS", "GEOMETRY_STORAGE"}] = "ST_GEOMETRY";
  case_dbtune() = dbtune;
  auto st = std::make_shared<StgeomCatalogue>();
  st->crefs.push_back({{"NAME", "WGS 84"}, {"ID", "4326"}});
  auto updates = std::make_shared<int>(0);
  script_sdo_layer_road(s, {}, false, [st, dbtune, updates, refused_row](MvRoadModel& road, const std::string& sql,
                                                                          std::vector<std::string>* cols,
                                                                          vyr::oci::ScriptedCall* c) {
    if (dbtune->knows(sql, cols)) {
      if (c) dbtune->answer(*c);
      return true;
    }
    if (c && !c->describe_only && sql.rfind("UPDATE \"EDITOR1\".\"PLOTS\" x SET x.VYR_CONVERSION = ", 0) == 0 &&
        ++*updates == refused_row) {
      cols->clear();
      c->error = 1031;
      c->error_message = "ORA-01031: insufficient privileges";
      return true;
    }
    return stgeom_srid_sharers(road, sql, cols, c) || stgeom_auth_srid_update(road, sql, cols, c) ||
           stgeom_move_rows(road, sql, cols, c) || stgeom_road_forms(st, road, sql, cols, c) ||
           LayerUpkeepForms{&road}.route(sql, cols, c);
  });
  MvRoadModel* road = case_plain_sql_road().get();
  follow_stgeom_move_ddl(road);
  // The move's DDL after the copy: the trigger of the old column, the old column once
  // the new one is listed, then the new one takes its name.
  // A refused copy drops the conversion column again; the next request's clean-up finds
  // it gone.
  if (refused_row) road->ddl.push_back("ALTER TABLE EDITOR1.PLOTS DROP (VYR_CONVERSION) CASCADE CONSTRAINTS CHECKPOINT 5000");
  for (const char* ddl : {"DROP TRIGGER EDITOR1.SPCOL_DEL_CASCADE_1",
                          "ALTER TABLE EDITOR1.PLOTS DROP (SHAPE) CASCADE CONSTRAINTS CHECKPOINT 5000",
                          "ALTER TABLE \"EDITOR1\".\"PLOTS\" RENAME COLUMN VYR_CONVERSION TO SHAPE"})
    road->ddl.push_back(ddl);
}

// The precision move's read of a table's ST_Geometry values: point count, entity, srid
// and points beside the row id, every row with a value.
inline bool stgeom_precision_read(MvRoadModel& road, const std::string& sql, std::vector<std::string>* cols,
                                  vyr::oci::ScriptedCall* c) {
  static const vyr::testing::TextPattern read(
      R"re(SELECT x\."(\w+)"\.numpts, x\."\1"\.entity, x\."\1"\.srid, x\."\1"\.points, x\."(\w+)" FROM "(\w+)"\."(\w+)" x )re"
      R"re(WHERE x\."\1"\.? IS NOT NULL)re", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch m;
  if (!vyr::testing::text_match(sql, m, read)) return false;
  const std::string table = m[3].str() + "." + m[4].str(), shape = m[1], rowid = m[2];
  if (!road.made->rows.count(table)) return false;
  *cols = {"NUMPTS NUMBER", "ENTITY NUMBER", "SRID NUMBER", "POINTS BLOB", rowid + " NUMBER(38,0)"};
  if (!c || c->describe_only || !road.binds(*c, {})) return true;
  for (const MadeTables::Row& row : road.made->rows[table]) {
    if (!row.count(shape) || row.at(shape) == "<null>") continue;
    const auto at = [&](const std::string& k) { return row.count(k) ? row.at(k) : std::string("<null>"); };
    c->rows.push_back({at(shape + ".NUMPTS"), at(shape + ".ENTITY"), at(shape + ".SRID"),
                       binary_road_bytes(at(shape + ".POINTS")), at(rowid)});
  }
  return true;
}

// editor1's PLOTS made with an ST_GEOMETRY layer carrying a secondary reference,
// loaded, its values rewritten by the keyword ST_PLOTS and read again.
inline void script_st_precision_move_road(vyr::oci::ScriptedOci& s) {
  auto dbtune = std::make_shared<DbtuneRows>();
  dbtune->rows[{"ST_PLOTS", "GEOMETRY_STORAGE"}] = "ST_GEOMETRY";
  case_dbtune() = dbtune;
  auto st = std::make_shared<StgeomCatalogue>();
  st->crefs.push_back({{"NAME", "WGS 84"}, {"ID", "4326"}});
  script_sdo_layer_road(s, {}, false, [st, dbtune](MvRoadModel& road, const std::string& sql, std::vector<std::string>* cols,
                                                   vyr::oci::ScriptedCall* c) {
    if (dbtune->knows(sql, cols)) {
      if (c) dbtune->answer(*c);
      return true;
    }
    return stgeom_srid_sharers(road, sql, cols, c) || stgeom_auth_srid_update(road, sql, cols, c) ||
           stgeom_precision_read(road, sql, cols, c) || stgeom_move_rows(road, sql, cols, c) ||
           stgeom_road_forms(st, road, sql, cols, c) || LayerUpkeepForms{&road}.route(sql, cols, c);
  });
}

inline const std::map<std::string, CaseScript>& stgeom_move_road_case_scripts() {
  static const std::map<std::string, CaseScript> table = {
      {"BinaryLayerRoadOnOracle.BinaryLayersMovedToStGeometryReadBackTheSameShapes",
       [](vyr::oci::ScriptedOci& s) { script_binary_stgeom_move_road(s); }},
      {"BinaryLayerRoadOnOracle.LayersWithASecondaryReferenceMovedToStGeometryRowByRowReadBackEqual",
       [](vyr::oci::ScriptedOci& s) { script_binary_stgeom_move_road(s, true); }},
      {"StShapesRoadOnOracle.AnSdoLayerMovedToStGeometryReadsBackEqualByGeos",
       [](vyr::oci::ScriptedOci& s) { script_sdo_stgeom_move_road(s, 0); }},
      {"StShapesRoadOnOracle.AFailedCopyLeavesTheSdoLayerReadableAndTheNextRequestMovesIt",
       [](vyr::oci::ScriptedOci& s) { script_sdo_stgeom_move_road(s, 3); }},
      {"StShapesRoadOnOracle.AnStLayersPrecisionMoveReadsBackWithinTheLayersResolution", script_st_precision_move_road},
  };
  return table;
}

}  // namespace vyr::ora::testing
