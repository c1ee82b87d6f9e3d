// An ST_Geometry layer's road over the road's model: editor1's table made with a column
// of the engine's own geometry type, its layer listed in the type's catalogues, its
// shapes written through the type's constructor and read back by their attributes and
// points (the attribute layout), the box tested by the back-end on the envelopes read.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "test_bed/ora_layer_cases.h"
#include "test_bed/ora_mv_native_cases.h"
#include "test_bed/ora_mv_road_model.h"
#include "test_bed/ora_server_cases.h"
#include "vyr/oci/scripted.h"
#include "vyr/proj/rq.h"
#include "vyr/testing/sql_model.h"

namespace vyr::ora::testing {

// What the type's catalogues hold for the road's table: its columns, spatial references
// and index entries, as the back-end reads and writes them.
struct StgeomCatalogue {
  using Row = std::map<std::string, std::string>;
  std::vector<Row> sprefs, columns, indexes, crefs;
};

// The placeholders of a text, upper-cased as binds are named: a block's every bind.
inline std::map<std::string, std::string> stgeom_placeholders(const std::string& sql) {
  static const vyr::testing::TextPattern placeholder(R"(:(\w+))", vyr::testing::TextCase::kept);
  std::map<std::string, std::string> out;
  for (auto it = vyr::testing::TextMatches(sql.begin(), sql.end(), placeholder); it != vyr::testing::TextMatches(); ++it)
    if (it->str() != ":=") out[MvRoadModel::upper(it->str())] = MvRoadModel::kind_of(MvRoadModel::upper(it->str()));
  return out;
}

// Whether a call bound exactly its text's placeholders; a fault of the model if not.
inline bool stgeom_bound_as_placed(MvRoadModel& road, const vyr::oci::ScriptedCall& c) {
  const std::map<std::string, std::string> want = stgeom_placeholders(c.sql);
  bool ok = want.size() == c.bound.size();
  for (const auto& [name, any] : want) ok = ok && c.bound.count(name);
  if (!ok) road.faults += "the ST model: \"" + c.sql + "\" bound other than its placeholders\n";
  return ok;
}

// A value's attribute as the type keeps it: bound by its constructor, or for a shape
// loaded by plain SQL ("SRID=n;<text>"), its entity, points and envelope from its text
// (no z or m); "<null>" for a NULL value or an attribute the text does not give.
inline std::string stgeom_attribute(const std::map<std::string, std::string>& row, const std::string& column,
                                    const std::string& attribute) {
  const auto value = row.find(column);
  if (value == row.end() || value->second == "<null>") return "<null>";
  if (const auto kept = row.find(column + "." + attribute); kept != row.end()) return kept->second;
  static const vyr::testing::TextPattern text(R"(SRID=\d+;(\w+) ?\((.*)\))", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch m;
  if (!vyr::testing::text_match(value->second, m, text)) return "<null>";
  const std::string kind = MvRoadModel::upper(m[1]);
  if (attribute == "ENTITY")
    return kind.find("POLYGON") != std::string::npos ? "8" : kind.find("LINE") != std::string::npos ? "4" : "1";
  static const vyr::testing::TextPattern pair(R"((-?[\d.]+) (-?[\d.]+))", vyr::testing::TextCase::kept);
  const std::string points = m[2];
  std::vector<double> xs, ys;
  for (auto it = vyr::testing::TextMatches(points.begin(), points.end(), pair); it != vyr::testing::TextMatches(); ++it)
    xs.push_back(std::stod((*it)[1])), ys.push_back(std::stod((*it)[2]));
  if (attribute == "NUMPTS") return std::to_string(xs.size());
  if (xs.empty()) return "<null>";
  const auto number = [](double v) {
    char out[32];
    std::snprintf(out, sizeof out, "%.17g", v);
    return std::string(out);
  };
  if (attribute == "MINX") return number(*std::min_element(xs.begin(), xs.end()));
  if (attribute == "MAXX") return number(*std::max_element(xs.begin(), xs.end()));
  if (attribute == "MINY") return number(*std::min_element(ys.begin(), ys.end()));
  if (attribute == "MAXY") return number(*std::max_element(ys.begin(), ys.end()));
  return "<null>";
}

// A read with the type library's envelope filter ("<read> WHERE VYR.ST_EnvIntersects(
// <alias>.<column>,:1,:2,:3,:4[,'OrderByGrid']) = 1 [ AND <condition>]"): answered by
// `answer` as "<read>[ WHERE <condition>]" over the rows of the alias's table whose
// value's envelope meets the bound window (a NULL value never does). False for any other
// text.
template <class Answer>
bool stgeom_envelope_search(MvRoadModel& road, const std::string& sql, vyr::oci::ScriptedCall* c,
                            const Answer& answer) {
  static const vyr::testing::TextPattern form(
      R"((SELECT .+) WHERE (?:\w+\.)?ST_EnvIntersects\((\w+)\.(\w+),:1,:2,:3,:4(?:,'OrderByGrid')?\) = 1 (?: AND (.+))?)", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch m;
  if (sql.rfind("SELECT ", 0) != 0 || !vyr::testing::text_match(sql, m, form)) return false;
  const std::string read = m[1], alias = m[2], column = MvRoadModel::upper(m[3]);
  const std::string inner = m[4].matched ? read + " WHERE " + m[4].str() : read;
  if (!c || c->describe_only) return answer(inner);
  vyr::testing::TextMatch t;
  if (!vyr::testing::text_search(read, t, vyr::testing::TextPattern("[ ,](\\w+\\.\\w+) " + alias + "(?:[ ,]|$)", vyr::testing::TextCase::kept)) ||
      !road.made->rows.count(t[1])) {
    road.faults += "the ST query model finds no table of \"" + sql + "\"\n";
    return true;
  }
  double window[4];
  const char* names[4] = {":1", ":2", ":3", ":4"};
  std::map<std::string, std::string> bound;
  for (int k = 0; k < 4; ++k) {
    const std::string v = c->value(names[k]);
    if (v.empty()) {
      road.faults += "the ST query model: \"" + sql + "\" binds no window\n";
      return true;
    }
    window[k] = std::atof(v.c_str());
    bound[names[k]] = v;
  }
  auto& rows = road.made->rows[t[1]];
  std::vector<MadeTables::Row> all = rows, met;
  for (const auto& row : all) {
    double e[4];
    bool valued = true;
    const char* attrs[4] = {"MINX", "MINY", "MAXX", "MAXY"};
    for (int k = 0; k < 4 && valued; ++k) {
      const std::string v = stgeom_attribute(row, column, attrs[k]);
      valued = v != "<null>";
      if (valued) e[k] = std::atof(v.c_str());
    }
    if (valued && e[0] <= window[2] && e[2] >= window[0] && e[1] <= window[3] && e[3] >= window[1]) met.push_back(row);
  }
  // The window's binds are this form's; the read's own the answer checks.
  for (const auto& [name, v] : bound) c->bound.erase(name);
  rows = met;
  const bool answered = answer(inner);
  road.made->rows[t[1]] = all;
  return answered;
}

// The forms of the type's catalogues, DDL, constructor inserts and attribute reads;
// false for any other text.
inline bool stgeom_road_forms(const std::shared_ptr<StgeomCatalogue>& st, MvRoadModel& road, const std::string& sql,
                              std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
  if (stgeom_envelope_search(road, sql, c, [&](const std::string& inner) {
        return stgeom_road_forms(st, road, inner, cols, c);
      }))
    return true;
  const auto answering = [&](std::vector<std::string> names, const std::map<std::string, std::string>& binds) {
    *cols = std::move(names);
    return c && !c->describe_only && road.binds(*c, binds);
  };
  if (sql == "select a.grid.grid1, a.grid.grid2, a.grid.grid3, a.srid from VYR.st_geometry_index a where a.owner = "
             ":owner and a.table_name = :table_name") {
    if (answering({"GRID1 NUMBER", "GRID2 NUMBER", "GRID3 NUMBER", "SRID NUMBER"},
                  {{":OWNER", "#name"}, {":TABLE_NAME", "#name"}}))
      for (const auto& r : st->indexes)
        if (r.at("OWNER") == c->value(":OWNER") && r.at("TABLE_NAME") == c->value(":TABLE_NAME"))
          c->rows.push_back({r.at("GRID1"), r.at("GRID2"), r.at("GRID3"), r.at("SRID")});
    return true;
  }
  if (sql == "select srid, properties from VYR.ST_GEOMETRY_COLUMNS where owner = upper(:owner_name) and table_name = "
             "upper(:table_name) and column_name = upper(:spatial_column)") {
    if (answering({"SRID NUMBER", "PROPERTIES NUMBER"},
                  {{":OWNER_NAME", "#name"}, {":TABLE_NAME", "#name"}, {":SPATIAL_COLUMN", "#name"}}))
      for (const auto& r : st->columns)
        if (r.at("OWNER") == MvRoadModel::upper(c->value(":OWNER_NAME")) &&
            r.at("TABLE_NAME") == MvRoadModel::upper(c->value(":TABLE_NAME")) &&
            r.at("COLUMN_NAME") == MvRoadModel::upper(c->value(":SPATIAL_COLUMN")))
          c->rows.push_back({r.at("SRID"), r.at("PROPERTIES")});
    return true;
  }
  // The references of given values: terms "<column> = :<bind>" (the definition a text,
  // the rest numbers) and the srid's range ("srid >= :min_id", "srid <= :max_id") joined
  // by AND, in srid order or the newest first.
  static const vyr::testing::TextPattern by_values(R"(SELECT srid FROM VYR\.ST_SPATIAL_REFERENCES WHERE (.*?) ?(ORDER BY srid DESC )?)", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern term(R"((\w+) (=|>=|<=) (:\w+))", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch v;
  if (vyr::testing::text_match(sql, v, by_values)) {
    std::vector<std::tuple<std::string, std::string, std::string>> terms;
    std::map<std::string, std::string> binds;
    const std::string where = v[1].str();
    for (size_t at = 0; at < where.size();) {
      size_t end = where.find(" AND ", at);
      if (end == std::string::npos) end = where.size();
      std::string t = where.substr(at, end - at);
      t.erase(t.find_last_not_of(' ') + 1);
      t.erase(0, t.find_first_not_of(' '));
      vyr::testing::TextMatch tm;
      if (!vyr::testing::text_match(t, tm, term)) return false;
      terms.emplace_back(MvRoadModel::upper(tm[1]), tm[2], MvRoadModel::upper(tm[3]));
      binds[MvRoadModel::upper(tm[3])] = MvRoadModel::kind_of(MvRoadModel::upper(tm[3]));
      at = end + 5;
    }
    if (answering({"SRID NUMBER"}, binds)) {
      std::vector<const StgeomCatalogue::Row*> found;
      for (const auto& r : st->sprefs) {
        bool meets = true;
        for (const auto& [column, op, bind] : terms) {
          const auto f = r.find(column);
          if (f == r.end()) {
            road.faults += "the ST model keeps no " + column + " of a spatial reference\n";
            return true;
          }
          if (column == "DEFINITION") {
            meets = meets && f->second == c->value(bind.c_str());
            continue;
          }
          const double have = std::stod(f->second), want = std::stod(c->value(bind.c_str()));
          meets = meets && (op == "=" ? have == want : op == ">=" ? have >= want : have <= want);
        }
        if (meets) found.push_back(&r);
      }
      if (v[2].matched) std::reverse(found.begin(), found.end());
      for (const auto* r : found) c->rows.push_back({r->at("SRID")});
    }
    return true;
  }
  // The coordinate system of a name: the one the type's catalogue holds, else -20006
  // (not in the catalogue), after which the back-end makes one.
  if (sql.rfind("DECLARE cref_name VYR.st_cref_util.cref_name_t; cref_def VYR.st_cref_util.cref_def_t; BEGIN ", 0) ==
      0) {
    cols->clear();
    if (!c || c->describe_only ||
        !road.binds(*c, {{":CREF_NAME", "#free"},
                         {":CREF_DEF", "#free"},
                         {":CREF_ID", "#int?"},
                         {":SQL_CODE", "#out"},
                         {":ERROR_STRING", "#out"}}))
      return true;
    for (const auto& r : st->crefs)
      if (r.at("NAME") == c->value(":CREF_NAME")) {
        c->output(":cref_id", r.at("ID").c_str());
        c->output(":sql_code", "0");
        return true;
      }
    c->output(":sql_code", "-20006");
    c->output(":error_string", "ORA-20006: coordinate reference not found");
    return true;
  }
  // The highest coordinate-system id of a range, and a new system under the next one.
  if (sql == "SELECT MAX(id) FROM VYR.ST_COORDINATE_SYSTEMS WHERE id >= :low AND ID < :high") {
    if (answering({"MAX(ID) NUMBER"}, {{":LOW", "#int"}, {":HIGH", "#int"}})) {
      long highest = -1;
      for (const auto& r : st->crefs) {
        const long id = std::atol(r.at("ID").c_str());
        if (id >= std::atol(c->value(":LOW").c_str()) && id < std::atol(c->value(":HIGH").c_str()))
          highest = std::max(highest, id);
      }
      c->rows.push_back({highest < 0 ? "<null>" : std::to_string(highest)});
    }
    return true;
  }
  if (sql.rfind("DECLARE cref_r VYR.st_cref_util.cref_record_t; BEGIN ", 0) == 0) {
    cols->clear();
    if (!c || c->describe_only || !stgeom_bound_as_placed(road, *c)) return true;
    for (const auto& r : st->crefs)
      if (r.at("ID") == c->value(":CREF_ID")) {
        c->output(":sql_code", "-1");
        c->output(":error_string", "ORA-00001: unique constraint violated");
        return true;
      }
    st->crefs.push_back({{"NAME", c->value(":CREF_NAME")}, {"ID", c->value(":CREF_ID")}});
    c->output(":sql_code", "0");
    c->row_count = 1;
    return true;
  }
  // A new spatial reference: its row under the next srid of the preferred range.
  if (sql.rfind("DECLARE spatial VYR.st_spref_util.spatial_ref_record_t; BEGIN ", 0) == 0) {
    cols->clear();
    static const char* kFields[][2] = {
        {":SR_NAME", "SR_NAME"}, {":FALSEX", "X_OFFSET"}, {":FALSEY", "Y_OFFSET"}, {":XYUNITS", "XYUNITS"},
        {":FALSEZ", "Z_OFFSET"}, {":ZUNITS", "Z_SCALE"},  {":FALSEM", "M_OFFSET"}, {":MUNITS", "M_SCALE"},
        {":CS_ID", "CS_ID"},     {":DEFINITION", "DEFINITION"}};
    std::map<std::string, std::string> binds = {{":MIN_X", "#number"},      {":MAX_X", "#number"},
                                                {":MIN_Y", "#number"},      {":MAX_Y", "#number"},
                                                {":MIN_Z", "#number"},      {":MAX_Z", "#number"},
                                                {":MIN_M", "#number"},      {":MAX_M", "#number"},
                                                {":CS_NAME", "#free"},      {":CS_TYPE", "#free"},
                                                {":SRID", "#out"},          {":SQL_CODE", "#out"},
                                                {":ORGANIZATION", "#free"}, {":ORG_COORDSYS_ID", "#int?"},
                                                {":DESCRIPTION", "#free"},  {":ERROR_STRING", "#out"}};
    for (const auto& f : kFields) binds[f[0]] = MvRoadModel::kind_of(f[0]);
    if (!c || c->describe_only || !road.binds(*c, binds)) return true;
    StgeomCatalogue::Row row;
    for (const auto& f : kFields) row[f[1]] = c->value(f[0]);
    row["SRID"] = std::to_string(2000 + st->sprefs.size());
    st->sprefs.push_back(row);
    c->output(":srid", row["SRID"].c_str());
    c->output(":sql_code", "0");
    return true;
  }
  // The type's column added to a table, its points a LOB kept in the row; the table
  // named plain or quoted.
  static const vyr::testing::TextPattern added(
      R"re(ALTER TABLE "?(\w+)"?\."?(\w+)"? ADD \((\w+) VYR\.ST_GEOMETRY NULL\) LOB \(\3\.points\)  STORE AS \(CHUNK 8K CACHE ENABLE STORAGE IN ROW PCTVERSION 1\))re", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch m;
  if (vyr::testing::text_match(sql, m, added)) {
    cols->clear();
    if (!c) return true;
    auto& list = road.columns[m[1].str() + "." + m[2].str()];
    for (const MvRoadModel::Column& column : list)
      if (column.name == MvRoadModel::upper(m[3])) {
        c->error = 1430;
        c->error_message = "ORA-01430: column being added already exists in table";
        return true;
      }
    list.push_back({MvRoadModel::upper(m[3]), "VYR.ST_GEOMETRY"});
    return true;
  }
  // The type's column catalogue: a column's entry dropped, listed, looked up.
  const auto entry_of = [&](const char* owner, const char* table, const char* column) {
    for (auto r = st->columns.begin(); r != st->columns.end(); ++r)
      if (r->at("OWNER") == MvRoadModel::upper(c->value(owner)) &&
          r->at("TABLE_NAME") == MvRoadModel::upper(c->value(table)) &&
          r->at("COLUMN_NAME") == MvRoadModel::upper(c->value(column)))
        return r;
    return st->columns.end();
  };
  if (sql.find("VYR.st_geom_cols_util.") != std::string::npos) {
    cols->clear();
    if (!c || c->describe_only || !stgeom_bound_as_placed(road, *c)) return true;
    if (sql.find(":ret := VYR.st_geom_cols_util.select_gcol(") != std::string::npos) {
      // -20002: the column is not listed.
      c->output(":ret", entry_of(":OWNER", ":TABLE_NAME", ":SPATIAL_COLUMN") == st->columns.end() ? "-20002" : "0");
    } else if (sql.find("BEGIN /* Wendal plsql */ VYR.st_geom_cols_util.insert_gcol(:owner,:table_name,:spatial_column,"
                        ":geom_type,:srid);") != std::string::npos) {
      st->columns.push_back({{"OWNER", MvRoadModel::upper(c->value(":OWNER"))},
                             {"TABLE_NAME", MvRoadModel::upper(c->value(":TABLE_NAME"))},
                             {"COLUMN_NAME", MvRoadModel::upper(c->value(":SPATIAL_COLUMN"))},
                             {"SRID", c->value(":SRID")},
                             {"PROPERTIES", "0"}});
    } else if (sql.find("delete_st_geom_metadata(:owner,:table, :column)") != std::string::npos) {
      if (const auto r = entry_of(":OWNER", ":TABLE", ":COLUMN"); r != st->columns.end()) st->columns.erase(r);
    } else if (sql.find("select_gcol(:owner,:table_name,:spatial_column,:geom_type,:properties,:srid); IF ret = "
                        "VYR.st_type_util.ST_TABLE_NOEXIST THEN VYR.st_geom_cols_util.insert_gcol") != std::string::npos) {
      if (entry_of(":OWNER", ":TABLE_NAME", ":SPATIAL_COLUMN") == st->columns.end())
        st->columns.push_back({{"OWNER", MvRoadModel::upper(c->value(":OWNER"))},
                               {"TABLE_NAME", MvRoadModel::upper(c->value(":TABLE_NAME"))},
                               {"COLUMN_NAME", MvRoadModel::upper(c->value(":SPATIAL_COLUMN"))},
                               {"SRID", c->value(":SRID")},
                               {"PROPERTIES", c->value(":PROPERTIES")}});
    } else {
      road.faults += "the ST model knows no catalogue call \"" + sql + "\"\n";
      return true;
    }
    c->output(":sql_code", "0");
    return true;
  }
  // The engine's references of the layers' model and the type's srids they point at.
  LayerRowsModel* layers = case_layer_rows().get();
  const auto engine_ref = [&](const char* bind) -> const StgeomCatalogue::Row* {
    if (!layers) return nullptr;
    const auto found = layers->refs.find(std::atoll(c->value(bind).c_str()));
    return found == layers->refs.end() ? nullptr : &found->second;
  };
  if (sql == "select b.srid from VYR.spatial_references a, VYR.st_spatial_references b where a.srid = :srid_in and "
             "a.auth_srid = b.srid") {
    if (answering({"SRID NUMBER"}, {{":SRID_IN", "#int"}}))
      if (const auto* ref = engine_ref(":SRID_IN"); ref && ref->count("AUTH_SRID"))
        for (const auto& r : st->sprefs)
          if (r.at("SRID") == ref->at("AUTH_SRID")) c->rows.push_back({r.at("SRID")});
    return true;
  }
  if (sql == "select a.srid from VYR.spatial_references a, VYR.st_spatial_references b where a.auth_srid = b.srid "
             "and b.srid = :srid_in") {
    if (answering({"SRID NUMBER"}, {{":SRID_IN", "#int"}}) && layers)
      for (const auto& r : st->sprefs)
        if (r.at("SRID") == c->value(":SRID_IN"))
          for (const auto& [srid, ref] : layers->refs)
            if (ref.count("AUTH_SRID") && ref.at("AUTH_SRID") == r.at("SRID")) c->rows.push_back({std::to_string(srid)});
    return true;
  }
  // The engine's reference of an srid, read whole.
  if (sql == "SELECT  srid, description, auth_name, auth_srid, falsex, falsey, xyunits, falsez, zunits, falsem, munits, "
             "object_flags, srtext, xycluster_tol, zcluster_tol, mcluster_tol FROM VYR.spatial_references WHERE srid = "
             ":srid") {
    static const std::vector<std::string> kFields = {
        "SRID",  "DESCRIPTION", "AUTH_NAME",    "AUTH_SRID", "FALSEX",        "FALSEY",        "XYUNITS",     "FALSEZ",
        "ZUNITS", "FALSEM",     "MUNITS",       "OBJECT_FLAGS", "SRTEXT",     "XYCLUSTER_TOL", "ZCLUSTER_TOL", "MCLUSTER_TOL"};
    std::vector<std::string> names;
    for (const std::string& f : kFields) names.push_back(f + " VARCHAR2(4000)");
    if (answering(names, {{":SRID", "#int"}}))
      if (const auto* ref = engine_ref(":SRID")) {
        std::vector<std::string> row;
        for (const std::string& f : kFields)
          row.push_back(f == "SRID" ? c->value(":SRID") : ref->count(f) ? ref->at(f) : "<null>");
        c->rows.push_back(row);
      }
    return true;
  }
  if (sql == "SELECT srid FROM VYR.spatial_references WHERE auth_name = 'ST_GEOMETRY' AND auth_srid = :auth_srid") {
    if (answering({"SRID NUMBER"}, {{":AUTH_SRID", "#int"}}) && layers)
      for (const auto& [srid, ref] : layers->refs)
        if (ref.count("AUTH_NAME") && ref.at("AUTH_NAME") == "ST_GEOMETRY" && ref.count("AUTH_SRID") &&
            ref.at("AUTH_SRID") == c->value(":AUTH_SRID"))
          c->rows.push_back({std::to_string(srid)});
    return true;
  }
  if (sql == "SELECT auth_srid FROM VYR.spatial_references WHERE srid = :srid_in") {
    if (answering({"AUTH_SRID NUMBER"}, {{":SRID_IN", "#int"}}))
      if (const auto* ref = engine_ref(":SRID_IN"))
        c->rows.push_back({ref->count("AUTH_SRID") ? ref->at("AUTH_SRID").c_str() : "<null>"});
    return true;
  }
  if (sql == "select 1 from VYR.st_geometry_index where owner = :owner_name and table_name = :table_name") {
    if (answering({"1 NUMBER"}, {{":OWNER_NAME", "#name"}, {":TABLE_NAME", "#name"}}))
      for (const auto& r : st->indexes)
        if (r.at("OWNER") == c->value(":OWNER_NAME") && r.at("TABLE_NAME") == c->value(":TABLE_NAME"))
          c->rows.push_back({"1"});
    return true;
  }
  if (sql == "SELECT index_name FROM ALL_INDEXES WHERE owner = :owner AND table_name = :table_name AND ityp_name = "
             "'ST_SPATIAL_INDEX'") {
    if (answering({"INDEX_NAME VARCHAR2(128)"}, {{":OWNER", "#name"}, {":TABLE_NAME", "#name"}}))
      for (const auto& r : st->indexes)
        if (r.at("OWNER") == MvRoadModel::upper(c->value(":OWNER")) &&
            r.at("TABLE_NAME") == MvRoadModel::upper(c->value(":TABLE_NAME")))
          c->rows.push_back({r.at("INDEX_NAME")});
    return true;
  }
  // A dropped index leaves the index type's list too; the table's catalogue drops it
  // by the DDL forms that follow.
  static const vyr::testing::TextPattern dropped(R"(DROP INDEX (?:(\w+)\.)?(\w+))", vyr::testing::TextCase::kept);
  if (c && !c->describe_only && vyr::testing::text_match(sql, m, dropped))
    std::erase_if(st->indexes, [&](const StgeomCatalogue::Row& r) {
      return MvRoadModel::upper(r.at("INDEX_NAME")) == MvRoadModel::upper(m[2]) &&
             (!m[1].matched || r.at("OWNER") == MvRoadModel::upper(m[1]));
    });
  // The type's index made by the block that joins its statement: the index type lists it
  // with its grids and srid.
  if (sql.rfind("declare str1      varchar2(1024);str2      varchar2(1024);grids     varchar2(256);", 0) == 0) {
    cols->clear();
    if (!c || c->describe_only || !stgeom_bound_as_placed(road, *c)) return true;
    static const vyr::testing::TextPattern head(R"(CREATE INDEX (\w+)\.(\w+) ON (\w+)\.(\w+)\((\w+)\) INDEXTYPE IS VYR\.ST_SPATIAL_INDEX PARAMETERS\(')", vyr::testing::TextCase::kept);
    vyr::testing::TextMatch h;
    const std::string str1 = c->value(":STR1");
    if (!vyr::testing::text_match(str1, h, head)) {
      road.faults += "the ST model reads no index in \"" + str1 + "\"\n";
      return true;
    }
    for (const auto& r : st->indexes)
      if (r.at("OWNER") == h[3].str() && r.at("TABLE_NAME") == h[4].str()) {
        c->output(":sql_code", "-29879");
        c->output(":error_str", "ORA-29879: cannot create multiple domain indexes on a column list using same indextype");
        return true;
      }
    st->indexes.push_back({{"OWNER", h[3]}, {"TABLE_NAME", h[4]}, {"COLUMN_NAME", h[5]}, {"INDEX_NAME", h[2]},
                           {"GRID1", c->value(":G1")}, {"GRID2", c->value(":G2")}, {"GRID3", c->value(":G3")},
                           {"SRID", c->value(":SRID")}});
    // The table's catalogue lists it among its indexes.
    road.indexes[h[3].str() + "." + h[4].str()].emplace_back(MvRoadModel::upper(h[2]), false, MvRoadModel::upper(h[5]));
    c->output(":sql_code", "0");
    return true;
  }
  // An update by condition "<column> = <number>" (the client's, in the server's
  // parentheses) that binds the shape whole (:st1, its
  // attributes as the object's text gives them) and returns each matched row's points
  // locator: the points the client writes into it become the row's.
  static const vyr::testing::TextPattern object_update(
      R"(UPDATE (\w+\.\w+) (\w+) SET (.+) WHERE \(+(\w+) = (\d+)\)+ RETURNING \2\.(\w+)\.points INTO :points_out)", vyr::testing::TextCase::kept);
  if (vyr::testing::text_match(sql, m, object_update)) {
    cols->clear();
    if (!c || c->describe_only || !road.made->rows.count(m[1])) return true;
    const std::string table = m[1], key = MvRoadModel::upper(m[4]), shape = MvRoadModel::upper(m[6]);
    std::vector<std::pair<std::string, std::string>> sets;  // column, bind
    static const vyr::testing::TextPattern item(R"((\w+) = (:\w+))", vyr::testing::TextCase::kept);
    const std::string list = m[3];
    for (auto it = vyr::testing::TextMatches(list.begin(), list.end(), item); it != vyr::testing::TextMatches(); ++it)
      sets.emplace_back(MvRoadModel::upper((*it)[1]), MvRoadModel::upper((*it)[2]));
    std::vector<std::string> attributes;
    static const vyr::testing::TextPattern object(R"(\w+\.ST_GEOMETRY\((.*)\))", vyr::testing::TextCase::kept);
    vyr::testing::TextMatch o;
    const std::string bound = c->value(":ST1");
    if (vyr::testing::text_match(bound, o, object)) {
      const std::string values = o[1].str() + ", ";
      for (size_t at = 0; at < values.size();) {
        const size_t comma = values.find(", ", at);
        attributes.push_back(values.substr(at, comma - at));
        at = comma + 2;
      }
    }
    if (attributes.size() != stgeom_attributes().size()) {
      road.faults += "the ST model: an update's object is no value of the type: \"" + bound + "\"\n";
      return true;
    }
    auto& rows = road.made->rows[table];
    size_t matched = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
      if (rows[r].count(key) == 0 || rows[r][key] != m[5].str()) continue;
      for (const auto& [column, bind] : sets) {
        if (column == shape) continue;
        rows[r][column] = c->bound.count(bind) ? c->bound.at(bind) : "<null>";
      }
      rows[r][shape] = "<st>";
      for (size_t k = 0; k + 1 < attributes.size(); ++k)
        rows[r][shape + "." + stgeom_attributes()[k]] = attributes[k] == "NULL" ? "<null>" : attributes[k];
      rows[r][shape + ".POINTS"] = "<null>";
      c->returned_written[{":POINTS_OUT", matched}] = [&road, table, r, shape](const std::string& bytes) {
        static const char* digits = "0123456789abcdef";
        std::string hex = "x'";
        for (unsigned char b : bytes) hex += digits[b >> 4], hex += digits[b & 15];
        road.made->rows[table][r][shape + ".POINTS"] = hex + "'";
      };
      ++matched;
    }
    c->returning[":POINTS_OUT"].push_back(std::vector<std::string>(matched, ""));
    c->row_count = long(matched);
    return true;
  }
  // Rows of a table with the type's column, its value made by the type's constructor:
  // the model keeps each attribute as "<column>.<attribute>" beside the row's values.
  static const vyr::testing::TextPattern constructed(
      R"(INSERT INTO (\w+\.\w+) \(([\w,]+)\) VALUES \( ([:\w, ]*), VYR\.st_geometry\(:st1,:st2,:st3,:st4,:st5,:st6,)"
      R"(:st7,:st8,:st9,:st10,:st11,:st12,:st13,:st14\)\))", vyr::testing::TextCase::kept);
  if (vyr::testing::text_match(sql, m, constructed)) {
    cols->clear();
    if (!c || c->describe_only || !road.made->rows.count(m[1])) return true;
    std::vector<std::string> names;
    const std::string list = m[2].str() + ",";
    for (size_t at = 0; at < list.size();) {
      const size_t comma = list.find(',', at);
      names.push_back(MvRoadModel::upper(list.substr(at, comma - at)));
      at = comma + 1;
    }
    std::vector<std::string> placed;
    const std::string values = m[3].str() + ",";
    for (size_t at = 0; at < values.size();) {
      const size_t comma = values.find(',', at);
      std::string v = values.substr(at, comma - at);
      v.erase(0, v.find_first_not_of(' '));
      placed.push_back(MvRoadModel::upper(v));
      at = comma + 1;
    }
    if (placed.size() + 1 != names.size()) {
      road.faults += "the ST model: an insert of other columns than values: \"" + sql + "\"\n";
      return true;
    }
    const auto rows = c->bound_rows.empty() ? std::vector<std::map<std::string, std::string>>{c->bound} : c->bound_rows;
    for (const auto& bound : rows) {
      std::map<std::string, std::string> row;
      for (size_t k = 0; k < placed.size(); ++k) row[names[k]] = bound.count(placed[k]) ? bound.at(placed[k]) : "<null>";
      const std::string& shape = names.back();
      row[shape] = "<st>";
      for (size_t k = 0; k < stgeom_attributes().size(); ++k) {
        const std::string bind = ":ST" + std::to_string(k + 1);
        row[shape + "." + stgeom_attributes()[k]] = bound.count(bind) ? bound.at(bind) : "<null>";
      }
      road.made->rows[m[1]].push_back(row);
    }
    c->row_count = long(rows.size());
    return true;
  }
  // The one srid of a column's shapes, NULL when they hold none. A shape loaded by
  // plain SQL in system n ("SRID=n;...") has the srid of the type's reference of
  // coordinate system n.
  if (sql.rfind("BEGIN /* Wendal plsql */ VYR.st_geom_util.validate_geom_srid(:owner,:table_name,:spatial_column,"
                ":srid_out); ", 0) == 0) {
    cols->clear();
    if (!c || c->describe_only || !stgeom_bound_as_placed(road, *c)) return true;
    const std::string table = MvRoadModel::upper(c->value(":OWNER")) + "." + MvRoadModel::upper(c->value(":TABLE_NAME"));
    const std::string column = MvRoadModel::upper(c->value(":SPATIAL_COLUMN"));
    std::set<std::string> srids;
    static const vyr::testing::TextPattern system(R"(SRID=(\d+);.*)", vyr::testing::TextCase::kept);
    for (const auto& row : road.made->rows[table]) {
      const auto value = row.find(column), srid = row.find(column + ".SRID");
      if (value == row.end() || value->second == "<null>") continue;
      vyr::testing::TextMatch sm;
      if (srid != row.end()) {
        srids.insert(srid->second);
      } else if (vyr::testing::text_match(value->second, sm, system)) {
        std::string of = "<null>";
        for (const auto& r : st->sprefs)
          if (r.at("CS_ID") == sm[1].str()) of = r.at("SRID");
        srids.insert(of);
      }
    }
    if (srids.size() > 1) {
      c->output(":sql_code", "-20085");
      c->output(":error_string", "ORA-20085: the column's shapes hold more than one srid");
      return true;
    }
    if (srids.size() == 1 && *srids.begin() != "<null>") c->output(":srid_out", srids.begin()->c_str());
    c->output(":sql_code", "0");
    return true;
  }
  // A first row's point count: whether the column holds values.
  static const vyr::testing::TextPattern first_points(R"(SELECT (\w+)\.(\w+)\.numpts FROM (\w+\.\w+) \1 WHERE rownum = 1)", vyr::testing::TextCase::kept);
  if (vyr::testing::text_match(sql, m, first_points) && road.made->rows.count(m[3])) {
    *cols = {"NUMPTS NUMBER"};
    if (!c || c->describe_only) return true;
    const auto& rows = road.made->rows[m[3]];
    if (!rows.empty()) c->rows.push_back({stgeom_attribute(rows.front(), MvRoadModel::upper(m[2]), "NUMPTS")});
    return true;
  }
  // The extent of a column's present shapes: the least and greatest of their envelopes.
  static const vyr::testing::TextPattern extent(
      R"(SELECT MIN\((\w+)\.(\w+)\.minx\), MIN\(\1\.\2\.miny\), MAX\(\1\.\2\.maxx\), MAX\(\1\.\2\.maxy\), )"
      R"(MIN\(\1\.\2\.minz\), MAX\(\1\.\2\.maxz\), MIN\(\1\.\2\.minm\), MAX\(\1\.\2\.maxm\) FROM (\w+\.\w+) \1 )"
      R"(WHERE \1\.\2\.entity != 0 and \1\.\2\.numpts != 0)", vyr::testing::TextCase::kept);
  if (vyr::testing::text_match(sql, m, extent) && road.made->rows.count(m[3])) {
    static const char* kBounds[][2] = {{"MINX", "-"}, {"MINY", "-"}, {"MAXX", "+"}, {"MAXY", "+"},
                                       {"MINZ", "-"}, {"MAXZ", "+"}, {"MINM", "-"}, {"MAXM", "+"}};
    cols->clear();
    for (const auto& b : kBounds) cols->push_back(std::string(b[1][0] == '-' ? "MIN(" : "MAX(") + b[0] + ") NUMBER");
    if (!c || c->describe_only) return true;
    const std::string column = MvRoadModel::upper(m[2]);
    std::vector<std::string> out(8, "<null>");
    for (const auto& row : road.made->rows[m[3]]) {
      const std::string entity = stgeom_attribute(row, column, "ENTITY"), n = stgeom_attribute(row, column, "NUMPTS");
      if (entity == "<null>" || entity == "0" || n == "<null>" || n == "0") continue;
      for (size_t k = 0; k < 8; ++k) {
        const std::string v = stgeom_attribute(row, column, kBounds[k][0]);
        if (v == "<null>") continue;
        if (out[k] == "<null>" || (kBounds[k][1][0] == '-' ? std::stod(v) < std::stod(out[k]) : std::stod(v) > std::stod(out[k])))
          out[k] = v;
      }
    }
    c->rows.push_back(out);
    return true;
  }
  // The entity types an existing column's shapes hold.
  static const vyr::testing::TextPattern entities(R"(SELECT DISTINCT VYR\.st_entity\((\w+)\) FROM (\w+\.\w+) WHERE \1 IS NOT NULL)", vyr::testing::TextCase::kept);
  if (vyr::testing::text_match(sql, m, entities) && road.made->rows.count(m[2])) {
    *cols = {"ENTITY NUMBER"};
    if (!c || c->describe_only) return true;
    const std::string column = MvRoadModel::upper(m[1]);
    std::set<std::string> seen;
    for (const auto& row : road.made->rows[m[2]])
      if (const std::string entity = stgeom_attribute(row, column, "ENTITY"); entity != "<null>" && seen.insert(entity).second)
        c->rows.push_back({entity});
    return true;
  }
  // A row's points read again by its id, when they did not fit the row's share inline:
  // the points a BLOB.
  static const vyr::testing::TextPattern points_by_id(R"(SELECT a\.(\w+)\.points FROM (\w+\.\w+) a WHERE (\w+) = :row_id)", vyr::testing::TextCase::kept);
  if (vyr::testing::text_match(sql, m, points_by_id) && road.made->rows.count(m[2])) {
    *cols = {"POINTS BLOB"};
    if (!c || c->describe_only || !road.binds(*c, {{":ROW_ID", "#int"}})) return true;
    const std::string column = MvRoadModel::upper(m[1]), key = MvRoadModel::upper(m[3]);
    for (const auto& row : road.made->rows[m[2]]) {
      if (const auto id = row.find(key); id == row.end() || id->second != c->value(":ROW_ID")) continue;
      const auto kept = row.find(column + ".POINTS");
      const std::string value = kept != row.end() ? kept->second : stgeom_attribute(row, column, "POINTS");
      if (value == "<null>") {
        c->rows.push_back({"<null>"});
        continue;
      }
      // The points are kept as the bound RAW's hex (x'<hex>'); the row gives their bytes.
      const std::string hex = value.rfind("x'", 0) == 0 ? value.substr(2, value.size() - 3) : value;
      std::string bytes;
      for (size_t k = 0; k + 1 < hex.size(); k += 2) bytes += char(std::stoi(hex.substr(k, 2), nullptr, 16));
      c->rows.push_back({bytes});
    }
    return true;
  }
  // The attribute layout's read: a table's columns beside its ST_Geometry column's
  // attributes ("T.SHAPE.points" the points, a BLOB), every row.
  static const vyr::testing::TextPattern attributes(
      R"(SELECT (.+) FROM (\w+\.\w+) (\w+)(?: WHERE \3\.(\w+) IS NOT NULL| where  \3\.(\w+)\.entity != 0)?)", vyr::testing::TextCase::kept);
  if (vyr::testing::text_match(sql, m, attributes) && road.made->rows.count(m[2]) &&
      vyr::testing::text_search(m[1].str(), vyr::testing::TextPattern("(^|[ ,])" + m[3].str() + "\\.\\w+\\.\\w+", vyr::testing::TextCase::kept))) {
    const std::string table = m[2], alias = m[3];
    std::vector<std::string> keys;  // the model's row key of each item, "=<n>" for a literal number
    cols->clear();
    const std::string list = m[1].str() + ",";
    for (size_t at = 0; at < list.size();) {
      const size_t comma = list.find(',', at);
      std::string item = list.substr(at, comma - at);
      item.erase(0, item.find_first_not_of(' '));
      item.erase(item.find_last_not_of(' ') + 1);
      at = comma + 1;
      if (item == "0" || item == "1") {
        keys.push_back("=" + item);
        cols->push_back(item + " NUMBER");
        continue;
      }
      const std::string upper = MvRoadModel::upper(item);
      if (upper.rfind(MvRoadModel::upper(alias) + ".", 0) == 0 &&
          std::count(upper.begin(), upper.end(), '.') == 2) {
        const std::string key = upper.substr(alias.size() + 1);
        const std::string attribute = key.substr(key.find('.') + 1);
        keys.push_back(key);
        cols->push_back(attribute + (attribute == "POINTS" ? " BLOB" : " NUMBER"));
        continue;
      }
      // A table column, named alone or by the alias.
      const std::string name =
          upper.rfind(MvRoadModel::upper(alias) + ".", 0) == 0 ? upper.substr(alias.size() + 1) : upper;
      bool held = false;
      for (const MvRoadModel::Column& column : road.columns[table])
        if (column.name == name) {
          held = true;
          cols->push_back(column.name + " " + column.type);
        }
      if (!held) return false;
      keys.push_back(name);
    }
    if (!c || c->describe_only) return true;
    const std::string present = MvRoadModel::upper(m[4]), shaped = MvRoadModel::upper(m[5]);
    for (const auto& row : road.made->rows[table]) {
      if (!present.empty())
        if (const auto v = row.find(present); v == row.end() || v->second == "<null>") continue;
      if (!shaped.empty())
        if (const std::string e = stgeom_attribute(row, shaped, "ENTITY"); e == "<null>" || e == "0") continue;
      std::vector<std::string> out;
      for (const std::string& key : keys) {
        if (key[0] == '=') {
          out.push_back(key.substr(1));
          continue;
        }
        const auto v = row.find(key);
        const size_t dot = key.find('.');
        std::string value = v != row.end()            ? v->second
                            : dot == std::string::npos ? "<null>"
                                                       : stgeom_attribute(row, key.substr(0, dot), key.substr(dot + 1));
        // The value whole: the type's object of its attributes, its points' hex last.
        if (value == "<st>" || value.rfind("SRID=", 0) == 0) {
          value = "VYR.ST_GEOMETRY(";
          for (const std::string& a : stgeom_attributes()) {
            std::string v = stgeom_attribute(row, key, a);
            if (a == "POINTS") {
              const std::string hex = v.rfind("x'", 0) == 0 ? v.substr(2, v.size() - 3) : "";
              v = "'" + MvRoadModel::upper(hex) + "'";
            } else if (v == "<null>") {
              v = "NULL";
            }
            value += (a == "ENTITY" ? "" : ", ") + v;
          }
          value += ")";
        }
        // The points are kept as the bound RAW's hex; a row gives their bytes.
        if (key.size() > 7 && key.compare(key.size() - 7, 7, ".POINTS") == 0 && value != "<null>") {
          // x'<hex>'
          const std::string hex = value.rfind("x'", 0) == 0 ? value.substr(2, value.size() - 3) : value;
          std::string bytes;
          for (size_t k = 0; k + 1 < hex.size(); k += 2) bytes += char(std::stoi(hex.substr(k, 2), nullptr, 16));
          value = bytes;
        }
        out.push_back(value);
      }
      c->rows.push_back(out);
    }
    return true;
  }
  return false;
}

inline void script_st_shapes_road(vyr::oci::ScriptedOci& s) {
  auto st = std::make_shared<StgeomCatalogue>();
  // The type's catalogue of coordinate systems holds the geographic one the road uses.
  st->crefs.push_back({{"NAME", "WGS 84"}, {"ID", "4326"}});
  script_sdo_layer_road(s, {}, false, [st](MvRoadModel& road, const std::string& sql, std::vector<std::string>* cols,
                                           vyr::oci::ScriptedCall* c) {
    return stgeom_road_forms(st, road, sql, cols, c);
  });
}

// The shared layer cases again with ST_Geometry layers: the layers' model as on the
// DBMS's geometry type, the type's catalogues and DDL answered by the forms above.
inline void script_st_native_layers(vyr::oci::ScriptedOci& s,
                                    const std::vector<std::pair<const char*, const char*>>& ends) {
  auto st = std::make_shared<StgeomCatalogue>();
  st->crefs.push_back({{"NAME", "WGS 84"}, {"ID", "4326"}});
  // The systems of the type's references its listed columns point at.
  const auto systems = [st](const std::string& code) {
    std::vector<std::string> held;
    for (const auto& column : st->columns)
      for (const auto& r : st->sprefs) {
        if (r.at("SRID") != column.at("SRID")) continue;
        RqObject* cs = rq_coordsys_from_string(r.at("DEFINITION").c_str());
        if (cs && std::to_string(rq_factory_code(cs)) == code) held.push_back(r.at("DEFINITION"));
        if (cs) rq_coordsys_del(cs);
      }
    return held;
  };
  script_native_layers(
      s, ends,
      [st](MvRoadModel& road, const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
        return stgeom_road_forms(st, road, sql, cols, c);
      },
      "VYR.ST_GEOMETRY");
  case_layer_rows()->column_systems = systems;
  // The type's forms are described as the ST model reads them, not refused by the
  // tables' own columns.
  MvRoadModel* road = case_plain_sql_road().get();
  road->case_describes = [st, road](vyr::oci::ScriptedCall& c) {
    std::vector<std::string> cols;
    return stgeom_road_forms(st, *road, c.sql, &cols, &c);
  };
}
inline void script_st_editor1_layers(vyr::oci::ScriptedOci& s) { script_st_native_layers(s, {{"1", "EDITOR1"}}); }

inline const std::map<std::string, CaseScript>& stgeom_road_case_scripts() {
  static const std::map<std::string, CaseScript> table = {
      {"StShapesRoadOnOracle.AnStGeometryLayerLoadedBoxQueriedAndReadBackEqualByGeos", script_st_shapes_road},
      {"StShapesRoadOnOracle.AnUpdateByConditionReadsBackTheNewShapeEqualByGeos", script_st_shapes_road},
      {"LayerStGeometryOnOracle.AlterWithGeometryAttributesAddsTheirColumnOnce", script_st_editor1_layers},
      {"LayerStGeometryOnOracle.EditorsFirstLayerInANewCoordinateSystem", script_st_editor1_layers},
      {"LayerStGeometryOnOracle.IoModeSeenNextIsTheOneTheRowHolds", script_st_editor1_layers},
      {"LayerStGeometryOnOracle.LayerRoadOfTwoUsersLeavesTheCatalogueAsBefore",
       [](vyr::oci::ScriptedOci& s) { script_st_native_layers(s, {{"1", "VYR"}, {"2", "EDITOR1"}, {"3", "EDITOR2"}}); }},
      {"LayerStGeometryOnOracle.LoadOnlyRegistrationDropsAndRebuildsTheSpatialIndex", script_st_editor1_layers},
  };
  return table;
}

}  // namespace vyr::ora::testing
