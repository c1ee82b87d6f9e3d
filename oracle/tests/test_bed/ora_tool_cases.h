// Further suite cases the scripted Oracle bed holds statements for: the state-tree
// tools, stream settings and layer upkeep. Kept apart from ora_server_cases.h; the bed
// looks a case up in both tables.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "test_bed/ora_open_script.h"
#include "test_bed/ora_server_cases.h"
#include "test_bed/ora_server_scripts.h"
#include "vyr/oci/scripted.h"
#include "vyr/testing/server_test_bed.h"
#include "vyr/testing/sql_model.h"

namespace vyr::ora::testing {

// editor1's instance, opened without a server: the tools refuse it before any statement
// of theirs; the lineage row the case plants is the model's one row.
inline void script_tools_refuse_a_user(vyr::oci::ScriptedOci& s) {
  auto planted = std::make_shared<int>(0);
  auto& reads = case_admin_reads();
  reads["INSERT INTO vyr.vyr_state_lineages (lineage_name, lineage_id) VALUES (99003, 99003)"] = [planted] {
    ++*planted;
    return std::string();
  };
  reads["SELECT count(*) FROM vyr.vyr_state_lineages WHERE lineage_id = 99003"] = [planted] {
    return std::to_string(*planted);
  };
  OpenAnswers open;
  open.user = "EDITOR1";
  script_open(s, open);
}

// editor1's stream: the settings answer without a statement.
inline void script_stream_settings(vyr::oci::ScriptedOci& s) {
  script_thread_start(s, "EDITOR1", "1");
  script_tree_stamp_read(s);
  script_connection_end(s, "1", "EDITOR1");
}

// The spatial tables the running case's script answers for, by "OWNER.TABLE", with the
// rows the case put in them.
inline std::map<std::string, std::vector<vyr::testing::ServerTestBed::SpatialRow>>& case_spatial_tables() {
  static std::map<std::string, std::vector<vyr::testing::ServerTestBed::SpatialRow>> tables;
  return tables;
}

// The spatial tables of the running case answered by their form from the rows the case
// made them with, whatever rows those are.
inline std::set<std::string>& case_modelled_spatial_tables() {
  static std::set<std::string> tables;
  return tables;
}

// What these cases' scripts keep, cleared at each case's start.
inline void reset_tool_cases() {
  case_spatial_tables().clear();
  case_modelled_spatial_tables().clear();
}

// A shape of the case's rows as an SDO_GEOMETRY value reads ("" for a WKT it does not
// know): the point, line or polygon of SRID 4326 with its ordinates in element form.
inline std::string sdo_of_wkt(const std::string& wkt) {
  struct Form {
    const char* head;
    const char* gtype;
    const char* elements;
  };
  static const Form forms[] = {{"POINT (", "2001", "1, 1, 1"},
                               {"LINESTRING (", "2002", "1, 2, 1"},
                               {"POLYGON ((", "2003", "1, 1003, 1"}};
  for (const Form& f : forms) {
    if (wkt.rfind(f.head, 0) != 0) continue;
    std::string ordinates;
    ordinates.reserve(wkt.size() * 2);
    for (size_t i = std::strlen(f.head); i < wkt.size(); ++i) {
      const char ch = wkt[i];
      if (ch == '(' || ch == ')') continue;
      if (ch == ' ' && !ordinates.empty() && ordinates.back() != ' ') ordinates += ", ";
      else ordinates += ch;
    }
    // "1 2, 3 4" reads "1, 2,, 3, 4" after the blanks: one comma between values.
    std::string tidy;
    for (size_t i = 0; i < ordinates.size(); ++i)
      if (!(ordinates[i] == ',' && i + 1 < ordinates.size() && ordinates[i + 1] == ',')) tidy += ordinates[i];
    std::string spaced;
    for (size_t i = 0; i < tidy.size(); ++i) {
      spaced += tidy[i];
      if (tidy[i] == ',' && (i + 1 == tidy.size() || tidy[i + 1] != ' ')) spaced += ' ';
    }
    return std::string(f.gtype) + ", 4326, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(" + f.elements +
           "), MDSYS.SDO_ORDINATE_ARRAY(" + spaced + ")";
  }
  return "";
}

// The rows of SQLPLOTS the script's DBMS holds: the case must make the table with them.
inline const std::vector<vyr::testing::ServerTestBed::SpatialRow>& sqlplots_rows() {
  static const std::vector<vyr::testing::ServerTestBed::SpatialRow> rows = {
      {1, "inside", "POLYGON ((2 2, 4 2, 4 4, 2 4, 2 2))"},
      {2, "outside", "POLYGON ((20 20, 24 20, 24 24, 20 24, 20 20))"},
      {3, "crossing", "LINESTRING (-5 5, 15 5)"},
      {4, "corner", "POINT (10 10)"},
      {5, "far", "POINT (50 50)"},
  };
  return rows;
}

// editor1's query with an SDO_GEOMETRY relation filter over SQLPLOTS, prepared and run for
// two search shapes: each prepare binds the stream's window, the DBMS answers the rows
// that meet it.
inline void script_spatial_filter_query(vyr::oci::ScriptedOci& s) {
  case_spatial_tables()["EDITOR1.SQLPLOTS"];
  script_thread_start(s, "EDITOR1", "1");
  script_tree_stamp_read(s);
  struct Run {
    const char* ordinates;
    std::vector<int32_t> ids;
  } runs[] = {{"0, 0, 10, 0, 10, 10, 0, 10, 0, 0", {1, 3, 4}}, {"45, 45, 55, 45, 55, 55, 45, 55, 45, 45", {5}}};
  for (const Run& run : runs) {
    s.expect("SELECT objectid, name, shape FROM editor1.sqlplots WHERE sdo_relate(shape,MDSYS.SDO_GEOMETRY(:gtype1,"
             ":srid1,NULL,:elem_info1,:ordinates1),'mask=ANYINTERACT') = 'TRUE' ORDER BY objectid");
    s.column("OBJECTID", SQLT_NUM, 22, 38, 0);
    s.column("NAME", SQLT_CHR, 64);
    s.column("SHAPE", SQLT_NTY, 8);
    s.column_object("SDO_GEOMETRY", "MDSYS");
    s.binds({std::string(":gtype1 3/4=2003; :srid1 3/4=4326; :elem_info1 108/0=MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1); "
                         ":ordinates1 108/0=MDSYS.SDO_ORDINATE_ARRAY(") + run.ordinates + ")"});
    for (int32_t id : run.ids) {
      const auto& row = sqlplots_rows()[size_t(id - 1)];
      const std::string shape = sdo_of_wkt(row.wkt);
      s.row({std::to_string(row.id).c_str(), row.name.c_str(), shape.c_str()});
    }
  }
  script_connection_end(s, "1", "EDITOR1");
}

// A plain query of a spatial table the case's script answers for, by its form:
// "SELECT <columns> FROM <owner>.<table> [WHERE objectid <op> <n>] ORDER BY objectid"
// (keywords in either case), each column one of the table's OBJECTID, NAME, SHAPE
// (SDO_GEOMETRY of SRID 4326) and DOC (a BLOB, NULL where the case gave no bytes), its
// rows the ones the case made it with. A column or table it does not hold is not its form.
inline bool spatial_table_query(const std::string& sql, std::vector<std::string>* columns,
                                vyr::oci::ScriptedCall* c) {
  static const vyr::testing::TextPattern form(
      "(?:SELECT|select) ([a-z_, ]+) (?:FROM|from) ([a-z0-9_]+)\\.([a-z0-9_]+)"
      "(?: (?:WHERE|where) objectid (<=|>=|<|>|=) (-?[0-9]+))? (?:ORDER BY|order by) objectid", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch m;
  if (!vyr::testing::text_match(sql, m, form)) return false;
  const std::string op = m[4].str();
  const int64_t bound = m[5].matched ? std::stoll(m[5].str()) : 0;
  const auto kept = [&](int64_t id) {
    return op.empty() || (op == "<=" && id <= bound) || (op == ">=" && id >= bound) || (op == "<" && id < bound) ||
           (op == ">" && id > bound) || (op == "=" && id == bound);
  };
  std::string key = m[2].str() + "." + m[3].str();
  std::transform(key.begin(), key.end(), key.begin(), ::toupper);
  const auto table = case_spatial_tables().find(key);
  if (table == case_spatial_tables().end()) return false;
  static const std::map<std::string, std::string> typed = {
      {"objectid", "OBJECTID NUMBER(38,0)"}, {"name", "NAME VARCHAR2(64)"}, {"shape", "SHAPE SDO_GEOMETRY"},
      {"doc", "DOC BLOB"}};
  std::vector<std::string> names;
  const std::string list = m[1].str() + ",";
  for (size_t at = 0; at < list.size();) {
    const size_t comma = list.find(',', at);
    std::string name = list.substr(at, comma - at);
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    if (!typed.count(name)) return false;
    names.push_back(name);
    at = comma + 1;
  }
  columns->clear();
  for (const std::string& name : names) columns->push_back(typed.at(name));
  if (!c || c->describe_only) return true;
  std::vector<vyr::testing::ServerTestBed::SpatialRow> rows = table->second;
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  for (const auto& row : rows) {
    if (!kept(row.id)) continue;
    std::vector<std::string> out;
    for (const std::string& name : names)
      out.push_back(name == "objectid" ? std::to_string(row.id)
                    : name == "name"   ? row.name
                    : name == "doc"    ? (row.doc.empty() ? std::string("<null>") : row.doc)
                                       : sdo_of_wkt(row.wkt));
    c->rows.push_back(out);
  }
  return true;
}

// editor1's plain query of SQLREFS' shapes, read in the reference the client gives the
// stream: the rows come from the table's model, whatever the stream's settings.
inline void script_shapes_in_the_clients_reference(vyr::oci::ScriptedOci& s) {
  case_spatial_tables()["EDITOR1.SQLREFS"];
  case_modelled_spatial_tables().insert("EDITOR1.SQLREFS");
  script_thread_start(s, "EDITOR1", "1");
  script_tree_stamp_read(s);
  s.model([](const std::string& sql, std::vector<std::string>* columns) { return spatial_table_query(sql, columns, nullptr); },
          [](vyr::oci::ScriptedCall& c) {
            std::vector<std::string> columns;
            spatial_table_query(c.sql, &columns, &c);
          });
  script_connection_end(s, "1", "EDITOR1");
}

// editor1's query of SQLPARAMS with the client's two markers, prepared once and run with
// two pairs of values: the text must carry them as :i1 and :i2 (the quoted one left as
// text), and the rows answered are the ones the bound values select.
inline void script_markers_of_the_clients_text(vyr::oci::ScriptedOci& s) {
  case_spatial_tables()["EDITOR1.SQLPARAMS"];
  case_modelled_spatial_tables().insert("EDITOR1.SQLPARAMS");
  script_thread_start(s, "EDITOR1", "1");
  script_tree_stamp_read(s);
  static const char* const kText =
      "SELECT objectid, name, shape FROM editor1.sqlparams WHERE objectid > :i1 AND objectid <> :i2 AND name <> 'a ?' "
      "ORDER BY objectid";
  s.model(
      [](const std::string& sql, std::vector<std::string>* columns) {
        if (sql != kText) return false;
        *columns = {"OBJECTID NUMBER(38,0)", "NAME VARCHAR2(64)", "SHAPE SDO_GEOMETRY"};
        return true;
      },
      [](vyr::oci::ScriptedCall& c) {
        if (c.describe_only) return;
        // Exactly the two markers, bound by their names.
        if (c.bound.size() != 2 || !c.bound.count(":I1") || !c.bound.count(":I2")) {
          c.error = 1008;
          c.error_message = "ORA-01008: not all variables bound";
          return;
        }
        const int64_t above = std::stoll(c.value(":I1")), other_than = std::stoll(c.value(":I2"));
        for (const auto& row : case_spatial_tables()["EDITOR1.SQLPARAMS"])
          if (row.id > above && row.id != other_than && row.name != "a ?")
            c.rows.push_back({std::to_string(row.id), row.name, sdo_of_wkt(row.wkt)});
      });
  script_connection_end(s, "1", "EDITOR1");
}

inline const std::map<std::string, CaseScript>& tool_case_scripts() {
  static const std::map<std::string, CaseScript> table = {
      {"StateTreeOnOracle.ToolsRefuseAUserOtherThanTheAdministrator", script_tools_refuse_a_user},
      {"LayerUpkeepOnOracle.StreamSettingsOfFixedAnswers", script_stream_settings},
      {"SqlQueryOnOracle.SpatialFilterSelectsTheRowsThatMeetTheSearchShape", script_spatial_filter_query},
      {"SqlQueryOnOracle.MarkersOfTheClientsTextTakeEachExecutesValues", script_markers_of_the_clients_text},
      {"SqlQueryReferenceOnOracle.ShapesComeInTheReferenceTheClientGave", script_shapes_in_the_clients_reference},
  };
  return table;
}

}  // namespace vyr::ora::testing
