// Suite cases that make layers of the DBMS's geometry type through the server on the
// scripted Oracle bed: the business table made by the case's plain SQL, the layer's
// row, its column's metadata and registration written by the forms the back-end sends,
// over the road's model (ora_mv_road_model.h) and the layers' (ora_layer_cases.h).
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <tuple>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "test_bed/ora_layer_cases.h"
#include "test_bed/ora_mv_road_model.h"
#include "test_bed/ora_open_script.h"
#include "test_bed/ora_server_cases.h"
#include "test_bed/ora_state_edit_cases.h"
#include "vyr/oci/scripted.h"
#include "vyr/proj/rq.h"
#include "vyr/testing/sql_model.h"

namespace vyr::ora::testing {

// The DDL a business table takes when it becomes a layer's: its row-id column's unique
// index and NOT NULL, kept in the road's model.
inline std::function<bool(const std::string&, std::vector<std::string>*, vyr::oci::ScriptedCall*)> layer_table_ddl_forms(
    MvRoadModel* road) {
  return [road](const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    static const vyr::testing::TextPattern unique(R"(CREATE UNIQUE INDEX (\w+) on (\w+\.\w+) \((\w+)\) .*)", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern not_null(R"(ALTER TABLE (\w+\.\w+) MODIFY \((\w+) NOT NULL\))", vyr::testing::TextCase::kept);
    vyr::testing::TextMatch m;
    if (vyr::testing::text_match(sql, m, unique)) {
      cols->clear();
      if (!c) return true;
      auto& list = road->indexes[m[2]];
      const std::string name = MvRoadModel::upper(m[1]);
      for (const auto& [held, is_unique, column] : list)
        if (held == name) {
          c->error = 955;
          c->error_message = "ORA-00955: name is already used by an existing object";
          return true;
        }
      list.emplace_back(name, true, MvRoadModel::upper(m[3]));
      return true;
    }
    // An index dropped (the session's schema when unqualified), and Oracle Spatial's
    // index of a geometry column made.
    static const vyr::testing::TextPattern drop(R"((?:DROP|drop) (?:INDEX|index) (?:(\w+)\.)?(\w+) ?)", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern spatial(
        R"(CREATE INDEX (\w+)\.(\w+) ON (\w+\.\w+)\((\w+)\) INDEXTYPE IS MDSYS\.SPATIAL_INDEX .*)", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, drop)) {
      cols->clear();
      if (!c) return true;
      const std::string owner = m[1].matched ? m[1].str() : road->tree->session_user();
      const std::string name = MvRoadModel::upper(m[2]);
      for (auto& [table, list] : road->indexes)
        if (table.rfind(owner + ".", 0) == 0)
          for (auto it = list.begin(); it != list.end(); ++it)
            if (std::get<0>(*it) == name) {
              list.erase(it);
              return true;
            }
      c->error = 1418;
      c->error_message = "ORA-01418: specified index does not exist";
      return true;
    }
    if (vyr::testing::text_match(sql, m, spatial)) {
      cols->clear();
      if (!c) return true;
      bool geometry = false;
      for (const MvRoadModel::Column& column : road->columns[m[3]])
        geometry = geometry || (column.name == MvRoadModel::upper(m[4]) && column.type.rfind("SDO_GEOMETRY", 0) == 0);
      if (!geometry) {
        c->error = 29855;
        c->error_message = "ORA-29855: error occurred in the execution of ODCIINDEXCREATE routine";
        return true;
      }
      auto& list = road->indexes[m[3]];
      for (const auto& held : list)
        if (std::get<0>(held) == MvRoadModel::upper(m[2])) {
          c->error = 955;
          c->error_message = "ORA-00955: name is already used by an existing object";
          return true;
        }
      list.emplace_back(MvRoadModel::upper(m[2]), false, MvRoadModel::upper(m[4]));
      road->spatial_indexes.insert(MvRoadModel::upper(m[2]));
      return true;
    }
    // A table the server makes for its user: its columns as the DDL names them; one of
    // the name taken already is refused.
    static const vyr::testing::TextPattern create(R"(CREATE TABLE (\w+) \((.*)\) ?)", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, create)) {
      cols->clear();
      if (!c) return true;
      const std::string owner = road->tree->session_user(), table = MvRoadModel::upper(m[1]);
      if (road->made->tables.count({owner, table})) {
        c->error = 955;
        c->error_message = "ORA-00955: name is already used by an existing object";
        return true;
      }
      static const vyr::testing::TextPattern column(R"((\w+) (\w+(?:\(\d+(?:,\d+)?\))?)( NOT NULL| NULL)?)", vyr::testing::TextCase::kept);
      std::vector<MvRoadModel::Column> defs;
      const std::string list = m[2].str() + ",";
      for (size_t at = 0; at < list.size();) {
        const size_t comma = list.find(", ", at) == std::string::npos ? list.size() - 1 : list.find(", ", at);
        vyr::testing::TextMatch d;
        const std::string def = list.substr(at, comma - at);
        if (!vyr::testing::text_match(def, d, column)) {
          road->faults += "the layers' model reads no column \"" + def + "\"\n";
          return true;
        }
        std::string type = MvRoadModel::upper(d[2]);
        if (type == "INTEGER") type = "NUMBER(38,0)";
        if (d[3] == " NOT NULL") type += " NOT NULL";
        defs.push_back({MvRoadModel::upper(d[1]), type});
        at = comma + 2;
      }
      road->made->tables.emplace(owner, table);
      road->made->rows[owner + "." + table];
      road->columns[owner + "." + table] = defs;
      return true;
    }
    // A row-id sequence made at its first draw, and dropped; one of a name taken already
    // is refused.
    static const vyr::testing::TextPattern sequence(R"((CREATE|DROP) SEQUENCE (\w+\.\w+)( .*)?)", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, sequence)) {
      cols->clear();
      if (!c) return true;
      const bool exists = road->sequences.count(m[2]) > 0;
      if (exists == (m[1] == "CREATE")) {
        c->error = exists ? 955 : 2289;
        c->error_message = exists ? "name is already used by an existing object" : "sequence does not exist";
        return true;
      }
      road->sequence_ddl(sql);
      return true;
    }
    // A column added to a table: the DBMS's geometry type, or a number.
    static const vyr::testing::TextPattern added(R"(ALTER TABLE (\w+\.\w+) ADD \(?(\w+) (MDSYS\.SDO_GEOMETRY|INTEGER)( DEFAULT)?( NULL)?\)?.*)", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, added)) {
      cols->clear();
      if (!c) return true;
      auto& list = road->columns[m[1]];
      for (const MvRoadModel::Column& column : list)
        if (column.name == MvRoadModel::upper(m[2])) {
          c->error = 1430;
          c->error_message = "ORA-01430: column being added already exists in table";
          return true;
        }
      list.push_back({MvRoadModel::upper(m[2]), m[3] == "INTEGER" ? "NUMBER(38,0)" : "SDO_GEOMETRY"});
      return true;
    }
    if (vyr::testing::text_match(sql, m, not_null)) {
      cols->clear();
      if (!c) return true;
      for (MvRoadModel::Column& column : road->columns[m[1]])
        if (column.name == MvRoadModel::upper(m[2]) && column.type.find(" NOT NULL") == std::string::npos)
          column.type += " NOT NULL";
      return true;
    }
    return false;
  };
}

// What a native layer's upkeep reads of the catalogues besides the layers' rows (and
// Oracle's coordinate systems, which the road's model answers): the rights the user
// received on the layers' tables and how many layers there are; and a truncated layer's
// shapes set NULL, a window of keys at a time. False for any other text.
inline bool native_layer_upkeep_forms(LayerRowsModel& layers, const std::string& sql, std::vector<std::string>* cols,
                                         vyr::oci::ScriptedCall* c) {
  // The rights the session's user received on each layer's table, as a mask (SELECT 1,
  // INSERT 2, UPDATE 4, DELETE 8), for the layers it received any on.
  if (sql == "SELECT sum(priv),layer_id FROM   (SELECT DISTINCT a.owner,a.table_name,sum(decode(privilege,'SELECT',1, "
             "'INSERT',2,'UPDATE',4,'DELETE',8,NULL)) priv,l.layer_id FROM  (SELECT DISTINCT owner,table_name,privilege "
             "FROM   all_tab_privs_recd) a,VYR.LAYERS l WHERE a.owner = REPLACE (l.owner,'\"') AND a.table_name = "
             "l.table_name AND a.privilege IN ('SELECT','UPDATE','INSERT','DELETE') GROUP BY "
             "(a.owner,a.table_name,l.layer_id)) GROUP BY owner,table_name,priv,layer_id ORDER BY layer_id") {
    *cols = {"SUM(PRIV) NUMBER", "LAYER_ID NUMBER(38,0)"};
    if (!c || c->describe_only) return true;
    const std::string user = layers.road->tree->session_user();
    static const std::map<std::string, int> bits = {{"SELECT", 1}, {"INSERT", 2}, {"UPDATE", 4}, {"DELETE", 8}};
    for (const auto& [id, layer] : layers.layers) {
      std::string owner = MvRoadModel::upper(layer.at("OWNER"));
      std::erase(owner, '"');
      const std::string on = owner + "." + MvRoadModel::upper(layer.at("TABLE_NAME"));
      int mask = 0;
      for (const auto& [right, bit] : bits) mask |= layers.road->made->grants.count({user, on, right}) ? bit : 0;
      if (mask != 0) c->rows.push_back({std::to_string(mask), std::to_string(id)});
    }
    return true;
  }
  static const vyr::testing::TextPattern emptied(R"(UPDATE (\w+\.\w+) SET (\w+) = NULL WHERE (\w+) > :low_key AND \3 < :high_key)", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch m;
  if (vyr::testing::text_match(sql, m, emptied) && layers.road->made->rows.count(m[1])) {
    cols->clear();
    if (!c || c->describe_only || !layers.road->binds(*c, {{":LOW_KEY", "#int"}, {":HIGH_KEY", "#int"}})) return true;
    const int64_t low = std::atoll(c->value(":LOW_KEY").c_str()), high = std::atoll(c->value(":HIGH_KEY").c_str());
    long n = 0;
    for (MadeTables::Row& row : layers.road->made->rows[m[1]]) {
      const auto key = row.find(m[3]);
      if (key == row.end() || key->second == "<null>") continue;
      const int64_t k = std::atoll(key->second.c_str());
      if (k > low && k < high) row[m[2]] = "<null>", ++n;
    }
    c->row_count = n;
    return true;
  }
  if (sql == "SELECT count(*) FROM  VYR.layers") {
    *cols = {"COUNT(*) NUMBER"};
    if (c && !c->describe_only) c->rows.push_back({std::to_string(layers.layers.size())});
    return true;
  }
  return false;
}

// The tables made by plain SQL and the layers the server makes on them, for the
// connections of `ends` (id, user) in the order they start.
// `extra` answers what a layer of another storage sends besides, ahead of the rest, its
// tables' "geometry" columns made as `geometry_type`.
inline void script_native_layers(
    vyr::oci::ScriptedOci& s, const std::vector<std::pair<const char*, const char*>>& ends,
    std::function<bool(MvRoadModel&, const std::string&, std::vector<std::string>*, vyr::oci::ScriptedCall*)> extra =
        nullptr,
    const std::string& geometry_type = "SDO_GEOMETRY") {
  std::map<std::string, std::string> by_id;
  for (const auto& [id, user] : ends) by_id[id] = user;
  auto road = road_model(s, by_id);
  road->geometry_type = geometry_type;
  case_plain_sql_road() = road;
  auto layers = std::make_shared<LayerRowsModel>();
  layers->road = road.get();
  case_layer_rows() = layers;
  road->case_forms = [layers, grants = view_and_grant_forms(road.get()), ddl = layer_table_ddl_forms(road.get()),
                      extra, road = road.get()](const std::string& sql, std::vector<std::string>* cols,
                                                vyr::oci::ScriptedCall* c) {
    return (extra && extra(*road, sql, cols, c)) || layers->route(sql, cols, c) ||
           native_layer_upkeep_forms(*layers, sql, cols, c) || grants(sql, cols, c) || ddl(sql, cols, c);
  };
  for (const auto& [id, user] : ends) script_thread_start(s, user, id);
  road->install(s);
}

// What a view over a layer asks besides the layers' forms: whether a column of its list
// is a raster column (none of the case's is), the DBMS's release, and the view's own DDL:
// "CREATE VIEW <name> (<columns>) AS SELECT <items> FROM <owner>.<table> <alias>[ WHERE
// <alias>.<column> <op> <number>]" makes a table of the session user's holding the base
// rows that meet the condition, "drop view <name>" takes it away.
// "SELECT <columns or *> FROM <owner>.<view>" reads the view's columns, typed as its base's.
using ViewColumns = std::map<std::string, std::vector<MvRoadModel::Column>>;
inline bool view_over_layer_forms(MvRoadModel& road, ViewColumns& views, const std::string& sql,
                                  std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
  static const vyr::testing::TextPattern view(
      R"(CREATE VIEW (\w+) \(([^)]*)\) AS SELECT .* FROM  ?(\w+\.\w+) (\w+)(?: WHERE \4\.(\w+ (?:>=|<=|>|<|=) -?\d+))?)",
      vyr::testing::TextCase::ignored);
  static const vyr::testing::TextPattern whole(R"(SELECT (\*|(?:\w+\.)?\w+(?:, ?(?:\w+\.)?\w+)*) FROM ("?\w+"?\."?\w+"?)(?: (\w+))? ?)", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern drop(R"(drop view (\w+))", vyr::testing::TextCase::ignored);
  vyr::testing::TextMatch m;
  if (vyr::testing::text_match(sql, m, view)) {
    cols->clear();
    if (!c) return true;
    const std::string owner = road.tree->session_user(), name = MvRoadModel::upper(m[1]);
    if (road.made->tables.count({owner, name})) {
      c->error = 955;
      c->error_message = "ORA-00955: name is already used by an existing object";
      return true;
    }
    const std::string base = MvRoadModel::upper(m[3]);
    auto& rows = road.made->rows[owner + "." + name];
    for (const MadeTables::Row& row : road.made->rows[base]) {
      bool ok = true;
      if (MadeTables::meets(row, m[5].str(), &ok)) rows.push_back(row);
      if (!ok) road.faults += "the view's model reads no condition \"" + m[5].str() + "\"\n";
    }
    // Its columns, by the names it gives them, typed as the base's of those names.
    std::vector<MvRoadModel::Column>& typed = views[owner + "." + name];
    typed.clear();
    static const vyr::testing::TextPattern quoted("\"(\\w+)\"", vyr::testing::TextCase::kept);
    const std::string list = m[2];
    for (auto it = vyr::testing::TextMatches(list.begin(), list.end(), quoted); it != vyr::testing::TextMatches(); ++it) {
      const std::string column = MvRoadModel::upper((*it)[1]);
      std::string type;
      for (const MvRoadModel::Column& b : road.columns[base])
        if (b.name == column) type = b.type;
      if (type.empty()) road.faults += "the view's model: no column " + column + " in " + base + "\n";
      typed.push_back({column, type});
    }
    road.made->tables.emplace(owner, name);
    return true;
  }
  const auto unquoted = [](std::string name) {
    std::erase(name, '"');
    return MvRoadModel::upper(name);
  };
  if (vyr::testing::text_match(sql, m, whole) && views.count(unquoted(m[2]))) {
    // The items without the view's alias.
    std::string items = "," + MvRoadModel::upper(m[1]) + ",";
    if (m[3].matched) items = vyr::testing::text_replace(items, vyr::testing::TextPattern("\\b" + MvRoadModel::upper(m[3]) + "\\.", vyr::testing::TextCase::kept), "");
    items = vyr::testing::text_replace(items, vyr::testing::TextPattern(", ", vyr::testing::TextCase::kept), ",");
    std::vector<MvRoadModel::Column> typed;
    for (const MvRoadModel::Column& column : views.at(unquoted(m[2])))
      if (m[1] == "*" || items.find("," + column.name + ",") != std::string::npos) typed.push_back(column);
    cols->clear();
    for (const MvRoadModel::Column& column : typed) cols->push_back(column.name + " " + column.type);
    if (!c || c->describe_only) return true;
    for (const MadeTables::Row& row : road.made->rows[unquoted(m[2])]) {
      std::vector<std::string> out;
      for (const MvRoadModel::Column& column : typed)
        out.push_back(row.count(column.name) ? row.at(column.name) : std::string("<null>"));
      c->rows.push_back(out);
    }
    return true;
  }
  if (vyr::testing::text_match(sql, m, drop)) {
    cols->clear();
    if (!c) return true;
    const std::string owner = road.tree->session_user(), name = MvRoadModel::upper(m[1]);
    if (!road.made->tables.erase({owner, name})) {
      c->error = 942;
      c->error_message = "ORA-00942: table or view does not exist";
      return true;
    }
    road.made->rows.erase(owner + "." + name);
    views.erase(owner + "." + name);
    return true;
  }
  // The locator and metadata records of a table dropped: the case makes none.
  if (sql == "SELECT TO_NUMBER(prop_value) FROM VYR.METADATA WHERE object_name = :object_name AND object_owner = "
             ":object_owner AND object_type = 1 AND class_name = 'VYR internal' AND property = 'Locator ID'") {
    *cols = {"TO_NUMBER(PROP_VALUE) NUMBER"};
    if (c && !c->describe_only) road.binds(*c, {{":OBJECT_NAME", "#name"}, {":OBJECT_OWNER", "#name"}});
    return true;
  }
  if (sql == "SELECT m.record_id FROM VYR.METADATA m WHERE m.object_type = 1 AND m.object_owner = :owner AND "
             "m.object_name = :table_name") {
    *cols = {"RECORD_ID NUMBER(38,0)"};
    if (c && !c->describe_only) road.binds(*c, {{":OWNER", "#name"}, {":TABLE_NAME", "#name"}});
    return true;
  }
  if (sql == kVersionBlock) {
    cols->clear();
    if (c && road.binds(*c, {{":VERSION", "#free"}, {":COMPATIBILITY", "#free"}})) {
      c->output(":version", "19.0.0.0.0");
      c->output(":compatibility", "19.0.0");
      // A block's execution counts one row: the release is read only with it.
      c->row_count = 1;
    }
    return true;
  }
  if (sql.rfind("SELECT rastercolumn_id, a.description, database_name, owner, table_name, raster_column, cdate, ", 0) ==
          0 &&
      sql.find(" FROM VYR.RASTER_COLUMNS a LEFT OUTER JOIN VYR.spatial_references b ON a.srid = b.srid WHERE owner = "
               ":owner AND table_name = :table_name AND raster_column = :raster_column") != std::string::npos) {
    *cols = {"RASTERCOLUMN_ID NUMBER(38,0)", "DESCRIPTION", "DATABASE_NAME", "OWNER", "TABLE_NAME", "RASTER_COLUMN",
             "CDATE NUMBER(38,0)", "CONFIG_KEYWORD", "MINIMUM_ID NUMBER(38,0)", "BASE_RASTERCOLUMN_ID NUMBER(38,0)",
             "RASTERCOLUMN_MASK NUMBER(38,0)", "FALSEX NUMBER", "FALSEY NUMBER", "XYUNITS NUMBER", "FALSEZ NUMBER",
             "ZUNITS NUMBER", "FALSEM NUMBER", "MUNITS NUMBER", "SRTEXT", "SRID NUMBER(38,0)", "XYCLUSTER_TOL NUMBER",
             "ZCLUSTER_TOL NUMBER", "MCLUSTER_TOL NUMBER"};
    if (c && !c->describe_only)
      road.binds(*c, {{":OWNER", "#name"}, {":TABLE_NAME", "#name"}, {":RASTER_COLUMN", "#name"}});
    return true;
  }
  return false;
}

// The admin's and editor1's layers of the DBMS's geometry type and a view over
// editor1's, made, read and dropped through the server.
inline void script_view_over_a_layer(vyr::oci::ScriptedOci& s) {
  script_native_layers(s, {{"1", "VYR"}, {"2", "EDITOR1"}});
  MvRoadModel* road = case_plain_sql_road().get();
  road->case_forms = [forms = road->case_forms, road, views = std::make_shared<ViewColumns>()](
                         const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    return view_over_layer_forms(*road, *views, sql, cols, c) || forms(sql, cols, c);
  };
  // The admin's reads of the DBMS's views: editor1's that the model keeps, by name.
  const auto views_named = [road](const std::string& owner) {
    int n = 0;
    for (const auto& [o, t] : road->made->tables)
      n += t == "PLOTS_V" && (owner.empty() || o == owner) && !road->columns.count(o + "." + t);
    return std::to_string(n);
  };
  case_admin_reads()["SELECT count(*) FROM pg_views WHERE viewname = 'plots_v'"] = [views_named] {
    return views_named("");
  };
  case_admin_reads()["SELECT count(*) FROM pg_views WHERE schemaname = 'editor1' AND viewname = 'plots_v'"] =
      [views_named] { return views_named("EDITOR1"); };
}

// One connection of editor1.
inline void script_editor1_native_layers(vyr::oci::ScriptedOci& s) { script_native_layers(s, {{"1", "EDITOR1"}}); }

// The admin's reads of the layers' rows, the registrations and the layer locks the
// case's models keep: "SELECT count(*) FROM vyr.<table> [WHERE terms]" of vyr_layers,
// vyr_table_registry and vyr_layer_locks, and a flag of one layer row, "SELECT (eflags &
// n) <> 0 FROM vyr.vyr_layers WHERE terms" (t or f) or "SELECT CASE WHEN (eflags & n) <>
// 0 THEN 't' ELSE 'f' END FROM ...". The terms are "column = 'text'" (names compared in
// Oracle's upper case), "column = number", "column > number" and "(column & n) <> 0"
// joined by AND. False for any other text.
inline bool layer_admin_read(const std::string& text, std::string* out) {
  const LayerRowsModel* layers = case_layer_rows().get();
  if (!layers || !layers->road) return false;
  static const vyr::testing::TextPattern counted(
      R"(SELECT count\(\*\) FROM vyr\.(vyr_layers|vyr_table_registry|vyr_layer_locks)(?: WHERE (.*))?)", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern flag(
      R"(SELECT (?:CASE WHEN )?\(eflags & (\d+)\) <> 0(?: THEN 't' ELSE 'f' END)? FROM vyr\.vyr_layers WHERE (.*))", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern bits(R"(\((\w+) & (\d+)\) <> 0)", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern equal(R"((\w+) = (?:'([^']*)'|(-?\d+)))", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern above(R"((\w+) > (-?[0-9.]+(?:e[0-9]+)?))", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch m;
  const bool count = vyr::testing::text_match(text, m, counted);
  if (!count && !vyr::testing::text_match(text, m, flag)) return false;
  const std::string table = count ? m[1].str() : "vyr_layers";
  if (table == "vyr_layer_locks") {
    const VersionTreeRows* tree = case_version_tree().get();
    if (!tree || m[2].matched) return false;
    *out = std::to_string(tree->locks.count("layer_locks", -1));
    return true;
  }
  std::vector<LayerRowsModel::Row> rows;
  if (table == "vyr_layers") {
    for (const auto& [id, row] : layers->layers) rows.push_back(row);
  } else {
    for (const auto& [id, r] : layers->road->registry)
      rows.push_back({{"REGISTRATION_ID", std::to_string(id)}, {"TABLE_NAME", r.table}, {"OWNER", r.owner},
                      {"OBJECT_FLAGS", std::to_string(r.flags)}});
  }
  const std::string where = m[2].str();
  std::vector<std::string> terms;
  for (size_t at = 0; at < where.size();) {
    size_t end = where.find(" AND ", at);
    if (end == std::string::npos) end = where.size();
    terms.push_back(where.substr(at, end - at));
    at = end == where.size() ? end : end + 5;
  }
  const int64_t asked = count ? 0 : std::atoll(m[1].str().c_str());
  int64_t n = 0;
  std::string value;
  for (const LayerRowsModel::Row& row : rows) {
    bool all = true;
    for (const std::string& term : terms) {
      vyr::testing::TextMatch t;
      if (vyr::testing::text_match(term, t, bits)) {
        const auto f = row.find(MvRoadModel::upper(t[1]));
        if (f == row.end()) return false;
        all = all && (std::atoll(f->second.c_str()) & std::atoll(t[2].str().c_str())) != 0;
      } else if (vyr::testing::text_match(term, t, above)) {
        const auto f = row.find(MvRoadModel::upper(t[1]));
        if (f == row.end()) return false;
        all = all && std::atof(f->second.c_str()) > std::atof(t[2].str().c_str());
      } else if (vyr::testing::text_match(term, t, equal)) {
        const auto f = row.find(MvRoadModel::upper(t[1]));
        if (f == row.end()) return false;
        all = all && (t[2].matched ? MvRoadModel::upper(f->second) == MvRoadModel::upper(t[2]) : f->second == t[3].str());
      } else {
        return false;
      }
    }
    if (!all) continue;
    ++n;
    if (!count) value = (std::atoll(row.at("EFLAGS").c_str()) & asked) ? "t" : "f";
  }
  *out = count ? std::to_string(n) : n == 1 ? value : "ERROR: the model holds " + std::to_string(n) + " such layers";
  return true;
}

// The admin's reads of coordinate systems, written as for PostgreSQL: "SELECT count(*)
// FROM vyr.vyr_coordinate_systems WHERE id = n" and a system's organization and whether
// its definition is the DBMS's own ("... || CASE WHEN c.definition = r.srtext THEN 'true'
// ELSE 'false' END FROM vyr.vyr_coordinate_systems c JOIN public.spatial_ref_sys r ON
// r.srid = c.id WHERE c.id = n"). Oracle keeps the systems in MDSYS: those the instance
// holds are the srids its layers' columns' Spatial metadata name (EPSG's data, for the
// two Oracle knows here), each defined by its layer's spatial reference; the DBMS's
// definition of a code, the projection library's text of it. False for any other text.
inline bool coordinate_system_read(const std::string& text, std::string* out) {
  const LayerRowsModel* layers = case_layer_rows().get();
  if (!layers) return false;
  static const vyr::testing::TextPattern counted(R"(SELECT count\(\*\) FROM vyr\.vyr_coordinate_systems WHERE id = (\d+))", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern defined(
      R"(SELECT c\.organization \|\| ' ' \|\| CASE WHEN c\.definition = r\.srtext THEN 'true' ELSE 'false' END FROM )"
      R"(vyr\.vyr_coordinate_systems c JOIN public\.spatial_ref_sys r ON r\.srid = c\.id WHERE c\.id = (\d+))", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch m;
  const bool count = vyr::testing::text_match(text, m, counted);
  if (!count && !vyr::testing::text_match(text, m, defined)) return false;
  const std::string code = m[1].str();
  // The definitions of the layers whose columns' metadata name the code.
  std::vector<std::string> held;
  for (const auto& [column, dims_srid] : layers->metadata) {
    if (dims_srid.second != code) continue;
    const auto& [owner, table, shape] = column;
    std::string definition = "UNKNOWN";
    for (const auto& entry : layers->layers) {
      const LayerRowsModel::Row& layer = entry.second;
      const auto field = [&](const char* name) {
        const auto f = layer.find(name);
        return f == layer.end() ? std::string() : MvRoadModel::upper(f->second);
      };
      std::string layer_owner = field("OWNER");
      std::erase(layer_owner, '"');
      if (layer_owner != owner || field("TABLE_NAME") != table || field("SPATIAL_COLUMN") != shape) continue;
      const auto ref = layers->refs.find(std::atoll(layer.at("SRID").c_str()));
      if (ref != layers->refs.end() && ref->second.count("SRTEXT")) definition = ref->second.at("SRTEXT");
    }
    held.push_back(definition);
  }
  if (layers->column_systems)
    for (const std::string& definition : layers->column_systems(code)) held.push_back(definition);
  if (count) {
    *out = std::to_string(held.size());
    return true;
  }
  std::string own;
  if (code == "4326" || code == "3395")
    if (RqObject* cs = rq_factory_coordsys(std::atoi(code.c_str()))) {
      own.assign(4096, '\0');
      if (rq_coordsys_to_string(cs, own.data(), own.size()) < 0) own.clear();
      own.resize(std::strlen(own.c_str()));
      rq_coordsys_del(cs);
    }
  out->clear();
  if (own.empty()) return true;  // a code Oracle does not define joins no row
  for (const std::string& definition : held)
    *out += std::string(out->empty() ? "" : "\n") + "EPSG " + (definition == own ? "true" : "false");
  return true;
}

// The indexes of a table the road's model keeps, by name.
inline std::string model_table_indexes(const std::string& schema, const std::string& table) {
  const MvRoadModel* road = case_mv_road().get();
  if (!road) road = case_plain_sql_road().get();
  if (!road) return "ERROR: the case's script keeps no indexes";
  const auto found = road->indexes.find(MvRoadModel::upper(schema + "." + table));
  // By name: two models may note one index.
  std::set<std::string> names;
  if (found != road->indexes.end())
    for (const auto& index : found->second) names.insert(std::get<0>(index));
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ",") + name;
  return out;
}

// The cases, by "Suite.Case".
inline const std::map<std::string, CaseScript>& layer_native_case_scripts() {
  static const std::map<std::string, CaseScript> table = {
      {"CatalogOnOracle.ViewOverALayerMadeReadAndDropped", script_view_over_a_layer},
      {"LayerModesOnOracle.ALayerAskedAtBasicPrecisionTakesThePrecisionOfTheDbmsType", script_editor1_native_layers},
      {"LayerModesOnOracle.ALayerGoesLoadOnlyAndBackAndIsDeleted", script_editor1_native_layers},
      {"LayerOnOracle.AlterWithGeometryAttributesAddsTheirColumnOnce", script_editor1_native_layers},
      {"LayerOnOracle.EditorsFirstLayerInANewCoordinateSystem", script_editor1_native_layers},
      {"LayerOnOracle.IoModeSeenNextIsTheOneTheRowHolds", script_editor1_native_layers},
      {"LayerOnOracle.LayerRoadOfTwoUsersLeavesTheCatalogueAsBefore",
       [](vyr::oci::ScriptedOci& s) { script_native_layers(s, {{"1", "VYR"}, {"2", "EDITOR1"}, {"3", "EDITOR2"}}); }},
      {"LayerOnOracle.LoadOnlyRegistrationDropsAndRebuildsTheSpatialIndex", script_editor1_native_layers},
  };
  return table;
}

}  // namespace vyr::ora::testing
