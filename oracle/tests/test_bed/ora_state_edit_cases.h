// Edits in a version's state and the state tree's locks as the scripted Oracle database
// answers them: the state tree's model (VersionTreeRows) with its state locks, read back
// by the cases through the bed as the admin schema's tables.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "test_bed/ora_mv_road_model.h"
#include "test_bed/ora_server_cases.h"
#include "test_bed/ora_shared_rows_model.h"
#include "vyr/oci/scripted.h"
#include "vyr/testing/server_test_bed.h"
#include "vyr/testing/sql_model.h"

namespace vyr::ora::testing {

// The admin schema's lock rows as rows of its four lock tables (the state tree's
// shared-state model keeps them); false when the case keeps no state tree or the table
// is another.
inline bool lock_rows(const std::string& table, std::vector<MadeTables::Row>* rows) {
  const VersionTreeRows* tree = case_version_tree().get();
  if (!tree) return false;
  static const std::map<std::string, char> kinds = {
      {"VYR.STATE_LOCKS", 'S'}, {"VYR.TABLE_LOCKS", 'T'}, {"VYR.OBJECT_LOCKS", 'O'}, {"VYR.LAYER_LOCKS", 'L'}};
  std::string name = MvRoadModel::upper(table);
  if (name.rfind("VYR.VYR_", 0) == 0) name.erase(4, 4);
  const auto kind = kinds.find(name);
  if (kind == kinds.end()) return false;
  static const std::map<char, const char*> target = {{'S', "STATE_ID"}, {'T', "REGISTRATION_ID"},
                                                     {'O', "OBJECT_ID"}, {'L', "LAYER_ID"}};
  rows->clear();
  for (const SharedRowsModel::Lock& l : tree->locks.locks_of(kind->second))
    rows->push_back({{"VYR_ID", std::to_string(l.vyr_id)},
                     {target.at(l.what), std::to_string(l.target)},
                     {"AUTOLOCK", std::string(1, l.autolock)},
                     {"LOCK_TYPE", std::string(1, l.lock_type)}});
  return true;
}

// A condition of terms joined by AND, each one MadeTables::meets reads or
// "column <> 'value'"; *ok false for any other.
inline bool meets_terms(const MadeTables::Row& row, const std::string& where, bool* ok) {
  if (where.empty()) return true;
  bool all = true;
  for (size_t at = 0; at < where.size();) {
    size_t end = where.find(" AND ", at);
    if (end == std::string::npos) end = where.size();
    const std::string term = where.substr(at, end - at);
    at = end == where.size() ? end : end + 5;
    // "column IN (v, ...)": numbers or quoted texts.
    if (const size_t in = term.find(" IN ("); in != std::string::npos && term.back() == ')') {
      const auto found = row.find(MvRoadModel::upper(term.substr(0, in)));
      if (found == row.end()) return *ok = false;
      const std::string list = term.substr(in + 5, term.size() - in - 6) + ",";
      bool any = false;
      for (size_t p = 0; p < list.size();) {
        const size_t comma = list.find(',', p);
        std::string v = list.substr(p, comma - p);
        v.erase(0, v.find_first_not_of(' '));
        v.erase(v.find_last_not_of(' ') + 1);
        if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') v = v.substr(1, v.size() - 2);
        any = any || found->second == v;
        p = comma + 1;
      }
      all = all && any;
      continue;
    }
    if (const size_t ne = term.find(" <> "); ne != std::string::npos) {
      std::string column = MvRoadModel::upper(term.substr(0, ne)), value = term.substr(ne + 4);
      if (value.size() < 2 || value.front() != '\'' || value.back() != '\'') return *ok = false;
      const auto found = row.find(column);
      if (found == row.end()) return *ok = false;
      all = all && found->second != value.substr(1, value.size() - 2);
    } else {
      all = MadeTables::meets(row, term, ok) && all;
      if (!*ok) return false;
    }
  }
  return all;
}

inline bool kept_rows(const std::string& table, std::vector<MadeTables::Row>* rows);
inline std::shared_ptr<MvRoadModel>& case_plain_sql_road();

// The admin's count of a table the case's models keep, "SELECT count(*) FROM t" with or
// without " WHERE condition"; false for any other text or table.
inline bool model_count(const std::string& text, std::string* out) {
  static const vyr::testing::TextPattern counted(R"((?:SELECT|select) count\(\*\) (?:FROM|from) ([a-z0-9_.]+)(?: (?:WHERE|where) (.*))?)", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch m;
  std::vector<MadeTables::Row> rows;
  if (!vyr::testing::text_match(text, m, counted) || !kept_rows(m[1].str(), &rows)) return false;
  int64_t n = 0;
  for (const MadeTables::Row& row : rows) {
    bool ok = true;
    n += meets_terms(row, m[2].str(), &ok);
    // A condition of another form is the plain-SQL road's, where there is one.
    if (!ok && case_plain_sql_road()) return false;
    if (!ok) {
      *out = "ERROR: the model reads no rows where " + m[2].str();
      return true;
    }
  }
  *out = std::to_string(n);
  return true;
}

// The state tree's STATES as rows, from its model.
inline bool state_rows(const std::string& table, std::vector<MadeTables::Row>* rows) {
  const VersionTreeRows* tree = case_version_tree().get();
  if (!tree || (table != "vyr.vyr_states" && table != "VYR.STATES")) return false;
  rows->clear();
  for (const auto& [id, st] : tree->states)
    rows->push_back({{"STATE_ID", std::to_string(id)},
                     {"OWNER", st.owner},
                     {"PARENT_STATE_ID", std::to_string(st.parent)},
                     {"LINEAGE_NAME", std::to_string(st.lineage)},
                     {"CREATION_TIME", st.created},
                     {"CLOSING_TIME", st.closed}});
  return true;
}

// The rows of an admin schema's table the case's models keep.
inline bool kept_rows(const std::string& table, std::vector<MadeTables::Row>* rows) {
  return lock_rows(table, rows) || state_rows(table, rows);
}

// The admin schema's tables of the state tree as a case's plain SQL names them
// (VYR.VYR_VERSIONS, _STATES, _STATE_LINEAGES, _MVTABLES_MODIFIED, _STATE_LOCKS), from
// the road's model, for its embedded engine.
inline std::map<std::string, VersionedReadModel::Table> state_tree_tables(const MvRoadModel& road) {
  std::map<std::string, VersionedReadModel::Table> out;
  const VersionTreeRows& tree = *road.tree;
  auto& versions = out["VYR.VYR_VERSIONS"];
  versions.columns = {"NAME", "OWNER", "VERSION_ID", "STATUS", "STATE_ID", "DESCRIPTION", "PARENT_NAME",
                      "PARENT_OWNER", "PARENT_VERSION_ID", "CREATION_TIME"};
  for (const auto& [key, v] : tree.versions)
    versions.rows.push_back({{"NAME", key.substr(key.find('.') + 1)}, {"OWNER", v.owner},
                             {"VERSION_ID", std::to_string(v.id)}, {"STATUS", std::to_string(v.status)},
                             {"STATE_ID", std::to_string(v.state)}, {"DESCRIPTION", v.description},
                             {"PARENT_NAME", v.parent_name}, {"PARENT_OWNER", v.parent_owner},
                             {"PARENT_VERSION_ID", v.parent_id}, {"CREATION_TIME", v.created}});
  auto& states = out["VYR.VYR_STATES"];
  states.columns = {"STATE_ID", "OWNER", "CREATION_TIME", "CLOSING_TIME", "PARENT_STATE_ID", "LINEAGE_NAME"};
  state_rows("VYR.STATES", &states.rows);
  auto& lineages = out["VYR.VYR_STATE_LINEAGES"];
  lineages.columns = {"LINEAGE_NAME", "LINEAGE_ID"};
  for (const auto& [name, ids] : tree.lineages)
    for (int64_t id : ids)
      lineages.rows.push_back({{"LINEAGE_NAME", std::to_string(name)}, {"LINEAGE_ID", std::to_string(id)}});
  auto& modified = out["VYR.VYR_MVTABLES_MODIFIED"];
  modified.columns = {"STATE_ID", "REGISTRATION_ID"};
  for (const auto& [state, reg] : road.modified)
    modified.rows.push_back({{"STATE_ID", std::to_string(state)}, {"REGISTRATION_ID", std::to_string(reg)}});
  auto& locks = out["VYR.VYR_STATE_LOCKS"];
  locks.columns = {"VYR_ID", "STATE_ID", "AUTOLOCK", "LOCK_TYPE"};
  lock_rows("VYR.STATE_LOCKS", &locks.rows);
  auto& objects = out["VYR.VYR_OBJECT_LOCKS"];
  objects.columns = {"VYR_ID", "OBJECT_ID", "OBJECT_TYPE", "APPLICATION_ID", "AUTOLOCK", "LOCK_TYPE"};
  for (const SharedRowsModel::Lock& l : tree.locks.locks_of('O'))
    objects.rows.push_back({{"VYR_ID", std::to_string(l.vyr_id)}, {"OBJECT_ID", std::to_string(l.target)},
                            {"OBJECT_TYPE", std::to_string(l.type)}, {"APPLICATION_ID", std::to_string(l.app)},
                            {"AUTOLOCK", std::string(1, l.autolock)}, {"LOCK_TYPE", std::string(1, l.lock_type)}});
  // The admin schema's tables the road's model keeps as their own rows (the compress
  // log), under the names a case gives them.
  for (const auto& [name, columns] : road.columns)
    if (name.rfind("VYR.", 0) == 0 && name.rfind("VYR.VYR_", 0) != 0) {
      auto& kept = out["VYR.VYR_" + name.substr(4)];
      for (const MvRoadModel::Column& col : columns) kept.columns.push_back(col.name);
      if (const auto rows = road.made->rows.find(name); rows != road.made->rows.end()) kept.rows = rows->second;
    }
  return out;
}

// Whether `user` ("" the admin) holds `right` on each of the model's tables the text
// names: its owner does, another user by a grant. *table the first one refused.
inline bool holds_right_on_named(const MvRoadModel& road, const std::string& user, const std::string& text,
                                 const std::string& right, std::string* table) {
  if (user.empty() || MvRoadModel::upper(user) == "VYR") return true;
  for (const auto& [owner, name] : road.made->tables) {
    const std::string full = owner + "." + name;
    if (owner == MvRoadModel::upper(user) || !VersionedReadModel::names_table(text, full)) continue;
    if (!road.made->grants.count({MvRoadModel::upper(user), full, right})) return *table = full, false;
  }
  return true;
}

// A case's plain query of the model's tables and the state tree's, run on the embedded
// engine: its rows as text, columns joined by '|' and rows by '\n'; "ERROR: ..." when the
// engine cannot read it or the user may not read a table it names.
inline std::string plain_read(MvRoadModel& road, const std::string& user, const std::string& text,
                              const std::string& column_sep = "|", const std::string& row_sep = "\n") {
  std::string refused;
  if (!holds_right_on_named(road, user, text, "SELECT", &refused))
    return "ERROR: ORA-00942: table or view does not exist (" + refused + ")";
  vyr::oci::ScriptedCall call;
  call.sql = text;
  std::vector<std::string> cols;
  std::string why;
  if (!VersionedReadModel::answer(road, text, &cols, &call, &why, state_tree_tables(road)))
    return "ERROR: the model reads no \"" + text + "\": " + why;
  std::string out;
  for (size_t r = 0; r < call.rows.size(); ++r) {
    if (r) out += row_sep;
    for (size_t k = 0; k < call.rows[r].size(); ++k)
      out += (k ? column_sep : "") + (call.rows[r][k] == "<null>" ? std::string() : call.rows[r][k]);
  }
  return out;
}

// A case's list of plain columns of a table, a view or a derived table, read as a query
// on the engine (plain_read); false when a column is read in a form of its own.
inline bool listed_by_engine(MvRoadModel& road, const vyr::testing::ServerTestBed::RowList& l, std::string* out) {
  std::string columns;
  for (const std::string& c : l.columns) {
    if (!vyr::testing::ServerTestBed::listed_column(c).form.empty()) return false;
    columns += (columns.empty() ? "" : ", ") + c;
  }
  const std::string text = "SELECT " + columns + " FROM " + l.table + (l.where.empty() ? "" : " WHERE " + l.where) +
                           (l.order.empty() ? "" : " ORDER BY " + l.order);
  *out = plain_read(road, l.user, text, l.column_sep, l.row_sep);
  return true;
}

// `list` split at each `sep` outside quotes and parentheses, each item trimmed of spaces.
inline std::vector<std::string> split_plain_sql(const std::string& list, char sep) {
  std::vector<std::string> out;
  std::string item;
  int depth = 0;
  bool quoted = false;
  const auto push = [&out, &item] {
    item.erase(0, item.find_first_not_of(' '));
    item.erase(item.find_last_not_of(' ') + 1);
    out.push_back(item);
    item.clear();
  };
  for (const char ch : list) {
    if (ch == '\'') quoted = !quoted;
    if (!quoted && ch == '(') ++depth;
    if (!quoted && ch == ')') --depth;
    if (!quoted && depth == 0 && ch == sep) {
      push();
      continue;
    }
    item += ch;
  }
  push();
  return out;
}

// An extended well-known text "SRID=n;POINT(x y)", "SRID=n;LINESTRING(x y, ...)" or
// "SRID=n;POLYGON((x y, ...))" (one closed ring) as the object text of an SDO_GEOMETRY
// value; false for any other.
inline bool sdo_text_of_ewkt(const std::string& ewkt, std::string* out) {
  // A polygon of one ring: its ring in a pair of parentheses of its own.
  static const vyr::testing::TextPattern shape(R"(SRID=(\d+);(POINT|LINESTRING|POLYGON)\((\(?)([-\d. ,]+)\)?\))", vyr::testing::TextCase::ignored);
  vyr::testing::TextMatch m;
  if (!vyr::testing::text_match(ewkt, m, shape)) return false;
  const bool polygon = MvRoadModel::upper(m[2]) == "POLYGON";
  if (polygon != (m[3].length() == 1) || polygon != (ewkt.size() > 2 && ewkt.compare(ewkt.size() - 2, 2, "))") == 0))
    return false;
  std::vector<std::string> xy;
  for (const std::string& pair : split_plain_sql(m[4], ',')) {
    const size_t space = pair.find(' ');
    if (space == std::string::npos) return false;
    xy.push_back(pair.substr(0, space));
    xy.push_back(pair.substr(pair.find_first_not_of(' ', space)));
  }
  if (MvRoadModel::upper(m[2]) == "POINT") {
    if (xy.size() != 2) return false;
    *out = "2001, " + m[1].str() + ", MDSYS.SDO_POINT_TYPE(" + xy[0] + ", " + xy[1] + ", NULL), NULL, NULL";
    return true;
  }
  if (xy.size() < 4) return false;
  std::string ordinates;
  for (const std::string& v : xy) ordinates += (ordinates.empty() ? "" : ", ") + v;
  if (polygon && (xy.size() < 8 || xy[0] != xy[xy.size() - 2] || xy[1] != xy.back())) return false;
  *out = std::string(polygon ? "2003, " : "2002, ") + m[1].str() + ", NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, " +
         (polygon ? "1003" : "2") + ", 1), MDSYS.SDO_ORDINATE_ARRAY(" + ordinates + ")";
  return true;
}

// A case's plain SQL on the tables the road's model keeps, statement by statement
// (joined by "; "): "CREATE TABLE o.t (column type [PRIMARY KEY], ...)" of integer,
// varchar and geometry columns (the DBMS's SDO_GEOMETRY), an integer one GENERATED BY
// DEFAULT AS IDENTITY numbering the rows that bring no value, "INSERT INTO o.t [(columns)]
// VALUES (literals), ..." (a geometry as its extended well-known text), "DELETE FROM o.t
// [WHERE terms]", "UPDATE o.t SET column = literal, ... WHERE terms" (terms as
// meets_terms reads them), "GRANT USAGE ON SCHEMA ..." (no schemas here), "GRANT rights
// ON o.t, ... TO users", a count of a table's rows and a query (plain_read). An INSERT
// INTO vyr.vyr_mvtables_modified marks a state. A user's writes need the right on the
// table, as the DBMS keeps rights on whole tables; `user` "" is the admin. "" when it was
// all done (the count for a count), "ERROR: ..." for a statement of another form.
inline std::string plain_sql(MvRoadModel& road, const std::string& text, const std::string& user = "") {
  static const vyr::testing::TextPattern create(R"(CREATE TABLE (\w+)\.(\w+) \((.*)\))", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern insert(R"(INSERT INTO (\w+)\.(\w+) (?:\(([\w, ]+)\) )?VALUES (.*))", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern usage(R"(GRANT USAGE ON SCHEMA .*)", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern grant(R"(GRANT ([A-Z, ]+) ON ([\w., ]+) TO ([\w, ]+))", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern counted(R"(select count\(\*\) from (\w+)\.(\w+))", vyr::testing::TextCase::ignored);
  static const vyr::testing::TextPattern value(R"(\s*('[^']*'|-?\d+)\s*)", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern insert_select(R"(INSERT INTO (\w+)\.(\w+) (?:\(([\w, ]+)\) )?(SELECT .*))", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern drop_constraint(R"(ALTER TABLE \w+\.\w+ DROP CONSTRAINT \w+)", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern remove(R"(DELETE FROM (\w+)\.(\w+)(?: WHERE (.*))?)", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern update(R"(UPDATE (\w+)\.(\w+) SET (.*?) WHERE (.*))", vyr::testing::TextCase::kept);
  std::string last_read;
  const auto split = split_plain_sql;
  // The rows a query read, joined by separators no value holds: split at each one.
  const auto split_read = [](const std::string& list, char sep) {
    std::vector<std::string> out;
    for (size_t at = 0; at <= list.size();) {
      size_t end = list.find(sep, at);
      if (end == std::string::npos) end = list.size();
      out.push_back(list.substr(at, end - at));
      at = end + 1;
    }
    return out;
  };
  road.settle();
  for (const std::string& st : split(text, ';')) {
    vyr::testing::TextMatch m;
    if (st.empty() || vyr::testing::text_match(st, usage)) continue;
    if (vyr::testing::text_match(st, m, counted)) {
      const std::string owner = MvRoadModel::upper(m[1]), table = MvRoadModel::upper(m[2]);
      if (!road.made->tables.count({owner, table})) return "ERROR: ORA-00942: table or view does not exist";
      return std::to_string(road.made->rows[owner + "." + table].size());
    }
    if (vyr::testing::text_match(st, m, create)) {
      const std::string owner = MvRoadModel::upper(m[1]), table = MvRoadModel::upper(m[2]);
      road.made->tables.emplace(owner, table);
      road.made->rows[owner + "." + table];
      if (road.committed) road.committed->rows[owner + "." + table];
      auto& columns = road.columns[owner + "." + table];
      columns.clear();
      // A type's own list ("geometry(Polygon, 4326)") stays with its column.
      std::vector<std::string> defs;
      for (const std::string& part : split(m[3], ','))
        if (!defs.empty() && std::count(defs.back().begin(), defs.back().end(), '(') >
                                 std::count(defs.back().begin(), defs.back().end(), ')'))
          defs.back() += "," + part;
        else
          defs.push_back(part);
      for (const std::string& c : defs) {
        const std::string name = MvRoadModel::upper(c.substr(0, c.find(' ')));
        std::string type = MvRoadModel::upper(c.substr(c.find(' ') + 1));
        // The key's unique index is named by the DBMS, as its constraint is.
        if (type.size() > 12 && type.compare(type.size() - 12, 12, " PRIMARY KEY") == 0) {
          type.resize(type.size() - 12);
          const std::string constraint = "SYS_C" + std::to_string(10001 + road.primary_keys.size());
          road.primary_keys[owner + "." + table] = {constraint, {name}};
          road.indexes[owner + "." + table].emplace_back(constraint, true, name);
          type += " NOT NULL";
        }
        // An identity column numbers the rows that bring no value of their own from 1.
        static const std::string kIdentity = " GENERATED BY DEFAULT AS IDENTITY";
        if (type.size() > kIdentity.size() && type.ends_with(kIdentity)) {
          type.resize(type.size() - kIdentity.size());
          road.identities[owner + "." + table] = {name, 1};
          type += " NOT NULL";
        }
        if (type.rfind("INTEGER", 0) == 0) type = "NUMBER(38,0)" + type.substr(7);
        else if (type.rfind("VARCHAR(", 0) == 0) type = "VARCHAR2(" + type.substr(8);
        // A column of the DBMS's geometry type, whatever shape and system it names.
        else if (type.rfind("GEOMETRY", 0) == 0) type = road.geometry_type;
        // The DBMS's own XML type.
        else if (type == "XML") type = "XMLTYPE";
        else return "ERROR: the model makes no column of type " + type;
        columns.push_back({name, type});
      }
      // The catalogue describes the table as made.
      if (road.client) {
        road.client->describe_object((owner + "." + table).c_str(), OCI_PTYPE_TABLE,
                                     unsigned(70001 + road.made->tables.size()));
        for (const MvRoadModel::Column& c : columns) {
          const bool nullable = c.type.find("NOT NULL") == std::string::npos;
          if (c.type == "SDO_GEOMETRY") {
            road.client->describe_column(c.name.c_str(), SQLT_NTY, 40);
            road.client->describe_column_object("SDO_GEOMETRY", "MDSYS");
          } else if (c.type == "VYR.ST_GEOMETRY") {
            road.client->describe_column(c.name.c_str(), SQLT_NTY, 40, 0, 0, nullable);
            road.client->describe_column_object("ST_GEOMETRY", "VYR");
          } else if (c.type == "XMLTYPE") {
            road.client->describe_column(c.name.c_str(), SQLT_NTY, 2000, 0, 0, nullable);
            road.client->describe_column_object("XMLTYPE", "SYS");
          } else if (c.type.rfind("NUMBER", 0) == 0) {
            road.client->describe_column(c.name.c_str(), SQLT_NUM, 22, 38, 0, nullable);
          } else {
            road.client->describe_column(c.name.c_str(), SQLT_CHR, std::atoi(c.type.c_str() + 9), 0, 0, nullable);
          }
        }
      }
      continue;
    }
    if (vyr::testing::text_match(st, m, insert) || vyr::testing::text_match(st, m, insert_select)) {
      const bool selects = m[4].str().rfind("SELECT ", 0) == 0;
      const std::string owner = MvRoadModel::upper(m[1]), table = MvRoadModel::upper(m[2]);
      const std::string name = owner + "." + table;
      std::vector<std::string> columns;
      if (m[3].matched) {
        for (const std::string& c : split(m[3], ',')) columns.push_back(MvRoadModel::upper(c));
      } else if (const auto found = road.columns.find(name); found != road.columns.end()) {
        for (const MvRoadModel::Column& c : found->second) columns.push_back(c.name);
      }
      const bool marks = name == "VYR.VYR_MVTABLES_MODIFIED", versions = name == "VYR.VYR_VERSIONS",
                 states = name == "VYR.VYR_STATES", lineages = name == "VYR.VYR_STATE_LINEAGES";
      const bool catalogue = marks || versions || states || lineages;
      if ((versions || states || lineages) && !user.empty()) return "ERROR: ORA-01031: insufficient privileges";
      if (!catalogue && !road.made->tables.count({owner, table}))
        return "ERROR: ORA-00942: table or view does not exist";
      if (std::string refused; !catalogue && !holds_right_on_named(road, user, name, "INSERT", &refused))
        return "ERROR: ORA-01031: insufficient privileges";
      // The rows: the literals of each VALUES list, or what the query selects.
      std::vector<MadeTables::Row> made_rows;
      if (selects) {
        const std::string read = plain_read(road, user, m[4].str(), "\x1f", "\x1e");
        if (read.rfind("ERROR", 0) == 0) return read;
        for (const std::string& line : split_read(read, '\x1e')) {
          if (read.empty()) break;
          const std::vector<std::string> values = split_read(line, '\x1f');
          if (values.size() != columns.size()) return "ERROR: the model copies no rows of " + m[4].str();
          MadeTables::Row row;
          for (size_t i = 0; i < values.size(); ++i) row[columns[i]] = values[i].empty() ? "<null>" : values[i];
          made_rows.push_back(row);
        }
      }
      const auto shape_column = [&road, &name](const std::string& column) {
        for (const MvRoadModel::Column& c : road.columns[name])
          if (c.name == column) return c.type == "SDO_GEOMETRY";
        return false;
      };
      const std::string rows = selects ? "" : m[4].str();
      for (const std::string& tuple : rows.empty() ? std::vector<std::string>{} : split(rows, ',')) {
        if (tuple.size() < 2 || tuple.front() != '(' || tuple.back() != ')')
          return "ERROR: the model reads no values " + rows;
        const std::vector<std::string> values = split(tuple.substr(1, tuple.size() - 2), ',');
        if (values.size() != columns.size()) return "ERROR: the model reads no values " + tuple;
        MadeTables::Row row;
        for (size_t i = 0; i < values.size(); ++i) {
          std::string v = values[i];
          if (v == "LOCALTIMESTAMP") v = road.tree->now;
          else if (!vyr::testing::text_match(values[i], value)) return "ERROR: the model reads no literal " + values[i];
          else if (v.front() == '\'') v = v.substr(1, v.size() - 2);
          if (shape_column(columns[i]) && !sdo_text_of_ewkt(v, &v)) return "ERROR: the model reads no shape " + v;
          row[columns[i]] = v;
        }
        made_rows.push_back(row);
      }
      for (MadeTables::Row& row : made_rows) {
        const auto number = [&](const char* column) { return std::atoll(row[column].c_str()); };
        // A row without its identity column's value takes the identity's next one.
        if (const auto identity = road.identities.find(name);
            identity != road.identities.end() && !row.count(identity->second.first))
          row[identity->second.first] = std::to_string(identity->second.second++);
        // A plain connection's statement commits on its own: what the case's
        // transactions go back to holds it too.
        if (versions) {
          // A version row the admin writes as it stands: the state tree's.
          road.tree->versions[row["OWNER"] + "." + row["NAME"]] = {
              row["OWNER"],       number("VERSION_ID"),  number("STATUS"),
              number("STATE_ID"), row["DESCRIPTION"],    row["PARENT_NAME"],
              row["PARENT_OWNER"], row["PARENT_VERSION_ID"], row["CREATION_TIME"]};
        } else if (states) {
          road.tree->states[number("STATE_ID")] = {row["OWNER"], row["CREATION_TIME"], row["CLOSING_TIME"],
                                                   number("LINEAGE_NAME"), number("PARENT_STATE_ID")};
        } else if (lineages) {
          road.tree->lineages[number("LINEAGE_NAME")].push_back(number("LINEAGE_ID"));
        } else if (marks) {
          const std::pair<int64_t, int64_t> mark = {number("STATE_ID"), number("REGISTRATION_ID")};
          road.modified.insert(mark);
          if (road.committed) road.committed->modified.insert(mark);
        } else {
          road.made->rows[name].push_back(row);
          if (road.committed) road.committed->rows[name].push_back(row);
        }
      }
      continue;
    }
    // The model keeps no constraints: one dropped leaves its rows as they are.
    if (vyr::testing::text_match(st, drop_constraint)) continue;
    if (vyr::testing::text_match(st, m, remove) || vyr::testing::text_match(st, m, update)) {
      const bool removes = st.rfind("DELETE ", 0) == 0;
      const std::string name = MvRoadModel::upper(m[1]) + "." + MvRoadModel::upper(m[2]);
      if (!road.made->tables.count({MvRoadModel::upper(m[1]), MvRoadModel::upper(m[2])}))
        return "ERROR: ORA-00942: table or view does not exist";
      std::string refused;
      if (!holds_right_on_named(road, user, name, removes ? "DELETE" : "UPDATE", &refused))
        return "ERROR: ORA-01031: insufficient privileges";
      const std::string where = removes ? m[3].str() : m[4].str();
      std::vector<std::pair<std::string, std::string>> sets;
      if (!removes)
        for (const std::string& term : split(m[3], ',')) {
          const size_t eq = term.find(" = ");
          std::string v = eq == std::string::npos ? "" : term.substr(eq + 3);
          if (!vyr::testing::text_match(v, value)) return "ERROR: the model reads no assignment " + term;
          if (v.front() == '\'') v = v.substr(1, v.size() - 2);
          sets.emplace_back(MvRoadModel::upper(term.substr(0, eq)), v);
        }
      // A plain connection's statement commits on its own, as an insert's does.
      for (auto* rows : {&road.made->rows[name], road.committed ? &road.committed->rows[name] : nullptr}) {
        if (!rows) continue;
        bool ok = true;
        std::vector<MadeTables::Row> kept;
        for (MadeTables::Row& row : *rows) {
          const bool hit = meets_terms(row, where, &ok);
          if (!ok) return "ERROR: the model reads no rows where " + where;
          if (hit && !removes)
            for (const auto& [column, v] : sets) row[column] = v;
          if (!hit || !removes) kept.push_back(row);
        }
        *rows = kept;
      }
      continue;
    }
    if (st.rfind("SELECT ", 0) == 0) {
      const std::string read = plain_read(road, user, st);
      if (read.rfind("ERROR", 0) == 0) return read;
      // The answer of the text's last query.
      last_read = read;
      continue;
    }
    if (vyr::testing::text_match(st, m, grant)) {
      for (const std::string& object : split(m[2], ','))
        for (const std::string& user : split(m[3], ','))
          for (const std::string& right : split(m[1], ','))
            road.made->grants.emplace(MvRoadModel::upper(user), MvRoadModel::upper(object), right);
      continue;
    }
    return "ERROR: the model runs no \"" + st + "\"";
  }
  return last_read;
}

// editor1's server (id 1) and the admin's (id 2) over the state tree's model, which also
// answers their ends.
inline std::shared_ptr<VersionTreeRows> script_editor_and_admin_tree(vyr::oci::ScriptedOci& s) {
  auto tree = std::make_shared<VersionTreeRows>();
  tree->client = &s;
  case_version_tree() = tree;
  script_thread_start(s, "EDITOR1", "1");
  script_thread_start(s, "VYR", "2");
  tree->ends_expected = {{"1", "EDITOR1"}, {"2", "VYR"}};
  s.model([tree](const std::string& sql, std::vector<std::string>* columns) { return tree->knows(sql, columns); },
          [tree](vyr::oci::ScriptedCall& c) { tree->answer(c); });
  return tree;
}

// editor1 edits on and on in new edit states of a version of his; the admin locks the
// closed ones and, once editor1 closes it, the last.
inline void script_new_edit_states_locked(vyr::oci::ScriptedOci& s) { script_editor_and_admin_tree(s); }

// The road's model whose case's plain SQL is read by its forms (plain_sql), null for a
// case that scripts its texts one by one.
inline std::shared_ptr<MvRoadModel>& case_plain_sql_road() {
  static std::shared_ptr<MvRoadModel> road;
  return road;
}

// The companion tables' and indexes' DDL, as the case's list of it takes them: what a
// table made, dropped or indexed changes in the road's model.
inline void companions_follow_ddl(MvRoadModel* road) {
  road->on_ddl = [road](const std::string& sql) {
    static const vyr::testing::TextPattern made(R"(CREATE TABLE (\w+)\.(\w+) \((.*)\) PCTFREE.*)", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern dropped(R"(DROP TABLE (\w+)\.(\w+))", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern unique(R"(CREATE UNIQUE INDEX (\w+) on (\w+\.\w+) \((\w+)\).*)", vyr::testing::TextCase::kept);
    vyr::testing::TextMatch m;
    if (vyr::testing::text_match(sql, m, made)) {
      const std::string name = m[1].str() + "." + m[2].str();
      road->made->tables.emplace(m[1], m[2]);
      road->made->rows[name];
      auto& columns = road->columns[name];
      columns.clear();
      // "NAME TYPE[ NULL| NOT NULL]" at depth 0, split at the commas outside parentheses.
      const std::string list = m[3];
      int depth = 0;
      size_t from = 0;
      for (size_t i = 0; i <= list.size(); ++i) {
        if (i < list.size() && list[i] == '(') ++depth;
        if (i < list.size() && list[i] == ')') --depth;
        if (i < list.size() && (list[i] != ',' || depth)) continue;
        std::string c = list.substr(from, i - from);
        c.erase(0, c.find_first_not_of(' '));
        const size_t space = c.find(' ');
        std::string type = c.substr(space + 1);
        if (type.size() > 5 && type.compare(type.size() - 5, 5, " NULL") == 0 &&
            type.compare(type.size() - 9 < type.size() ? type.size() - 9 : 0, 9, " NOT NULL") != 0)
          type.erase(type.size() - 5);
        // An object type as the client's describe names it, without its schema.
        if (type.rfind("MDSYS.", 0) == 0) type.erase(0, 6);
        columns.push_back({c.substr(0, space), type});
        from = i + 1;
      }
    } else if (vyr::testing::text_match(sql, m, dropped)) {
      const std::string name = m[1].str() + "." + m[2].str();
      road->columns.erase(name);
      road->made->tables.erase({m[1], m[2]});
      road->made->rows.erase(name);
    } else if (vyr::testing::text_match(sql, m, unique)) {
      road->indexes[MvRoadModel::upper(m[2])].emplace_back(MvRoadModel::upper(m[1]), true, MvRoadModel::upper(m[3]));
    }
  };
}

// The DDL of an owner's table registered with engine row ids in OBJECTID (not yet NOT
// NULL) under id 1 and made multiversioned: its row-id index, its adds and deletes
// tables A1 and D1 (the table's other columns `columns` in the adds table), in the
// order the back-end sends it.
inline std::deque<std::string> versioned_by_owner_ddl(const std::string& owner, const std::string& table,
                                                      const std::string& columns) {
  const std::string t = owner + "." + table, a = owner + ".A1", d = owner + ".D1";
  return {"CREATE UNIQUE INDEX R1_vyr_rowid_uk on " + t + " (objectid) PCTFREE 0 INITRANS 4 NOLOGGING",
          "ALTER TABLE " + t + " MODIFY (objectid NOT NULL)",
          "CREATE TABLE " + a + " (OBJECTID NUMBER(38,0) NOT NULL, " + columns +
              ", VYR_STATE_ID NUMBER(38,0) NOT NULL) PCTFREE 0 INITRANS 4",
          "CREATE INDEX A1_stateid_ix1 on " + a + " (VYR_STATE_ID) PCTFREE 0 INITRANS 4 NOLOGGING",
          "ALTER TABLE " + a + " ADD CONSTRAINT A1_PK PRIMARY KEY (OBJECTID,VYR_STATE_ID) USING INDEX PCTFREE 0 "
          "INITRANS 4 NOLOGGING",
          "GRANT SELECT,DELETE,UPDATE,INSERT ON " + a + " TO VYR",
          "BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;",
          "CREATE TABLE " + d + " (DELETED_AT NUMBER(38,0) NOT NULL, VYR_DELETES_ROW_ID NUMBER(38,0) NOT NULL, "
          "VYR_STATE_ID NUMBER(38,0) NOT NULL) PCTFREE 0 INITRANS 4",
          "CREATE INDEX D1_idx1 on " + d + " (VYR_DELETES_ROW_ID,VYR_STATE_ID) PCTFREE 0 INITRANS 4 NOLOGGING",
          "ALTER TABLE " + d + " ADD CONSTRAINT D1_PK PRIMARY KEY (DELETED_AT,VYR_DELETES_ROW_ID,VYR_STATE_ID) USING "
          "INDEX PCTFREE 0 INITRANS 4 NOLOGGING",
          "GRANT SELECT,DELETE,UPDATE,INSERT ON " + d + " TO VYR",
          "BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;",
          "GRANT SELECT,DELETE,UPDATE,INSERT ON " + t + " TO VYR",
          "BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;"};
}

// A lineage segment a trim binds: the lineage subqueries of a text, each replaced by
// "<segment N>" (N its binds' suffix), with the states each names from the binds.
struct Segments {
  std::string text;
  std::map<std::string, std::vector<std::string>> markers;  // suffix: its binds
};
inline Segments lineage_segments(const std::string& sql) {
  static const vyr::testing::TextPattern segment(
      R"(SELECT /\*\+  \*/ l\.lineage_id FROM VYR\.state_lineages l WHERE l\.lineage_name = :lineage_name(\d*) AND )"
      R"(l\.lineage_id <= :state_id(\d*) AND l\.lineage_id >= :start_id(\d*))", vyr::testing::TextCase::kept);
  Segments out;
  // Most texts read no lineage: the pattern runs only on those that hold its words.
  if (sql.find("l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = :lineage_name") == std::string::npos)
    return {sql, {}};
  std::string rest = sql;
  vyr::testing::TextMatch m;
  while (vyr::testing::text_search(rest, m, segment)) {
    const std::string n = m[1];
    out.text += m.prefix().str() + "<segment " + n + ">";
    out.markers[n] = {":LINEAGE_NAME" + n, ":STATE_ID" + m[2].str(), ":START_ID" + m[3].str()};
    rest = m.suffix();
  }
  out.text += rest;
  return out;
}
// The states of segment `n`: the lineage's from its start to its state.
inline std::set<int64_t> segment_states(const VersionTreeRows& tree, const vyr::oci::ScriptedCall& c,
                                        const Segments& s, const std::string& n) {
  std::set<int64_t> in;
  const auto& b = s.markers.at(n);
  const int64_t high = std::atoll(c.value(b[1].c_str()).c_str()), low = std::atoll(c.value(b[2].c_str()).c_str());
  if (const auto found = tree.lineages.find(std::atoll(c.value(b[0].c_str()).c_str())); found != tree.lineages.end())
    for (int64_t id : found->second)
      if (id >= low && id <= high) in.insert(id);
  return in;
}

// The forms a trim sends to an owner's adds and deletes tables, over the road's model.
inline bool trim_row_forms(MvRoadModel& road, const std::string& sql, std::vector<std::string>* cols,
                           vyr::oci::ScriptedCall* c) {
  const auto num = [](const std::string& v) { return std::atoll(v.c_str()); };
  const auto ids_of = [](const std::string& list) {
    std::set<int64_t> ids;
    for (size_t at = 0; at < list.size();) {
      size_t end = list.find(',', at);
      if (end == std::string::npos) end = list.size();
      ids.insert(std::atoll(list.substr(at, end - at).c_str()));
      at = end + 1;
    }
    return ids;
  };
  vyr::testing::TextMatch m;
  // The removed states' adds rows, and the deletes made in them or of their versions,
  // by a list of ids.
  static const vyr::testing::TextPattern adds_of_listed(R"(DELETE FROM (\w+\.A\d+) WHERE vyr_state_id IN \(([\d,]+)\))", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern deletes_of_listed(
      R"(DELETE FROM (\w+\.D\d+) WHERE deleted_at IN \(([\d,]+)\) OR vyr_state_id IN \(([\d,]+)\))", vyr::testing::TextCase::kept);
  if (vyr::testing::text_match(sql, m, adds_of_listed) || vyr::testing::text_match(sql, m, deletes_of_listed)) {
    cols->clear();
    if (!c || !road.binds(*c, {})) return true;
    const bool adds = m.size() == 3 || !m[3].matched;
    const std::set<int64_t> at = ids_of(m[2]), by = adds ? std::set<int64_t>{} : ids_of(m[3]);
    auto& rows = road.made->rows[m[1]];
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](const MadeTables::Row& r) {
                                return adds ? at.count(num(r.at("VYR_STATE_ID"))) > 0
                                            : at.count(num(r.at("DELETED_AT"))) || by.count(num(r.at("VYR_STATE_ID")));
                              }),
               rows.end());
    return true;
  }
  const Segments s = lineage_segments(sql);
  if (s.markers.empty()) return false;
  const auto binds_of = [&](std::map<std::string, std::string> own) {
    for (const auto& [n, b] : s.markers)
      for (const std::string& k : b) own[k] = MvRoadModel::kind_of(k);
    return own;
  };
  // The chain's versions nothing in it deleted become the high state's.
  static const vyr::testing::TextPattern adds_to_high(
      R"(UPDATE (\w+)\.(A\d+) SET vyr_state_id = :high_id WHERE ROWID IN \(SELECT a\.ROWID FROM \1\.\2 a, \(SELECT )"
      R"(VYR_DELETES_ROW_ID,vyr_state_id FROM   \1\.(D\d+) WHERE  deleted_at IN \(<segment (\d*)>\)\) d WHERE )"
      R"(a\.vyr_state_id IN \(<segment (\d*)>\) AND a\.(\w+) = d\.VYR_DELETES_ROW_ID\(\+\) AND a\.vyr_state_id = )"
      R"(d\.vyr_state_id\(\+\) AND d\.vyr_state_id IS NULL\))", vyr::testing::TextCase::kept);
  if (vyr::testing::text_match(s.text, m, adds_to_high)) {
    cols->clear();
    if (!c || !road.binds(*c, binds_of({{":HIGH_ID", "#int"}}))) return true;
    const std::string adds = m[1].str() + "." + m[2].str(), dels = m[1].str() + "." + m[3].str();
    const std::string id = MvRoadModel::upper(m[6]);
    const std::set<int64_t> deleted_in = segment_states(*road.tree, *c, s, m[4]), of = segment_states(*road.tree, *c, s, m[5]);
    std::set<std::pair<std::string, std::string>> taken;
    for (const auto& d : road.made->rows[dels])
      if (deleted_in.count(num(d.at("DELETED_AT")))) taken.insert({d.at("VYR_DELETES_ROW_ID"), d.at("VYR_STATE_ID")});
    for (auto& a : road.made->rows[adds])
      if (of.count(num(a.at("VYR_STATE_ID"))) && !taken.count({a.at(id), a.at("VYR_STATE_ID")}))
        a["VYR_STATE_ID"] = c->value(":HIGH_ID");
    return true;
  }
  // The chain's deletes of versions older than it: made by the high state.
  static const vyr::testing::TextPattern deletes_to_high(
      R"(UPDATE (\w+\.D\d+) SET deleted_at = :high_id WHERE deleted_at IN \(<segment (\d*)>\) AND vyr_state_id < )"
      R"(:low_id(\d*))", vyr::testing::TextCase::kept);
  if (vyr::testing::text_match(s.text, m, deletes_to_high)) {
    cols->clear();
    const std::string low = ":LOW_ID" + m[3].str();
    if (!c || !road.binds(*c, binds_of({{":HIGH_ID", "#int"}, {low, MvRoadModel::kind_of(low)}}))) return true;
    const std::set<int64_t> in = segment_states(*road.tree, *c, s, m[2]);
    for (auto& d : road.made->rows[m[1]])
      if (in.count(num(d.at("DELETED_AT"))) && num(d.at("VYR_STATE_ID")) < num(c->value(low.c_str())))
        d["DELETED_AT"] = c->value(":HIGH_ID");
    return true;
  }
  return false;
}

// The state tree's forms the trim, merge and compress send, over the road's model: the
// scans of STATES past a state.
inline std::function<bool(const std::string&, std::vector<std::string>*, vyr::oci::ScriptedCall*)> state_tree_forms(
    MvRoadModel* road) {
  return [road](const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    static const std::vector<std::string> kStateColumns = {"STATE_ID", "OWNER", "CREATION_TIME", "CLOSING_TIME",
                                                           "LINEAGE_NAME", "PARENT_STATE_ID"};
    VersionTreeRows& tree = *road->tree;
    if (sql == "BEGIN /* Wendal plsql */   :rval:= dbms_utility.get_parameter_value(:nval,:ival,:sval);:sql_code := "
               "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; "
               "END;") {
      cols->clear();
      if (!c || !road->binds(*c, {{":RVAL", "#out"}, {":NVAL", "open_cursors"}, {":IVAL", "#out"}, {":SVAL", "#out"}}))
        return true;
      c->output(":rval", "0");
      c->output(":ival", "300");
      return true;
    }
    if (trim_row_forms(*road, sql, cols, c)) return true;
    // The trim's catalogue step: the listed states go, the high state takes the low
    // one's place under its parent.
    if (sql == "BEGIN /* Wendal plsql */ VYR.version_util.trim_state (:high_state_id,:low_state_id,:delete_list); "
               ":sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; "
               ":error_string := SQLERRM; END;") {
      cols->clear();
      if (!c ||
          !road->binds(*c, {{":HIGH_STATE_ID", "#state"}, {":LOW_STATE_ID", "#state"}, {":DELETE_LIST", "#list"}}))
        return true;
      c->output(":sql_code", "0");
      const int64_t high = std::atoll(c->value(":HIGH_STATE_ID").c_str()),
                    low = std::atoll(c->value(":LOW_STATE_ID").c_str());
      if (!tree.states.count(high) || !tree.states.count(low)) {
        c->output(":sql_code", "-20172");
        return true;
      }
      // Into the base state: the high state's children hang from state 0 and the high
      // state goes; its versions are moved by the caller. State 0 itself stays.
      std::set<int64_t> going;
      for (const std::string& id : plsql_table_elements(c->value(":DELETE_LIST"))) going.insert(std::stoll(id));
      if (low == 0) {
        for (auto& [id, st] : tree.states)
          if (st.parent == high) st.parent = 0;
        going = {high};
      } else {
        tree.states[high].parent = tree.states[low].parent;
      }
      for (const int64_t gone : going) {
        if (gone == 0 || (gone == high && low != 0)) continue;
        tree.states.erase(gone);
        for (auto& [name, ids] : tree.lineages) ids.erase(std::remove(ids.begin(), ids.end(), gone), ids.end());
      }
      return true;
    }
    // A scan of STATES under terms "column op :wN" joined by AND, on the numbers of the
    // state's id, parent and lineage.
    static const std::string kScan =
        "SELECT state_id,owner,creation_time,closing_time, lineage_name,parent_state_id FROM VYR.states WHERE ";
    static const vyr::testing::TextPattern term(R"((state_id|parent_state_id|lineage_name) (=|<>|>|<|>=|<=) :(w\d+))", vyr::testing::TextCase::kept);
    if (sql.rfind(kScan, 0) == 0 && sql.size() > kScan.size() + 18 &&
        sql.compare(sql.size() - 18, 18, " ORDER BY state_id") == 0) {
      const std::string where = sql.substr(kScan.size(), sql.size() - kScan.size() - 18);
      std::vector<std::array<std::string, 3>> terms;  // column, operator, marker
      std::map<std::string, std::string> wanted;
      for (size_t at = 0; at < where.size();) {
        size_t end = where.find(" AND ", at);
        if (end == std::string::npos) end = where.size();
        const std::string text = where.substr(at, end - at);
        vyr::testing::TextMatch m;
        if (!vyr::testing::text_match(text, m, term)) return false;
        terms.push_back({m[1], m[2], ":" + MvRoadModel::upper(m[3])});
        wanted[terms.back()[2]] = MvRoadModel::kind_of(terms.back()[2]);
        at = end == where.size() ? end : end + 5;
      }
      *cols = kStateColumns;
      if (!c || !road->binds(*c, wanted)) return true;
      for (const auto& [id, st] : tree.states) {
        bool all = true;
        for (const auto& [column, op, marker] : terms) {
          const int64_t have = column == "state_id" ? id : column == "parent_state_id" ? st.parent : st.lineage;
          const int64_t want = std::atoll(c->value(marker.c_str()).c_str());
          all = all && (op == "=" ? have == want : op == "<>" ? have != want : op == ">" ? have > want
                        : op == "<" ? have < want : op == ">=" ? have >= want : have <= want);
        }
        if (all)
          c->rows.push_back({std::to_string(id), st.owner, st.created, st.closed, std::to_string(st.lineage),
                             std::to_string(st.parent)});
      }
      return true;
    }
    return false;
  };
}

// editor1's LOTS registered and versioned under id 1; a chain of two of his states with
// rows added in each, trimmed by him and by the admin.
inline void script_trim_of_the_owners_states(vyr::oci::ScriptedOci& s) {
  auto road = road_model(s, {{"1", "EDITOR1"}, {"2", "VYR"}});
  case_plain_sql_road() = road;
  companions_follow_ddl(road.get());
  road->ddl = versioned_by_owner_ddl("EDITOR1", "LOTS", "NAME VARCHAR2(20) NULL");
  road->case_forms = state_tree_forms(road.get());
  script_thread_start(s, "EDITOR1", "1");
  script_thread_start(s, "VYR", "2");
  road->install(s);
}

// A versioned table's view and its INSTEAD OF triggers, and the grants and revokes of
// rights on tables and views, by their forms: the view is a table of its owner's the
// rights are kept on, the triggers are taken as made.
inline std::function<bool(const std::string&, std::vector<std::string>*, vyr::oci::ScriptedCall*)> view_and_grant_forms(
    MvRoadModel* road) {
  return [road](const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    static const vyr::testing::TextPattern view(R"(CREATE OR REPLACE VIEW (\w+)\.(\w+) AS SELECT .*)", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern trigger(
        R"(CREATE OR REPLACE TRIGGER (\w+)\.V\d+_(INSERT|UPDATE|DELETE) INSTEAD OF (\w+) ON (\w+)\.(\w+) .*)", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern rights(
        R"((GRANT|REVOKE) ([A-Z, ]+) ON (?:(\w+)\.)?(\w+) (?:TO|to|FROM|from)\s+(\w+)( WITH GRANT OPTION)?)", vyr::testing::TextCase::kept);
    vyr::testing::TextMatch m;
    if (vyr::testing::text_match(sql, m, view)) {
      cols->clear();
      if (c) road->made->tables.emplace(m[1], m[2]);
      return true;
    }
    if (vyr::testing::text_match(sql, m, trigger)) {
      cols->clear();
      if (c && (m[2] != m[3] || !road->made->tables.count({m[4], m[5]})))
        road->faults += "the road's model: a trigger of no view made: \"" + sql + "\"\n";
      return true;
    }
    if (vyr::testing::text_match(sql, m, rights)) {
      cols->clear();
      if (!c) return true;
      // An object of no owner is the session's user's.
      const std::string owner = m[3].matched ? m[3].str() : road->tree->session_user();
      const std::string object = owner + "." + m[4].str(), user = MvRoadModel::upper(m[5]);
      if (!road->made->tables.count({owner, m[4]})) {
        c->error = 942;
        c->error_message = "ORA-00942: table or view does not exist";
        return true;
      }
      const std::string list = m[2];
      for (size_t at = 0; at < list.size();) {
        size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        std::string right = list.substr(at, end - at);
        right.erase(0, right.find_first_not_of(' '));
        right.erase(right.find_last_not_of(' ') + 1);
        at = end + 1;
        for (const char* one : {"SELECT", "UPDATE", "INSERT", "DELETE"}) {
          if (right != "ALL" && right != one) continue;
          // A grant with the grant option is kept as that right too, and a revoke takes both.
          const std::string optioned = std::string(one) + " WITH GRANT OPTION";
          if (m[1] == "GRANT") {
            road->made->grants.emplace(user, object, one);
            if (m[6].matched) road->made->grants.emplace(user, object, optioned);
          } else {
            road->made->grants.erase({user, object, one});
            road->made->grants.erase({user, object, optioned});
          }
        }
      }
      // A grant the case's list of DDL pins is taken off it there too.
      return road->ddl.empty() || road->ddl.front() != sql;
    }
    // The rights a grantee holds on a table, as its owner granted them.
    if (sql == "SELECT DISTINCT PRIVILEGE FROM ALL_TAB_PRIVS_MADE WHERE GRANTEE = :grantee AND OWNER = :owner AND "
               "TABLE_NAME = :table_name") {
      *cols = {"PRIVILEGE"};
      if (!c || !road->binds(*c, {{":GRANTEE", "#name"}, {":OWNER", "#name"}, {":TABLE_NAME", "#name"}})) return true;
      const std::string object = c->value(":OWNER") + "." + c->value(":TABLE_NAME");
      for (const auto& [grantee, on, right] : road->made->grants)
        if (grantee == c->value(":GRANTEE") && on == object) c->rows.push_back({right});
      return true;
    }
    if (sql == "SELECT view_name FROM all_views WHERE owner = :owner AND view_name = :view_table") {
      *cols = {"VIEW_NAME"};
      if (!c || !road->binds(*c, {{":OWNER", "#name"}, {":VIEW_TABLE", "#name"}})) return true;
      if (road->made->tables.count({c->value(":OWNER"), c->value(":VIEW_TABLE")}) &&
          !road->columns.count(c->value(":OWNER") + "." + c->value(":VIEW_TABLE")))
        c->rows.push_back({c->value(":VIEW_TABLE")});
      return true;
    }
    return false;
  };
}

// editor1's LOTS registered and versioned under id 1, its versioned view made and
// granted to editor2 and taken back, right by right.
inline void script_grants_reach_the_view(vyr::oci::ScriptedOci& s) {
  auto road = road_model(s, {{"1", "EDITOR1"}});
  case_plain_sql_road() = road;
  companions_follow_ddl(road.get());
  road->ddl = versioned_by_owner_ddl("EDITOR1", "LOTS", "NAME VARCHAR2(20) NULL");
  road->case_forms = view_and_grant_forms(road.get());
  script_thread_start(s, "EDITOR1", "1");
  road->install(s);
}

inline const std::map<std::string, CaseScript>& state_edit_case_scripts() {
  static const std::map<std::string, CaseScript> table = {
      {"StateEditsOnOracle.ANewEditStateHoldsItsExclusiveLockOnlyWhileOpen", script_new_edit_states_locked},
      {"StateEditsOnOracle.ATrimTheCatalogueRefusesMovesNoRow", script_trim_of_the_owners_states},
      {"StateEditsOnOracle.GrantsOnAVersionedTableReachItsVersionView", script_grants_reach_the_view},
  };
  return table;
}

}  // namespace vyr::ora::testing
