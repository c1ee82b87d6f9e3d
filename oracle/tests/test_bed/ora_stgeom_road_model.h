// An ST_Geometry layer's road over the road's model: editor1's table made with a column
// of the engine's own geometry type, its layer listed in the type's catalogues, its
// shapes written through the type's constructor and read back by their attributes and
// points (the attribute layout), the box tested by the back-end on the envelopes read.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "test_bed/ora_layer_cases.h"
#include "test_bed/ora_mv_native_cases.h"
#include "test_bed/ora_mv_road_model.h"
#include "test_bed/ora_server_cases.h"
#include "vyr/oci/scripted.h"

namespace vyr::ora::testing {

// What the type's catalogues hold for the road's table: its columns, spatial references
// and index entries, as the back-end reads and writes them.
struct StgeomCatalogue {
  using Row = std::map<std::string, std::string>;
  std::vector<Row> sprefs, columns, indexes, crefs;
};

// The placeholders of a text, upper-cased as binds are named: a block's every bind.
inline std::map<std::string, std::string> stgeom_placeholders(const std::string& sql) {
  static const std::regex placeholder(R"(:(\w+))");
  std::map<std::string, std::string> out;
  for (auto it = std::sregex_iterator(sql.begin(), sql.end(), placeholder); it != std::sregex_iterator(); ++it)
    if (it->str() != ":=") out[MvRoadModel::upper(it->str())] = "*";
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

// The type's attributes in the constructor's order (:st1 to :st14).
inline const std::vector<std::string>& stgeom_attributes() {
  static const std::vector<std::string> names = {"ENTITY", "NUMPTS", "MINX", "MINY", "MAXX", "MAXY", "MINZ",
                                                 "MAXZ",   "MINM",   "MAXM", "AREA", "LEN",  "SRID", "POINTS"};
  return names;
}

// The forms of the type's catalogues, DDL, constructor inserts and attribute reads;
// false for any other text.
inline bool stgeom_road_forms(const std::shared_ptr<StgeomCatalogue>& st, MvRoadModel& road, const std::string& sql,
                              std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
  const auto answering = [&](std::vector<std::string> names, const std::map<std::string, std::string>& binds) {
    *cols = std::move(names);
    return c && !c->describe_only && road.binds(*c, binds);
  };
  if (sql == "select a.grid.grid1, a.grid.grid2, a.grid.grid3, a.srid from VYR.st_geometry_index a where a.owner = "
             ":owner and a.table_name = :table_name") {
    if (answering({"GRID1 NUMBER", "GRID2 NUMBER", "GRID3 NUMBER", "SRID NUMBER"}, {{":OWNER", "*"}, {":TABLE_NAME", "*"}}))
      for (const auto& r : st->indexes)
        if (r.at("OWNER") == c->value(":OWNER") && r.at("TABLE_NAME") == c->value(":TABLE_NAME"))
          c->rows.push_back({r.at("GRID1"), r.at("GRID2"), r.at("GRID3"), r.at("SRID")});
    return true;
  }
  if (sql == "select srid, properties from VYR.ST_GEOMETRY_COLUMNS where owner = upper(:owner_name) and table_name = "
             "upper(:table_name) and column_name = upper(:spatial_column)") {
    if (answering({"SRID NUMBER", "PROPERTIES NUMBER"},
                  {{":OWNER_NAME", "*"}, {":TABLE_NAME", "*"}, {":SPATIAL_COLUMN", "*"}}))
      for (const auto& r : st->columns)
        if (r.at("OWNER") == MvRoadModel::upper(c->value(":OWNER_NAME")) &&
            r.at("TABLE_NAME") == MvRoadModel::upper(c->value(":TABLE_NAME")) &&
            r.at("COLUMN_NAME") == MvRoadModel::upper(c->value(":SPATIAL_COLUMN")))
          c->rows.push_back({r.at("SRID"), r.at("PROPERTIES")});
    return true;
  }
  if (sql == "SELECT srid FROM VYR.ST_SPATIAL_REFERENCES WHERE x_offset = :falsex AND y_offset = :falsey AND xyunits = "
             ":xyunits AND definition = :srtext AND cs_id = :csid AND srid >= :min_id AND srid <= :max_id ") {
    if (answering({"SRID NUMBER"}, {{":FALSEX", "*"}, {":FALSEY", "*"}, {":XYUNITS", "*"}, {":SRTEXT", "*"},
                                    {":CSID", "*"}, {":MIN_ID", "*"}, {":MAX_ID", "*"}}))
      for (const auto& r : st->sprefs) {
        const long srid = std::atol(r.at("SRID").c_str());
        if (std::stod(r.at("X_OFFSET")) == std::stod(c->value(":FALSEX")) &&
            std::stod(r.at("Y_OFFSET")) == std::stod(c->value(":FALSEY")) &&
            std::stod(r.at("XYUNITS")) == std::stod(c->value(":XYUNITS")) && r.at("DEFINITION") == c->value(":SRTEXT") &&
            r.at("CS_ID") == c->value(":CSID") && srid >= std::atol(c->value(":MIN_ID").c_str()) &&
            srid <= std::atol(c->value(":MAX_ID").c_str()))
          c->rows.push_back({r.at("SRID")});
      }
    return true;
  }
  // The reference's values in full, the newest srid first.
  if (sql == "SELECT srid FROM VYR.ST_SPATIAL_REFERENCES WHERE x_offset = :falsex AND y_offset = :falsey AND xyunits = "
             ":xyunits AND z_offset = :falsez AND z_scale = :zunits AND m_offset = :falsem AND m_scale = :munits AND "
             "definition = :srtext ORDER BY srid DESC ") {
    static const char* kValues[][2] = {{":FALSEX", "X_OFFSET"}, {":FALSEY", "Y_OFFSET"}, {":XYUNITS", "XYUNITS"},
                                       {":FALSEZ", "Z_OFFSET"}, {":ZUNITS", "Z_SCALE"},  {":FALSEM", "M_OFFSET"},
                                       {":MUNITS", "M_SCALE"}};
    std::map<std::string, std::string> binds = {{":SRTEXT", "*"}};
    for (const auto& v : kValues) binds[v[0]] = "*";
    if (answering({"SRID NUMBER"}, binds))
      for (auto r = st->sprefs.rbegin(); r != st->sprefs.rend(); ++r) {
        bool same = r->at("DEFINITION") == c->value(":SRTEXT");
        for (const auto& v : kValues) same = same && std::stod(r->at(v[1])) == std::stod(c->value(v[0]));
        if (same) c->rows.push_back({r->at("SRID")});
      }
    return true;
  }
  // The coordinate system of a name: the one the type's catalogue holds, else -20006
  // (not in the catalogue), after which the back-end makes one.
  if (sql.rfind("DECLARE cref_name VYR.st_cref_util.cref_name_t; cref_def VYR.st_cref_util.cref_def_t; BEGIN ", 0) ==
      0) {
    cols->clear();
    if (!c || c->describe_only ||
        !road.binds(*c, {{":CREF_NAME", "*"}, {":CREF_DEF", "*"}, {":CREF_ID", "*"}, {":SQL_CODE", "*"},
                         {":ERROR_STRING", "*"}}))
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
  // A new spatial reference: its row under the next srid of the preferred range.
  if (sql.rfind("DECLARE spatial VYR.st_spref_util.spatial_ref_record_t; BEGIN ", 0) == 0) {
    cols->clear();
    static const char* kFields[][2] = {
        {":SR_NAME", "SR_NAME"}, {":FALSEX", "X_OFFSET"}, {":FALSEY", "Y_OFFSET"}, {":XYUNITS", "XYUNITS"},
        {":FALSEZ", "Z_OFFSET"}, {":ZUNITS", "Z_SCALE"},  {":FALSEM", "M_OFFSET"}, {":MUNITS", "M_SCALE"},
        {":CS_ID", "CS_ID"},     {":DEFINITION", "DEFINITION"}};
    std::map<std::string, std::string> binds = {
        {":MIN_X", "*"},  {":MAX_X", "*"},   {":MIN_Y", "*"},        {":MAX_Y", "*"},           {":MIN_Z", "*"},
        {":MAX_Z", "*"},  {":MIN_M", "*"},   {":MAX_M", "*"},        {":CS_NAME", "*"},         {":CS_TYPE", "*"},
        {":SRID", "*"},   {":SQL_CODE", "*"}, {":ORGANIZATION", "*"}, {":ORG_COORDSYS_ID", "*"}, {":DESCRIPTION", "*"},
        {":ERROR_STRING", "*"}};
    for (const auto& f : kFields) binds[f[0]] = "*";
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
  static const std::regex added(
      R"re(ALTER TABLE "?(\w+)"?\."?(\w+)"? ADD \((\w+) VYR\.ST_GEOMETRY NULL\) LOB \(\3\.points\)  STORE AS \(CHUNK 8K CACHE ENABLE STORAGE IN ROW PCTVERSION 1\))re");
  std::smatch m;
  if (std::regex_match(sql, m, added)) {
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
    if (answering({"SRID NUMBER"}, {{":SRID_IN", "*"}}))
      if (const auto* ref = engine_ref(":SRID_IN"); ref && ref->count("AUTH_SRID"))
        for (const auto& r : st->sprefs)
          if (r.at("SRID") == ref->at("AUTH_SRID")) c->rows.push_back({r.at("SRID")});
    return true;
  }
  if (sql == "SELECT auth_srid FROM VYR.spatial_references WHERE srid = :srid_in") {
    if (answering({"AUTH_SRID NUMBER"}, {{":SRID_IN", "*"}}))
      if (const auto* ref = engine_ref(":SRID_IN"))
        c->rows.push_back({ref->count("AUTH_SRID") ? ref->at("AUTH_SRID").c_str() : "<null>"});
    return true;
  }
  if (sql == "select 1 from VYR.st_geometry_index where owner = :owner_name and table_name = :table_name") {
    if (answering({"1 NUMBER"}, {{":OWNER_NAME", "*"}, {":TABLE_NAME", "*"}}))
      for (const auto& r : st->indexes)
        if (r.at("OWNER") == c->value(":OWNER_NAME") && r.at("TABLE_NAME") == c->value(":TABLE_NAME"))
          c->rows.push_back({"1"});
    return true;
  }
  // The type's index made by the block that joins its statement: the index type lists it
  // with its grids and srid.
  if (sql.rfind("declare str1      varchar2(1024);str2      varchar2(1024);grids     varchar2(256);", 0) == 0) {
    cols->clear();
    if (!c || c->describe_only || !stgeom_bound_as_placed(road, *c)) return true;
    static const std::regex head(R"(CREATE INDEX (\w+)\.(\w+) ON (\w+)\.(\w+)\((\w+)\) INDEXTYPE IS VYR\.ST_SPATIAL_INDEX PARAMETERS\(')");
    std::smatch h;
    const std::string str1 = c->value(":STR1");
    if (!std::regex_match(str1, h, head)) {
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
    c->output(":sql_code", "0");
    return true;
  }
  // Rows of a table with the type's column, its value made by the type's constructor:
  // the model keeps each attribute as "<column>.<attribute>" beside the row's values.
  static const std::regex constructed(
      R"(INSERT INTO (\w+\.\w+) \(([\w,]+)\) VALUES \( ([:\w, ]*), VYR\.st_geometry\(:st1,:st2,:st3,:st4,:st5,:st6,)"
      R"(:st7,:st8,:st9,:st10,:st11,:st12,:st13,:st14\)\))");
  if (std::regex_match(sql, m, constructed)) {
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
  // The attribute layout's read: a table's columns beside its ST_Geometry column's
  // attributes ("T.SHAPE.points" the points, a BLOB), every row.
  static const std::regex attributes(R"(SELECT (.+) FROM (\w+\.\w+) (\w+))");
  if (std::regex_match(sql, m, attributes) && road.made->rows.count(m[2]) &&
      std::regex_search(m[1].str(), std::regex("(^|[ ,])" + m[3].str() + "\\.\\w+\\.\\w+"))) {
    const std::string table = m[2], alias = m[3];
    std::vector<std::string> keys;  // the model's row key of each item, "" for the literal 0
    cols->clear();
    const std::string list = m[1].str() + ",";
    for (size_t at = 0; at < list.size();) {
      const size_t comma = list.find(',', at);
      std::string item = list.substr(at, comma - at);
      item.erase(0, item.find_first_not_of(' '));
      at = comma + 1;
      if (item == "0") {
        keys.push_back("");
        cols->push_back("0 NUMBER");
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
      bool held = false;
      for (const MvRoadModel::Column& column : road.columns[table])
        if (column.name == upper) {
          held = true;
          cols->push_back(column.name + " " + column.type);
        }
      if (!held) return false;
      keys.push_back(upper);
    }
    if (!c || c->describe_only) return true;
    for (const auto& row : road.made->rows[table]) {
      std::vector<std::string> out;
      for (const std::string& key : keys) {
        if (key.empty()) {
          out.push_back("0");
          continue;
        }
        const auto v = row.find(key);
        std::string value = v == row.end() ? "<null>" : v->second;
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

inline const std::map<std::string, CaseScript>& stgeom_road_case_scripts() {
  static const std::map<std::string, CaseScript> table = {
      {"StShapesRoadOnOracle.AnStGeometryLayerLoadedBoxQueriedAndReadBackEqualByGeos", script_st_shapes_road},
  };
  return table;
}

}  // namespace vyr::ora::testing
