// What a case's layer upkeep asks of its SDO_GEOMETRY table, answered from the rows the
// road's model keeps: the extent of its shapes, one row a shape with its vertices and
// its bounds (a shape is the object's text as the back-end bound it), and the global
// ids written row by row; and the constants of the built-in packages.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_bed/ora_mv_road_model.h"
#include "vyr/oci/scripted.h"
#include "vyr/testing/sql_model.h"

namespace vyr::ora::testing {

struct LayerUpkeepForms {
  MvRoadModel* road = nullptr;

  // The coordinates of a shape's text, in pairs of x and y (z and m dropped); none for NULL.
  static std::vector<double> xy_of(const std::string& text) {
    std::vector<double> out;
    if (text.empty() || text == "<null>") return out;
    const int dims = std::max(2, std::atoi(text.c_str()) / 1000);
    const auto numbers = [](const std::string& list) {
      std::vector<double> v;
      for (size_t at = 0; at < list.size();) {
        const size_t comma = std::min(list.find(',', at), list.size());
        v.push_back(std::atof(list.substr(at, comma - at).c_str()));
        at = comma + 1;
      }
      return v;
    };
    static const vyr::testing::TextPattern point(R"(SDO_POINT_TYPE\(([^,]+), ([^,]+),)", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern ordinates(R"(SDO_ORDINATE_ARRAY\(([^)]*)\))", vyr::testing::TextCase::kept);
    vyr::testing::TextMatch m;
    if (vyr::testing::text_search(text, m, ordinates)) {
      const std::vector<double> v = numbers(m[1]);
      for (size_t i = 0; i + 1 < v.size(); i += size_t(dims)) out.push_back(v[i]), out.push_back(v[i + 1]);
    } else if (vyr::testing::text_search(text, m, point)) {
      out = {std::atof(m[1].str().c_str()), std::atof(m[2].str().c_str())};
    }
    return out;
  }
  static std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
  }

  bool route(const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    // The extent of a table's shapes (the layer's envelope, or a column's over the
    // shapes with a type); ORA-13050 without one.
    static const vyr::testing::TextPattern aggregate(
        R"((?:SELECT SDO_AGGR_MBR\((\w+)\) FROM (\w+)\.(\w+) |select SDO_AGGR_MBR\((\w+)\) from (\w+)\.(\w+) x where x\.\4\.SDO_GTYPE IS NOT NULL ))", vyr::testing::TextCase::kept);
    // One row a shape: its vertices and its bounds (the extent statistics).
    // Points are counted by elements (one a simple shape) or by vertices; a table
    // without owner is the session user's. The describe cache writes the same items
    // without blanks between them when it describes the select list.
    static const vyr::testing::TextPattern bounds(
        R"(SELECT SDO_UTIL.GETNUM(ELEM|VERTICES)\((\w+)\), ?SDO_GEOM.SDO_MIN_MBR_ORDINATE\(\2, 1\), ?)"
        R"(SDO_GEOM.SDO_MIN_MBR_ORDINATE\(\2, 2\), ?SDO_GEOM.SDO_MAX_MBR_ORDINATE\(\2, 1\), ?)"
        R"(SDO_GEOM.SDO_MAX_MBR_ORDINATE\(\2, 2\) FROM (?:(\w+)\.)?(\w+))", vyr::testing::TextCase::kept);
    // The constants of the built-in packages whose execute right a migration tests.
    static const vyr::testing::TextPattern constant(R"(BEGIN /\* Wendal plsql \*/ :fetched_value := (DBMS_SQL\.v6|DBMS_LOCK\.maxwait); END;)", vyr::testing::TextCase::kept);
    vyr::testing::TextMatch m;
    if (vyr::testing::text_match(sql, m, constant)) {
      cols->clear();
      if (c && road->binds(*c, {{":FETCHED_VALUE", "#out"}}))
        c->output(":fetched_value", m[1] == "DBMS_SQL.v6" ? "0" : "32767");
      return true;
    }
    // A global id written to one row that has none.
    static const vyr::testing::TextPattern uuid(R"(UPDATE (\w+)\.(\w+) SET (\w+) = :uuid_val WHERE (\w+) = :rowid_val AND \3 IS NULL)", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, uuid)) {
      cols->clear();
      if (!c || !road->binds(*c, {{":UUID_VAL", "#free"}, {":ROWID_VAL", "#int"}})) return true;
      int64_t n = 0;
      for (auto& row : road->made->rows[m[1].str() + "." + m[2].str()]) {
        auto& value = row[MvRoadModel::upper(m[3])];
        if (row[MvRoadModel::upper(m[4])] != c->value(":ROWID_VAL") || (!value.empty() && value != "<null>")) continue;
        value = c->value(":UUID_VAL");
        ++n;
      }
      c->row_count = long(n);
      return true;
    }
    if (vyr::testing::text_match(sql, m, aggregate)) {
      *cols = {"SDO_AGGR_MBR SDO_GEOMETRY"};
      if (!c || !road->binds(*c, {})) return true;
      const int at = m[1].matched ? 1 : 4;
      double box[4] = {1e300, 1e300, -1e300, -1e300};
      bool any = false;
      for (const auto& row : road->made->rows[m[at + 1].str() + "." + m[at + 2].str()]) {
        const auto shape = row.find(MvRoadModel::upper(m[at]));
        if (shape == row.end()) continue;
        const std::vector<double> xy = xy_of(shape->second);
        for (size_t i = 0; i + 1 < xy.size(); i += 2) {
          any = true;
          box[0] = std::min(box[0], xy[i]), box[1] = std::min(box[1], xy[i + 1]);
          box[2] = std::max(box[2], xy[i]), box[3] = std::max(box[3], xy[i + 1]);
        }
      }
      if (!any) {
        c->error = 13050;
        c->error_message = "ORA-13050: unable to construct spatial object";
        return true;
      }
      c->rows.push_back({"2003, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 3), MDSYS.SDO_ORDINATE_ARRAY(" +
                         number(box[0]) + ", " + number(box[1]) + ", " + number(box[2]) + ", " + number(box[3]) +
                         ")"});
      return true;
    }
    if (vyr::testing::text_match(sql, m, bounds)) {
      *cols = {"VERTICES NUMBER", "MINX NUMBER", "MINY NUMBER", "MAXX NUMBER", "MAXY NUMBER"};
      if (!c || !road->binds(*c, {})) return true;
      const std::string owner = m[3].matched ? MvRoadModel::upper(m[3]) : road->tree->session_user();
      for (const auto& row : road->made->rows[owner + "." + MvRoadModel::upper(m[4])]) {
        const auto shape = row.find(MvRoadModel::upper(m[2]));
        const std::vector<double> xy = shape == row.end() ? std::vector<double>() : xy_of(shape->second);
        if (xy.empty()) {
          c->rows.push_back({"<null>", "<null>", "<null>", "<null>", "<null>"});
          continue;
        }
        double box[4] = {xy[0], xy[1], xy[0], xy[1]};
        for (size_t i = 0; i + 1 < xy.size(); i += 2) {
          box[0] = std::min(box[0], xy[i]), box[1] = std::min(box[1], xy[i + 1]);
          box[2] = std::max(box[2], xy[i]), box[3] = std::max(box[3], xy[i + 1]);
        }
        c->rows.push_back({m[1] == "ELEM" ? std::string("1") : std::to_string(xy.size() / 2), number(box[0]), number(box[1]), number(box[2]),
                           number(box[3])});
      }
      return true;
    }
    return false;
  }
};

}  // namespace vyr::ora::testing
