// Plain tables made, changed and dropped through the server as the scripted Oracle
// database answers them: the tables' columns and indexes on the road's model, changed
// by the DDL the back-end sends and read back by its catalogue queries.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "test_bed/ora_lock_cases.h"
#include "test_bed/ora_mv_road_model.h"
#include "test_bed/ora_server_cases.h"
#include "vyr/oci/scripted.h"
#include "vyr/testing/sql_model.h"

namespace vyr::ora::testing {

// The admin's plain SQL on DBTUNE, statement by statement (joined by "; "): "DELETE FROM
// vyr.vyr_dbtune WHERE keyword = 'k' AND parameter_name = 'p'" and "INSERT INTO
// vyr.vyr_dbtune VALUES ('k', 'p', 'value')". False for a text of any other statement.
inline bool dbtune_plain_sql(DbtuneRows& dbtune, const std::string& text, std::string* out) {
  static const vyr::testing::TextPattern gone(
      R"(DELETE FROM vyr\.vyr_dbtune WHERE keyword = '([^']*)' AND parameter_name = '([^']*)')", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern made(R"(INSERT INTO vyr\.vyr_dbtune VALUES \('([^']*)', '([^']*)', '([^']*)'\))", vyr::testing::TextCase::kept);
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("; ", at);
    if (end == std::string::npos) end = text.size();
    const std::string st = text.substr(at, end - at);
    vyr::testing::TextMatch m;
    if (vyr::testing::text_match(st, m, gone)) {
      dbtune.rows.erase({m[1], m[2]});
    } else if (vyr::testing::text_match(st, m, made)) {
      if (dbtune.rows.count({m[1], m[2]})) {
        *out = "ERROR: duplicate key value violates unique constraint";
        return true;
      }
      // An empty text is Oracle's NULL.
      dbtune.rows[{m[1], m[2]}] = m[3].length() ? m[3].str() : "<null>";
    } else {
      return false;
    }
    at = end == text.size() ? end : end + 2;
  }
  out->clear();
  return true;
}

// A column list of DDL, "name TYPE[ NULL| NOT NULL]" split at the commas outside
// parentheses, as the model's columns (INTEGER as Oracle keeps it, NUMBER(38,0)).
inline std::vector<MvRoadModel::Column> ddl_columns(const std::string& list) {
  std::vector<MvRoadModel::Column> out;
  int depth = 0;
  size_t from = 0;
  for (size_t i = 0; i <= list.size(); ++i) {
    if (i < list.size() && list[i] == '(') ++depth;
    if (i < list.size() && list[i] == ')') --depth;
    if (i < list.size() && (list[i] != ',' || depth)) continue;
    std::string c = list.substr(from, i - from);
    from = i + 1;
    c.erase(0, c.find_first_not_of(' '));
    c.erase(c.find_last_not_of(' ') + 1);
    const size_t space = c.find(' ');
    std::string type = c.substr(space + 1);
    type.erase(0, type.find_first_not_of(' '));
    const bool not_null = type.size() > 9 && type.compare(type.size() - 9, 9, " NOT NULL") == 0;
    if (not_null) type.erase(type.size() - 9);
    else if (type.size() > 5 && type.compare(type.size() - 5, 5, " NULL") == 0) type.erase(type.size() - 5);
    if (type == "INTEGER") type = "NUMBER(38,0)";
    out.push_back({MvRoadModel::upper(c.substr(0, space)), type + (not_null ? " NOT NULL" : "")});
  }
  return out;
}

// A table's columns as OCIDescribeAny finds them, described anew after each DDL that
// changes them.
inline void describe_table(MvRoadModel& road, const std::string& name) {
  const auto found = road.columns.find(name);
  if (found == road.columns.end()) return;
  road.client->describe_object(name.c_str(), OCI_PTYPE_TABLE, unsigned(1000 + road.columns.size()));
  for (const MvRoadModel::Column& column : found->second) {
    std::string type = column.type;
    const bool not_null = type.find(" NOT NULL") != std::string::npos;
    if (not_null) type.erase(type.find(" NOT NULL"));
    const size_t open = type.find('(');
    const std::string word = type.substr(0, open);
    const int first = open == std::string::npos ? 0 : std::atoi(type.c_str() + open + 1);
    const size_t comma = type.find(',');
    const int second = comma == std::string::npos ? 0 : std::atoi(type.c_str() + comma + 1);
    const std::string name_of = column.name;
    if (word == "NUMBER") road.client->describe_column(name_of.c_str(), 2, 22, first, second, !not_null);
    else if (word == "VARCHAR2" || word == "NVARCHAR2")
      road.client->describe_column(name_of.c_str(), 1, word == "NVARCHAR2" ? first * 2 : first, 0, 0, !not_null);
    else if (word == "CHAR") road.client->describe_column(name_of.c_str(), 96, first, 0, 0, !not_null);
    else if (word == "DATE") road.client->describe_column(name_of.c_str(), 12, 7, 0, 0, !not_null);
    else if (word == "BLOB") road.client->describe_column(name_of.c_str(), 113, 4000, 0, 0, !not_null);
    else if (word == "CLOB" || word == "NCLOB") road.client->describe_column(name_of.c_str(), 112, 4000, 0, 0, !not_null);
    else if (word == "SDO_GEOMETRY") {
      road.client->describe_column(name_of.c_str(), SQLT_NTY, 40, 0, 0, !not_null);
      road.client->describe_column_object("SDO_GEOMETRY", "MDSYS");
    }
    else road.faults += "the road's model describes no column of type " + type + "\n";
    if (word == "NVARCHAR2" || word == "NCLOB") road.client->describe_column_form(SQLCS_NCHAR);
  }
}

// The plain tables a session makes, changes and drops by DDL, and their describes: each
// changes the road's tables, columns and indexes as Oracle would. An unqualified name is
// the session user's.
inline std::function<bool(const std::string&, std::vector<std::string>*, vyr::oci::ScriptedCall*)> plain_table_forms(
    MvRoadModel* road) {
  return [road](const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    static const vyr::testing::TextPattern create(R"(CREATE TABLE (?:(\w+)\.)?(\w+) \((.*)\) ?)", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern described(R"(SELECT \* FROM (\w+)\.(\w+))", vyr::testing::TextCase::kept);
    const auto owner_of = [road](const vyr::testing::TextMatch::Group& owner) {
      return owner.matched ? MvRoadModel::upper(owner.str()) : road->tree->session_user();
    };
    vyr::testing::TextMatch m;
    if (vyr::testing::text_match(sql, m, create) && !road->ddl_expected(sql)) {
      cols->clear();
      if (!c) return true;
      const std::string owner = owner_of(m[1]), table = MvRoadModel::upper(m[2]);
      if (road->made->tables.count({owner, table})) {
        c->error = 955;
        c->error_message = "ORA-00955: name is already used by an existing object";
        return true;
      }
      road->made->tables.emplace(owner, table);
      road->made->rows[owner + "." + table];
      road->columns[owner + "." + table] = ddl_columns(m[3]);
      describe_table(*road, owner + "." + table);
      return true;
    }
    // A column added, renamed or dropped.
    static const vyr::testing::TextPattern added(R"(ALTER TABLE (?:(\w+)\.)?(\w+) ADD \((.*)\) ?)", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern renamed(R"(ALTER TABLE (?:(\w+)\.)?(\w+) RENAME COLUMN (\w+) TO (\w+))", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern dropped(
        R"(ALTER TABLE (?:(\w+)\.)?(\w+) DROP (?:COLUMN (\w+)|\((\w+)\) CASCADE CONSTRAINTS CHECKPOINT \d+))", vyr::testing::TextCase::kept);
    const bool adds = vyr::testing::text_match(sql, m, added);
    if ((adds || vyr::testing::text_match(sql, m, renamed) || vyr::testing::text_match(sql, m, dropped)) && !road->ddl_expected(sql)) {
      cols->clear();
      if (!c) return true;
      const auto table = road->columns.find(owner_of(m[1]) + "." + MvRoadModel::upper(m[2]));
      if (table == road->columns.end()) {
        c->error = 942;
        c->error_message = "ORA-00942: table or view does not exist";
        return true;
      }
      auto& list = table->second;
      if (adds) {
        for (const MvRoadModel::Column& column : ddl_columns(m[3])) list.push_back(column);
        describe_table(*road, table->first);
        return true;
      }
      // A drop names its column third or, in its parenthesised form, fourth.
      const bool renames = vyr::testing::text_match(sql, renamed);
      const std::string named = MvRoadModel::upper(!renames && !m[3].matched ? m[4].str() : m[3].str());
      const auto column = std::find_if(list.begin(), list.end(),
                                       [&](const MvRoadModel::Column& k) { return k.name == named; });
      if (column == list.end()) {
        c->error = 904;
        c->error_message = "ORA-00904: invalid identifier";
        return true;
      }
      if (renames) column->name = MvRoadModel::upper(m[4]);
      else list.erase(column);
      describe_table(*road, table->first);
      return true;
    }
    // A table of the session's schema renamed: its columns, rows and indexes go along.
    static const vyr::testing::TextPattern moved(R"(RENAME (\w+) TO (\w+))", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, moved)) {
      cols->clear();
      if (!c) return true;
      const std::string user = road->tree->session_user();
      const std::string from = MvRoadModel::upper(m[1]), to = MvRoadModel::upper(m[2]);
      const std::string old_name = user + "." + from, new_name = user + "." + to;
      if (!road->made->tables.count({user, from}) || road->made->tables.count({user, to})) {
        c->error = road->made->tables.count({user, to}) ? 955 : 942;
        c->error_message = c->error == 955 ? "ORA-00955: name is already used by an existing object"
                                           : "ORA-00942: table or view does not exist";
        return true;
      }
      road->made->tables.erase({user, from});
      road->made->tables.emplace(user, to);
      const auto carry = [&](auto& by_name) {
        if (const auto found = by_name.find(old_name); found != by_name.end()) {
          by_name[new_name] = found->second;
          by_name.erase(old_name);
        }
      };
      carry(road->made->rows);
      carry(road->columns);
      carry(road->indexes);
      describe_table(*road, new_name);
      return true;
    }
    // A table dropped, with its indexes.
    static const vyr::testing::TextPattern gone(R"(drop table (\w+)\.(\w+))", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, gone) && !road->ddl_expected(sql)) {
      cols->clear();
      if (!c) return true;
      const std::string owner = MvRoadModel::upper(m[1]), table = MvRoadModel::upper(m[2]);
      if (!road->made->tables.erase({owner, table})) {
        c->error = 942;
        c->error_message = "ORA-00942: table or view does not exist";
        return true;
      }
      road->made->rows.erase(owner + "." + table);
      road->columns.erase(owner + "." + table);
      road->indexes.erase(owner + "." + table);
      return true;
    }
    // A sequence of the road's, by owner and name.
    if (sql == "SELECT COUNT(*) FROM ALL_SEQUENCES WHERE sequence_owner = :owner AND sequence_name = :sequence_name") {
      *cols = {"COUNT(*) NUMBER"};
      if (c && road->binds(*c, {{":OWNER", "#name"}, {":SEQUENCE_NAME", "#name"}}))
        c->rows.push_back({std::to_string(road->sequences.count(c->value(":OWNER") + "." + c->value(":SEQUENCE_NAME")))});
      return true;
    }
    // A table's locator and metadata rows: the case writes none.
    if (sql == "SELECT TO_NUMBER(prop_value) FROM VYR.METADATA WHERE object_name = :object_name AND object_owner = "
               ":object_owner AND object_type = 1 AND class_name = 'VYR internal' AND property = 'Locator ID'" ||
        sql == "SELECT m.record_id FROM VYR.METADATA m WHERE m.object_type = 1 AND m.object_owner = :owner AND "
               "m.object_name = :table_name") {
      const bool locator = sql.find("Locator ID") != std::string::npos;
      *cols = {locator ? "TO_NUMBER(PROP_VALUE) NUMBER" : "RECORD_ID NUMBER(38,0)"};
      if (c)
        road->binds(*c, locator
                            ? std::map<std::string, std::string>{{":OBJECT_NAME", "#name"}, {":OBJECT_OWNER", "#name"}}
                            : std::map<std::string, std::string>{{":OWNER", "#name"}, {":TABLE_NAME", "#name"}});
      return true;
    }
    // An index made on columns of a table, or dropped by its name.
    static const vyr::testing::TextPattern indexed(
        R"(CREATE (UNIQUE )? ?INDEX (\w+) on (?:(\w+)\.)?(\w+) \(([\w ,]+)\)(?: ?PCTFREE 0 INITRANS 4 NOLOGGING)?)", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern unindexed(R"(drop index (\w+)\.(\w+))", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, indexed) && !road->ddl_expected(sql)) {
      cols->clear();
      if (!c) return true;
      const std::string table = owner_of(m[3]) + "." + MvRoadModel::upper(m[4]);
      if (!road->columns.count(table)) {
        c->error = 942;
        c->error_message = "ORA-00942: table or view does not exist";
        return true;
      }
      const std::string list = m[5];
      for (size_t at = 0; at < list.size();) {
        size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        std::string column = list.substr(at, end - at);
        column.erase(0, column.find_first_not_of(' '));
        column = column.substr(0, column.find(' '));
        road->indexes[table].emplace_back(MvRoadModel::upper(m[2]), m[1].matched, MvRoadModel::upper(column));
        at = end + 1;
      }
      return true;
    }
    if (vyr::testing::text_match(sql, m, unindexed) && !road->ddl_expected(sql)) {
      cols->clear();
      if (!c) return true;
      size_t gone = 0;
      for (auto& [table, list] : road->indexes)
        if (table.rfind(MvRoadModel::upper(m[1]) + ".", 0) == 0)
          gone += std::erase_if(list, [&](const auto& ix) { return std::get<0>(ix) == MvRoadModel::upper(m[2]); });
      if (!gone) {
        c->error = 1418;
        c->error_message = "ORA-01418: specified index does not exist";
      }
      return true;
    }
    // The tables the session may see, as ALL_CATALOG lists them under the engine's
    // filters: none of the admin schema's own.
    static const std::string kCatalog = "SELECT AC.owner, AC.table_name  FROM ALL_CATALOG AC WHERE ";
    static const std::string kCatalogOrder = " ORDER BY AC.owner, AC.table_name";
    if (sql.rfind(kCatalog, 0) == 0 && sql.size() > kCatalogOrder.size() &&
        sql.compare(sql.size() - kCatalogOrder.size(), kCatalogOrder.size(), kCatalogOrder) == 0) {
      *cols = {"OWNER", "TABLE_NAME"};
      if (!c || !road->binds(*c, {})) return true;
      const std::string user = road->tree->session_user();
      for (const auto& [owner, table] : road->made->tables) {
        bool granted = owner == user;
        for (const auto& [grantee, on, right] : road->made->grants) granted = granted || (grantee == user && on == owner + "." + table);
        if (granted && owner != "VYR" && table.rfind("VYR_", 0) != 0) c->rows.push_back({owner, table});
      }
      return true;
    }
    if (vyr::testing::text_match(sql, m, described)) {
      const auto found = road->columns.find(MvRoadModel::upper(m[1]) + "." + MvRoadModel::upper(m[2]));
      if (found == road->columns.end()) return false;
      cols->clear();
      for (const MvRoadModel::Column& column : found->second) cols->push_back(column.name + " " + column.type);
      return true;
    }
    return false;
  };
}

// editor1 makes PARCELS through the server, changes its columns and indexes, renames and
// deletes it; editor2 sees none of it and may change none of it.
inline void script_table_road_of_two_users(vyr::oci::ScriptedOci& s) {
  auto road = lock_road(s, {{"1", "EDITOR1"}, {"2", "EDITOR2"}});
  auto dbtune = std::make_shared<DbtuneRows>();
  case_dbtune() = dbtune;
  auto layers = std::make_shared<LayerRowsModel>();
  layers->road = road.get();
  case_layer_rows() = layers;
  road->case_forms = [dbtune, layers, tables = plain_table_forms(road.get()), rest = road->case_forms](const std::string& sql, std::vector<std::string>* cols,
                                                       vyr::oci::ScriptedCall* c) {
    if (dbtune->knows(sql, cols)) {
      if (c) dbtune->answer(*c);
      return true;
    }
    return tables(sql, cols, c) || layers->route(sql, cols, c) || rest(sql, cols, c);
  };
}

inline const std::map<std::string, CaseScript>& table_road_case_scripts() {
  static const std::map<std::string, CaseScript> table = {
      {"TablesOnOracle.TableRoadOfTwoUsers", script_table_road_of_two_users},
  };
  return table;
}

}  // namespace vyr::ora::testing
