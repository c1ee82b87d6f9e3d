// The road of binary layers made through the server, answered over the road's model:
// the business table, the layer's feature table F<layer> and grid table S<layer> made by
// the forms the back-end sends, their rows kept as the back-end writes them, and the
// grid search answered from the grid rows by the bound cell ranges and envelope.
#pragma once

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "test_bed/ora_binary_layer_cases.h"
#include "test_bed/ora_layer_cases.h"
#include "test_bed/ora_layer_native_cases.h"
#include "test_bed/ora_logfile_model.h"
#include "test_bed/ora_mv_native_cases.h"
#include "test_bed/ora_mv_road_model.h"
#include "test_bed/ora_open_script.h"
#include "test_bed/ora_server_cases.h"
#include "test_bed/ora_state_edit_cases.h"
#include "test_bed/ora_upkeep_model.h"
#include "vyr/oci/scripted.h"
#include "vyr/testing/sql_model.h"

namespace vyr::ora::testing {

// The cascade trigger a binary layer's business table gets: its feature and grid rows
// go with the row.
inline std::string binary_road_trigger(const std::string& table, int32_t layer_id) {
  const std::string n = std::to_string(layer_id), f = "F" + n, g = "S" + n;
  const std::string d = "DELETE FROM " + f + " WHERE " + f + ".fid = :old.shape;\n    DELETE FROM " + g + " WHERE " +
                        g + ".sp_fid = :old.shape\n;";
  return "CREATE OR REPLACE TRIGGER EDITOR1.SPCOL_DEL_CASCADE_" + n +
         "\n           AFTER DELETE OR UPDATE OF shape ON EDITOR1." + table +
         "\n           FOR EACH ROW\n           \n           DECLARE\n             -- Wendal 9.2 --\n"
         "             inv_spatial_col1 EXCEPTION;\n           BEGIN\n           IF DELETING THEN\n           " +
         d + "\n           END IF;\n          IF UPDATING AND (:new.shape IS NULL AND :old.shape IS NOT NULL) THEN\n  "
         "        " + d + "\n          END IF;\n\n           IF UPDATING AND (:new.shape != :old.shape AND :old.shape IS "
         "NOT NULL) THEN\n             RAISE inv_spatial_col1;\n           END IF;\n\n          EXCEPTION\n"
         "            WHEN inv_spatial_col1 THEN\n            raise_application_error (-20013,'Invalid VYR spatial "
         "column UPDATE. Cannot update spatial column value '||TO_CHAR(:new.shape)||' to non-NULL value.');END;";
}

// The DDL of one binary layer's making and first load, in the order the back-end sends
// it: the grant the engine's owner needs on the business table, the feature table with
// the storage's points column, the grid table, the cascade trigger and, at the first
// row, the grant of the layer's feature-id sequence.
inline std::deque<std::string> binary_road_ddl(const std::string& table, int32_t layer_id, const std::string& points) {
  const std::string n = std::to_string(layer_id), f = "F" + n, g = "S" + n;
  return {"GRANT SELECT ON EDITOR1." + table + " TO VYR",
          "CREATE TABLE " + f + " (fid INTEGER NOT NULL, numofpts INTEGER NOT NULL, entity SMALLINT NOT NULL, eminx "
              "FLOAT(64) NOT NULL, eminy FLOAT(64) NOT NULL, emaxx FLOAT(64) NOT NULL, emaxy FLOAT(64) NOT NULL, eminz "
              "FLOAT(64) NULL, emaxz FLOAT(64) NULL, min_measure FLOAT(64) NULL, max_measure FLOAT(64) NULL, area "
              "FLOAT(64) NOT NULL, len FLOAT(64) NOT NULL, points " + points + ") PCTFREE 0 INITRANS 4",
          "CREATE UNIQUE INDEX " + f + "_UK1 ON " + f + " (FID) PCTFREE 0 INITRANS 4 NOLOGGING",
          "CREATE TABLE " + g + " (sp_fid INTEGER NOT NULL,gx INTEGER NOT NULL, gy INTEGER NOT NULL,eminx INTEGER NOT "
              "NULL, eminy INTEGER NOT NULL,emaxx INTEGER NOT NULL, emaxy INTEGER NOT NULL) PCTFREE 0 INITRANS 4",
          "CREATE UNIQUE INDEX " + g + "_ix1 on " + g + " (gx,gy,emaxx,emaxy,eminx,eminy,sp_fid) PCTFREE 0 INITRANS 4 "
              "NOLOGGING",
          "CREATE INDEX " + g + "_ix2 on " + g + " (sp_fid) PCTFREE 0 INITRANS 4 NOLOGGING",
          binary_road_trigger(table, layer_id),
          // Other users' rows take their feature ids from the owner's sequence.
          "GRANT SELECT ON EDITOR1.I" + n + " TO PUBLIC"};
}

// The DDL of a binary layer's conversion to the points type `points` (BLOB or LONG
// RAW), in the order the back-end sends it.
inline std::deque<std::string> binary_conversion_ddl(int32_t layer_id, bool rename_fails,
                                                     const std::string& points = "BLOB") {
  const std::string f = "F" + std::to_string(layer_id);
  std::deque<std::string> ddl = {
      "CREATE TABLE " + f + "__BC (fid INTEGER NOT NULL, numofpts INTEGER NOT NULL, entity SMALLINT NOT NULL, eminx "
      "FLOAT(64) NOT NULL, eminy FLOAT(64) NOT NULL, emaxx FLOAT(64) NOT NULL, emaxy FLOAT(64) NOT NULL, eminz FLOAT(64) "
      "NULL, emaxz FLOAT(64) NULL, min_measure FLOAT(64) NULL, max_measure FLOAT(64) NULL, area FLOAT(64) NOT NULL, len "
      "FLOAT(64) NOT NULL, points " + points + ") PCTFREE 0 INITRANS 4",
      "DROP TABLE " + f};
  // The twin, renamed, gets the feature table's index.
  if (!rename_fails) ddl.push_back("CREATE UNIQUE INDEX " + f + "_UK1 ON " + f + " (FID) PCTFREE 0 INITRANS 4 NOLOGGING");
  return ddl;
}

// The row id the model gives a feature row, 18 characters as Oracle's are: the grid
// read and the WKB writes hand out the same.
inline std::string binary_feature_row_id(const std::string& layer, const std::string& fid) {
  const std::string head = "AAAF" + layer + "x";
  return head + std::string(head.size() + fid.size() < 18 ? 18 - head.size() - fid.size() : 0, '0') + fid;
}

// A binary layer's grid search, answered from the grid rows the load wrote: the rows of
// S<layer> whose cell falls in one of the bound cell ranges (or that hold the feature's
// overflow, gx and gy below 0) and whose envelope meets the bound one, each feature
// once (DISTINCT, or the box query's first cell by row_number()), joined to its feature
// row and its business row. The id list's search (kind 3) joins the feature rows alone.
// With a log file's rows, the search may join them as the query does: "(the log's distinct
// ids) LF_, " before the business table and " AND (LF_.vyr_row_id = <table>.<column>)" at
// the end, its rows then only the logged ones.
inline bool binary_grid_read(MvRoadModel& road, const std::string& text, std::vector<std::string>* cols,
                             vyr::oci::ScriptedCall* c, LogfileRows* logs = nullptr) {
  static const vyr::testing::TextPattern logged_from(
      R"(\(SELECT DISTINCT vyr_row_id FROM (\w+)\.VYR_LOGFILE_DATA WHERE \1\.VYR_LOGFILE_DATA\.logfile_data_id = )"
      R"(:lf_data_id \) LF_, )", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern logged_where(R"( AND \(LF_\.vyr_row_id = \w+\.\w+\.(\w+)\)$)", vyr::testing::TextCase::kept);
  std::string sql = text, log_owner, log_key;
  if (logs && text.find(") LF_, ") != std::string::npos) {
    vyr::testing::TextMatch from, where;
    if (!vyr::testing::text_search(text, from, logged_from) || !vyr::testing::text_search(text, where, logged_where)) return false;
    log_owner = MvRoadModel::upper(from[1]), log_key = MvRoadModel::upper(where[1]);
    sql = text.substr(0, size_t(from.position(0))) + text.substr(size_t(from.position(0) + from.length(0)),
                                                                 size_t(where.position(0) - from.position(0) - from.length(0)));
  }
  static const vyr::testing::TextPattern ids_form(
      R"(SELECT /\*\+ INDEX\((\w+) F(\d+)_UK1\) \*/ (.+?) FROM )"
      R"(\(SELECT  /\*\+ INDEX\(SP_ S\2_IX1\) \*/ (?:DISTINCT sp_fid, eminx, eminy, emaxx, emaxy| sp_fid, eminx, )"
      R"(eminy, emaxx, emaxy, gx, gy, row_number\(\)  over \(partition by sp_fid order by gx,gy\) rn) FROM )"
      R"((\w+)\.S\2 SP_  WHERE (.+?)\) S_, \4\.F\2 \1  WHERE S_\.sp_fid = \1\.fid)"
      R"((?: AND s_\.rn =1   order by s_\.gx, s_\.gy )?)", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern form(
      R"(SELECT /\*\+ LEADING INDEX\(S_ S(\d+)_IX1\) INDEX\((\w+) F\1_UK1\) INDEX\(\w+ A\d+_IX1\) \*/ (.+?) FROM )"
      R"(\(SELECT  /\*\+ INDEX\(SP_ S\1_IX1\) \*/ (?:DISTINCT sp_fid, eminx, eminy, emaxx, emaxy| sp_fid, eminx, )"
      R"(eminy, emaxx, emaxy, gx, gy, row_number\(\)  over \(partition by sp_fid order by gx,gy\) rn) FROM )"
      R"((\w+)\.S\1 SP_  WHERE (.+?)\) S_ , (\w+\.\w+), \4\.F\1 \2  WHERE S_\.sp_fid = \2\.fid AND S_\.sp_fid =)"
      R"(\6\.(\w+)(?: AND s_\.rn =1   order by s_\.gx, s_\.gy )?)", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch m;
  std::string layer, alias, owner, where, table, shape, selected;
  if (sql.rfind("SELECT /*+ INDEX(", 0) == 0 && vyr::testing::text_match(sql, m, ids_form)) {
    alias = m[1], layer = m[2], selected = m[3], owner = m[4], where = m[5];
  } else if (vyr::testing::text_match(sql, m, form)) {
    layer = m[1], alias = m[2], selected = m[3], owner = m[4], where = m[5], table = m[6], shape = MvRoadModel::upper(m[7]);
  } else {
    return false;
  }
  const bool ids_only = table.empty();
  const std::string grid = owner + ".S" + layer, features = owner + ".F" + layer;
  if (!road.made->rows.count(grid) || !road.made->rows.count(features) || (!ids_only && !road.made->rows.count(table)))
    return false;
  // The select list: the business table's columns, the grid row's envelope and the
  // feature row's columns, its row id among them.
  struct Item {
    char from;  // 'b' business, 's' grid, 'f' feature
    std::string column, type;
  };
  std::vector<Item> items;
  const std::string list = selected + ",";
  for (size_t at = 0; at < list.size();) {
    const size_t comma = list.find(',', at);
    std::string name = list.substr(at, comma - at);
    at = comma + 1;
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    Item item;
    if (name.rfind("S_.", 0) == 0) {
      item = {'s', MvRoadModel::upper(name.substr(3)), "NUMBER(38,0)"};
    } else if (name.rfind(alias + ".", 0) == 0) {
      item = {'f', MvRoadModel::upper(name.substr(alias.size() + 1)), "NUMBER(38,0)"};
      if (item.column == "ROWID") item.type = "VARCHAR2(18)";
      for (const MvRoadModel::Column& column : road.columns[features])
        if (MvRoadModel::upper(column.name) == item.column) item.type = column.type;
    } else {
      item = {'b', MvRoadModel::upper(name), ""};
      for (const MvRoadModel::Column& column : road.columns[table])
        if (MvRoadModel::upper(column.name) == item.column) item.type = column.type;
      if (item.type.empty()) return false;
    }
    if (const size_t nn = item.type.find(" NOT NULL"); nn != std::string::npos) item.type.erase(nn);
    // Oracle keeps INTEGER and SMALLINT as NUMBER(38).
    if (item.type == "INTEGER" || item.type == "SMALLINT") item.type = "NUMBER(38,0)";
    items.push_back(item);
  }
  cols->clear();
  for (const Item& item : items) cols->push_back(item.column + " " + item.type);
  if (!c || c->describe_only) return true;
  // The bound values in their order: four a grid level (cell ranges), then the envelope.
  static const vyr::testing::TextPattern mark(R"(:(\d+))", vyr::testing::TextCase::kept);
  std::vector<int64_t> v;
  for (auto it = vyr::testing::TextMatches(where.begin(), where.end(), mark); it != vyr::testing::TextMatches(); ++it) {
    std::string value = c->value((":" + (*it)[1].str()).c_str());
    if (value.empty()) value = c->value(("#" + (*it)[1].str()).c_str());
    if (value.empty()) return road.faults += "the grid read binds no :" + (*it)[1].str() + "\n", true;
    v.push_back(std::atoll(value.c_str()));
  }
  if (v.size() < 8 || v.size() % 4 != 0) return road.faults += "the grid read: no grid search in " + where + "\n", true;
  const size_t e = v.size() - 4;
  const auto number = [](const MadeTables::Row& row, const char* k) {
    const auto at = row.find(k);
    return at == row.end() ? int64_t(0) : std::atoll(at->second.c_str());
  };
  std::map<std::string, const MadeTables::Row*> hits;  // by feature id: the first grid row
  for (const MadeTables::Row& r : road.made->rows[grid]) {
    const int64_t gx = number(r, "GX"), gy = number(r, "GY");
    bool cell = gx < 0 && gy < 0;
    for (size_t k = 0; k < e && !cell; k += 4) cell = gx >= v[k] && gx <= v[k + 1] && gy >= v[k + 2] && gy <= v[k + 3];
    if (cell && number(r, "EMINX") <= v[e] && number(r, "EMINY") <= v[e + 1] && number(r, "EMAXX") >= v[e + 2] &&
        number(r, "EMAXY") >= v[e + 3])
      hits.emplace(r.at("SP_FID"), &r);
  }
  std::map<std::string, const MadeTables::Row*> feature_rows;
  for (const MadeTables::Row& f : road.made->rows[features])
    if (f.count("FID")) feature_rows[f.at("FID")] = &f;
  // The id list's search has a row a feature the grid finds; the other a business row.
  std::set<std::string> logged;
  if (!log_key.empty())
    for (int64_t id : logs->distinct(logs->schemas[log_owner], std::atoll(c->value(":lf_data_id").c_str())))
      logged.insert(std::to_string(id));
  std::vector<MadeTables::Row> found;
  if (ids_only)
    for (const auto& [id, row] : hits) found.push_back({{"SHAPE", id}});
  shape = ids_only ? "SHAPE" : shape;
  for (const MadeTables::Row& b : ids_only ? found : road.made->rows[table]) {
    const auto fid = b.find(shape);
    if (fid == b.end()) continue;
    if (!log_key.empty() && (!b.count(log_key) || !logged.count(b.at(log_key)))) continue;
    const auto hit = hits.find(fid->second);
    const auto feature = feature_rows.find(fid->second);
    if (hit == hits.end() || feature == feature_rows.end()) continue;
    std::vector<std::string> out;
    for (const Item& item : items) {
      const MadeTables::Row& row = item.from == 's' ? *hit->second : item.from == 'f' ? *feature->second : b;
      if (item.from == 'f' && item.column == "ROWID") out.push_back(binary_feature_row_id(layer, fid->second));
      else out.push_back(row.count(item.column) ? row.at(item.column) : "<null>");
      // Bytes are kept as bound, x'<hex>', and read back as they are.
      std::string& value = out.back();
      if ((item.type == "BLOB" || item.type == "LONG RAW") && value.size() >= 3 && value.compare(0, 2, "x'") == 0) {
        std::string bytes;
        const auto nibble = [](char h) { return h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10; };
        for (size_t i = 2; i + 1 < value.size() - 1; i += 2) bytes.push_back(char(nibble(value[i]) * 16 + nibble(value[i + 1])));
        value = bytes;
      }
    }
    c->rows.push_back(std::move(out));
  }
  return true;
}


// An OGC WKB layer's feature rows: each goes in with an empty BLOB and returns its row id,
// then the rows' locators are selected by those ids for update and the WKB written into
// them, which the model keeps as the row's points (x'<hex>', as bytes bound are kept).
inline bool wkb_feature_writes(MvRoadModel& road, const std::string& sql, std::vector<std::string>* cols,
                               vyr::oci::ScriptedCall* c) {
  static const vyr::testing::TextPattern insert(
      R"(INSERT INTO (\w+\.F(\d+)) \(([\w,]+),points\) VALUES \(([:\w,]+),EMPTY_BLOB\(\)\) RETURNING ROWID INTO :row_id)", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern locators(
      R"(SELECT fid,points FROM (\w+\.F(\d+)) WHERE ROWID IN \(( :r\d+(?:, :r\d+)*)\) ORDER BY fid FOR UPDATE)", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch m;
  if (vyr::testing::text_match(sql, m, insert)) {
    const std::string table = m[1], layer = m[2];
    if (!road.made->rows.count(table)) return false;
    cols->clear();
    if (!c || c->describe_only) return true;
    std::vector<std::string> names, marks;
    for (const auto& [list, out] : {std::pair{m[3].str(), &names}, std::pair{m[4].str(), &marks}}) {
      const std::string text = list + ",";
      for (size_t at = 0; at < text.size();) {
        const size_t comma = text.find(',', at);
        out->push_back(MvRoadModel::upper(text.substr(at, comma - at)));
        at = comma + 1;
      }
    }
    if (names.size() != marks.size()) return road.faults += "the WKB insert: columns and values differ\n", true;
    std::vector<std::vector<std::string>>& ids = c->returning[":ROW_ID"];
    for (const std::map<std::string, std::string>& bound : c->bound_rows) {
      MadeTables::Row row;
      for (size_t k = 0; k < names.size(); ++k) {
        const auto v = bound.find(marks[k]);
        row[names[k]] = v == bound.end() ? "<null>" : v->second;
      }
      row["POINTS"] = "";
      ids.push_back({binary_feature_row_id(layer, row["FID"])});
      road.made->rows[table].push_back(std::move(row));
    }
    c->row_count = long(c->bound_rows.size());
    return true;
  }
  if (vyr::testing::text_match(sql, m, locators)) {
    const std::string table = m[1], layer = m[2];
    if (!road.made->rows.count(table)) return false;
    *cols = {"FID NUMBER(38,0)", "POINTS BLOB"};
    if (!c || c->describe_only) return true;
    std::set<std::string> wanted;
    for (const auto& [key, value] : c->bound)
      if (key.rfind(":R", 0) == 0 && !value.empty() && value != "<null>") wanted.insert(value);
    std::map<int64_t, std::string> fids;  // in fid order, as selected
    for (const MadeTables::Row& r : road.made->rows[table])
      if (wanted.count(binary_feature_row_id(layer, r.at("FID")))) fids[std::atoll(r.at("FID").c_str())] = r.at("FID");
    for (const auto& [order, fid] : fids) {
      c->lob_written[{c->rows.size(), 1}] = [&road, table, fid = fid](const std::string& bytes) {
        static const char* hex = "0123456789abcdef";
        std::string kept = "x'";
        for (unsigned char b : bytes) kept += hex[b >> 4], kept += hex[b & 15];
        kept += "'";
        for (MadeTables::Row& r : road.made->rows[table])
          if (r.at("FID") == fid) r["POINTS"] = kept;
      };
      c->rows.push_back({fid, ""});
    }
    return true;
  }
  return false;
}

// An OGC WKB layer's shapes updated by condition: the business rows meeting it are read
// with their feature rows' row ids, and those feature rows updated by their row ids (the
// WKB then goes through the locators, as the load's does). The business rows' ids are
// the model's own, 18 characters.
inline bool wkb_feature_updates(MvRoadModel& road, const std::string& sql, std::vector<std::string>* cols,
                                vyr::oci::ScriptedCall* c) {
  static const vyr::testing::TextPattern rows(
      R"(SELECT (\w+\.\w+)\.ROWID, \1\.(\w+), (\w+)\.ROWID FROM \1, (\w+\.F(\d+)) \3 WHERE \((.+)\) AND \1\.\2 IS NOT )"
      R"(NULL AND \1\.\2 = \3\.FID)", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern update(R"(UPDATE (\w+\.F(\d+)) SET (.+?) WHERE ROWID in \((:row\d+(?:, :row\d+)*)\))", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch m;
  if (vyr::testing::text_match(sql, m, rows)) {
    const std::string table = m[1], shape = MvRoadModel::upper(m[2]), features = m[4], layer = m[5];
    if (!road.made->rows.count(table) || !road.made->rows.count(features)) return false;
    *cols = {"ROWID VARCHAR2(18)", shape + " NUMBER(38,0)", "ROWID VARCHAR2(18)"};
    if (!c || c->describe_only) return true;
    std::vector<std::string> names;
    for (const MvRoadModel::Column& col : road.columns[table]) names.push_back(col.name);
    const std::vector<MadeTables::Row>& business = road.made->rows[table];
    std::vector<size_t> kept;
    std::string why;
    if (!binary_rows_meeting(business, names, m[6], &kept, &why))
      return road.faults += "the WKB update's read: no condition: " + why + "\n", true;
    for (size_t i : kept) {
      const auto fid = business[i].find(shape);
      if (fid == business[i].end() || fid->second == "<null>") continue;
      c->rows.push_back({binary_feature_row_id("0" + layer, std::to_string(i + 1)), fid->second,
                         binary_feature_row_id(layer, fid->second)});
    }
    return true;
  }
  if (vyr::testing::text_match(sql, m, update)) {
    const std::string table = m[1], layer = m[2];
    if (!road.made->rows.count(table)) return false;
    cols->clear();
    if (!c || c->describe_only) return true;
    static const vyr::testing::TextPattern set(R"(\s*(\w+) = (:\w+)\s*)", vyr::testing::TextCase::kept), mark(R"(:row\d+)", vyr::testing::TextCase::kept);
    std::map<std::string, std::string> assigned;
    const std::string sets = m[3].str() + ",";
    for (size_t at = 0; at < sets.size();) {
      const size_t comma = sets.find(',', at);
      vyr::testing::TextMatch a;
      const std::string item = sets.substr(at, comma - at);
      if (!vyr::testing::text_match(item, a, set)) return road.faults += "the WKB update sets no \"" + item + "\"\n", true;
      assigned[MvRoadModel::upper(a[1])] = c->value(MvRoadModel::upper(a[2]).c_str());
      at = comma + 1;
    }
    std::set<std::string> ids;
    const std::string marks = m[4];
    for (auto it = vyr::testing::TextMatches(marks.begin(), marks.end(), mark); it != vyr::testing::TextMatches(); ++it)
      ids.insert(c->value(MvRoadModel::upper(it->str()).c_str()));
    long updated = 0;
    for (MadeTables::Row& r : road.made->rows[table])
      if (ids.count(binary_feature_row_id(layer, r.at("FID")))) {
        for (const auto& [column, value] : assigned) r[column] = value;
        ++updated;
      }
    c->row_count = updated;
    return true;
  }
  return false;
}

// The grid rows of the features an update rewrites, deleted by one id collection; and
// the session's cursor limit the collection's cached cursor asks for first (300, with
// no limit of the engine's own configured).
inline bool grid_rows_deleted_by_list(MvRoadModel& road, const std::string& sql, std::vector<std::string>* cols,
                                      vyr::oci::ScriptedCall* c) {
  static const vyr::testing::TextPattern by_list(
      R"(DELETE FROM (\w+\.S\d+) WHERE sp_fid IN \(select /\*\+ CARDINALITY \(t 10\) \*/ t\.column_value from table )"
      R"(\(CAST \(:numtab as VYR\.vyrnumtab\)\) t\))", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern collection(R"(VYR\.VYRNUMTAB\(([0-9, ]*)\))", vyr::testing::TextCase::kept);
  if (sql == "BEGIN /* Wendal plsql */   :rval:= dbms_utility.get_parameter_value(:nval,:ival,:sval);:sql_code := "
             "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; "
             "END;") {
    cols->clear();
    if (!c || !road.binds(*c, {{":RVAL", "#out"}, {":NVAL", "open_cursors"}, {":IVAL", "#out"}, {":SVAL", "#out"}}))
      return true;
    c->output(":rval", "0");
    c->output(":ival", "300");
    return true;
  }
  if (sql == "SELECT NUM_PROP_VALUE FROM   VYR.server_config WHERE  PROP_NAME = 'OPEN_CURSORS' AND NUM_PROP_VALUE >= 300 ") {
    *cols = {"NUM_PROP_VALUE NUMBER"};
    return true;
  }
  vyr::testing::TextMatch m;
  if (!vyr::testing::text_match(sql, m, by_list)) return false;
  const std::string grid = m[1];
  if (!road.made->rows.count(grid)) return false;
  cols->clear();
  if (!c || c->describe_only) return true;
  vyr::testing::TextMatch l;
  const std::string ids = c->value(":NUMTAB");
  if (!vyr::testing::text_match(ids, l, collection)) return road.faults += "the grid delete binds no id list: " + ids + "\n", true;
  std::set<std::string> going;
  const std::string list = l[1].str() + ",";
  for (size_t at = 0; at < list.size();) {
    const size_t comma = list.find(',', at);
    std::string id = list.substr(at, comma - at);
    id.erase(0, id.find_first_not_of(' '));
    if (!id.empty()) going.insert(id);
    at = comma + 1;
  }
  std::vector<MadeTables::Row>& rows = road.made->rows[grid];
  const size_t before = rows.size();
  rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const MadeTables::Row& r) { return going.count(r.at("SP_FID")); }),
             rows.end());
  c->row_count = long(before - rows.size());
  return true;
}

// A case's DDL still expected when its last read comes was never sent.
inline void unsent_ddl_fault(MvRoadModel& road) {
  for (const std::string& ddl : road.ddl) road.faults += "the road's model: DDL never sent: \"" + ddl + "\"\n";
  road.ddl.clear();
}

// A value bound as bytes is kept as x'<hex>' and read back as the bytes.
inline std::string binary_road_bytes(const std::string& value) {
  if (value.size() < 3 || value.compare(0, 2, "x'") != 0) return value;
  std::string bytes;
  const auto nibble = [](char h) { return h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10; };
  for (size_t i = 2; i + 1 < value.size() - 1; i += 2) bytes.push_back(char(nibble(value[i]) * 16 + nibble(value[i + 1])));
  return bytes;
}

// A table of the model lies in the user's tablespace USERS.
inline bool tablespace_read(MvRoadModel& road, const std::string& sql, std::vector<std::string>* cols,
                            vyr::oci::ScriptedCall* c) {
  if (sql != "SELECT tablespace_name FROM all_tables WHERE owner = :owner AND table_name = :table_name") return false;
  *cols = {"TABLESPACE_NAME VARCHAR2(30)"};
  if (c && road.binds(*c, {{":OWNER", "#name"}, {":TABLE_NAME", "#name"}}) &&
      road.made->tables.count({c->value(":OWNER"), c->value(":TABLE_NAME")}))
    c->rows.push_back({"USERS"});
  return true;
}

// The DDL of the binary roads as the model follows it: the tables a user makes or drops
// unqualified are in the session's schema, and a column's type change to a BLOB
// keeps its values.
inline void follow_binary_road_ddl(MvRoadModel* road) {
  companions_follow_ddl(road);
  road->on_ddl = [road, follow = road->on_ddl](const std::string& sql) {
    static const vyr::testing::TextPattern own(R"(CREATE TABLE (\w+) (\(.*\) PCTFREE.*))", vyr::testing::TextCase::kept), dropped(R"(DROP TABLE (\w+))", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern to_blob(R"re(ALTER TABLE "?(\w+)"?\."?(\w+)"? MODIFY \("?(\w+)"? BLOB\) .*)re", vyr::testing::TextCase::kept);
    // The feature table's key, listed among its indexes as the catalogue would.
    static const vyr::testing::TextPattern feature_key(R"(CREATE UNIQUE INDEX (\w+) ON (\w+) \((\w+)\) .*)", vyr::testing::TextCase::kept);
    vyr::testing::TextMatch m;
    if (vyr::testing::text_match(sql, m, feature_key))
      road->indexes[road->tree->session_user() + "." + MvRoadModel::upper(m[2])].emplace_back(MvRoadModel::upper(m[1]), true,
                                                                                             MvRoadModel::upper(m[3]));
    if (vyr::testing::text_match(sql, m, to_blob)) {
      for (MvRoadModel::Column& column : road->columns[m[1].str() + "." + m[2].str()])
        if (MvRoadModel::upper(column.name) == MvRoadModel::upper(m[3])) column.type = "BLOB";
      return;
    }
    // Oracle folds the unquoted name.
    if (vyr::testing::text_match(sql, m, own))
      follow("CREATE TABLE " + road->tree->session_user() + "." + MvRoadModel::upper(m[1]) + " " + m[2].str());
    else if (vyr::testing::text_match(sql, m, dropped)) {
      const std::string table = road->tree->session_user() + "." + MvRoadModel::upper(m[1]);
      road->indexes.erase(table);  // its indexes go with it
      follow("DROP TABLE " + table);
    } else
      follow(sql);
  };
}

// editor1's BLOB_PLOTS (layer 1, VYRLOB) and RAW_PLOTS (layer 2, VYRBINARY) made,
// loaded and read through the server; `with_wkb` makes WKB_PLOTS (layer 3, OGC WKB)
// after them, loaded through its locators.
inline void script_binary_layer_road(vyr::oci::ScriptedOci& s, bool with_wkb = false) {
  auto road = road_model(s, {{"1", "EDITOR1"}});
  case_plain_sql_road() = road;
  auto layers = std::make_shared<LayerRowsModel>();
  layers->road = road.get();
  case_layer_rows() = layers;
  follow_binary_road_ddl(road.get());
  for (const auto& [table, id, points] : {std::tuple{"BLOB_PLOTS", 1, "BLOB"}, std::tuple{"RAW_PLOTS", 2, "LONG RAW"},
                                          std::tuple{"WKB_PLOTS", 3, "BLOB"}})
    if (id < 3 || with_wkb)
      for (std::string& ddl : binary_road_ddl(table, id, points)) road->ddl.push_back(std::move(ddl));
  road->case_forms = [road = road.get(), layers, ddl = layer_table_ddl_forms(road.get())](
                         const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    return wkb_feature_writes(*road, sql, cols, c) || binary_grid_read(*road, sql, cols, c) ||
           binary_table_edit(*road, sql, cols, c) ||
           layers->route(sql, cols, c) || ddl(sql, cols, c) ||
           no_domain_index_forms(sql, cols, c) || no_table_metadata_forms(sql, cols, c);
  };
  script_thread_start(s, "EDITOR1", "1");
  road->install(s);
}

// A binary layer's rows that a log file of its features holds, as a query of the log
// file's rows reads them: "SELECT [<hint>] <columns> FROM (the log's distinct ids) LF_,
// <table> WHERE (LF_.vyr_row_id = <owner>.<table>.<shape>)"; the id list's re-query of
// them adds " and <owner>.<table>.<shape> in ( :fid0, ...)", its rows those of the ids
// bound.
inline bool logged_binary_rows(MvRoadModel& road, LogfileRows& logs, const std::string& sql,
                               std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
  static const vyr::testing::TextPattern form(
      R"(SELECT (?:/\*\+ INDEX\(\w+ A\d+_IX1\) \*/ )?(.+?) FROM \(SELECT DISTINCT vyr_row_id FROM (\w+)\.VYR_LOGFILE_DATA )"
      R"(WHERE \2\.VYR_LOGFILE_DATA\.logfile_data_id = :lf_data_id \) LF_, \w+ WHERE \(LF_\.vyr_row_id = (\w+\.\w+)\.(\w+)\))"
      R"((?: and \3\.(\w+) in \(((?:,? :fid\d+)+)\))?)", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch m;
  if (sql.find(") LF_, ") == std::string::npos || !vyr::testing::text_match(sql, m, form)) return false;
  const std::string table = m[3], key = MvRoadModel::upper(m[4]);
  if (!road.made->rows.count(table) || !road.columns.count(table)) return false;
  std::vector<std::string> names;
  const std::string list = m[1].str() + ",";
  cols->clear();
  for (size_t at = 0; at < list.size();) {
    const size_t comma = list.find(',', at);
    std::string name = list.substr(at, comma - at);
    at = comma + 1;
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    name = MvRoadModel::upper(name.substr(name.rfind('.') == std::string::npos ? 0 : name.rfind('.') + 1));
    std::string type;
    for (const MvRoadModel::Column& column : road.columns[table])
      if (MvRoadModel::upper(column.name) == name) type = column.type;
    if (type.empty()) return false;
    if (const size_t nn = type.find(" NOT NULL"); nn != std::string::npos) type.erase(nn);
    if (type == "INTEGER" || type == "SMALLINT") type = "NUMBER(38,0)";
    names.push_back(name);
    cols->push_back(name + " " + type);
  }
  if (!c || c->describe_only) return true;
  std::set<std::string> logged;
  for (int64_t id : logs.distinct(logs.schemas[MvRoadModel::upper(m[2])], std::atoll(c->value(":lf_data_id").c_str())))
    logged.insert(std::to_string(id));
  std::set<std::string> listed;
  const bool with_list = m[6].matched;
  static const vyr::testing::TextPattern mark(R"(:fid\d+)", vyr::testing::TextCase::kept);
  const std::string marks = m[6];
  for (auto it = vyr::testing::TextMatches(marks.begin(), marks.end(), mark); it != vyr::testing::TextMatches(); ++it)
    listed.insert(c->value(it->str().c_str()));
  for (const MadeTables::Row& r : road.made->rows[table]) {
    const auto id = r.find(key);
    if (id == r.end() || !logged.count(id->second) || (with_list && !listed.count(id->second))) continue;
    std::vector<std::string> out;
    for (const std::string& n : names) out.push_back(r.count(n) ? r.at(n) : "<null>");
    c->rows.push_back(std::move(out));
  }
  return true;
}

// editor1's BLOB_PLOTS (layer 1, VYRLOB) made, loaded, some of its rows kept in a log
// file and those in a window read through the server by their id list.
inline void script_logged_binary_road(vyr::oci::ScriptedOci& s) {
  auto road = road_model(s, {{"1", "EDITOR1"}});
  case_plain_sql_road() = road;
  auto layers = std::make_shared<LayerRowsModel>();
  layers->road = road.get();
  case_layer_rows() = layers;
  auto logs = std::make_shared<LogfileRows>();
  logs->road = road.get();
  follow_binary_road_ddl(road.get());
  for (std::string& ddl : binary_road_ddl("BLOB_PLOTS", 1, "BLOB")) road->ddl.push_back(std::move(ddl));
  road->case_forms = [road = road.get(), layers, logs, ddl = layer_table_ddl_forms(road.get())](
                         const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    return binary_grid_read(*road, sql, cols, c, logs.get()) || logged_binary_rows(*road, *logs, sql, cols, c) ||
           binary_table_edit(*road, sql, cols, c) || logs->route(sql, cols, c) || layers->route(sql, cols, c) || ddl(sql, cols, c) ||
           no_domain_index_forms(sql, cols, c) || no_table_metadata_forms(sql, cols, c);
  };
  script_thread_start(s, "EDITOR1", "1");
  road->install(s);
}

// editor1's WKB_PLOTS (layer 1, OGC WKB in a BLOB) made, loaded through its locators
// and read through the server.
inline void script_wkb_layer_road(vyr::oci::ScriptedOci& s) {
  auto road = road_model(s, {{"1", "EDITOR1"}});
  case_plain_sql_road() = road;
  auto layers = std::make_shared<LayerRowsModel>();
  layers->road = road.get();
  case_layer_rows() = layers;
  follow_binary_road_ddl(road.get());
  for (std::string& ddl : binary_road_ddl("WKB_PLOTS", 1, "BLOB")) road->ddl.push_back(std::move(ddl));
  road->case_forms = [road = road.get(), layers, ddl = layer_table_ddl_forms(road.get())](
                         const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    return wkb_feature_writes(*road, sql, cols, c) || wkb_feature_updates(*road, sql, cols, c) ||
           grid_rows_deleted_by_list(*road, sql, cols, c) ||
           binary_grid_read(*road, sql, cols, c) || binary_table_edit(*road, sql, cols, c) ||
           layers->route(sql, cols, c) || ddl(sql, cols, c) ||
           no_domain_index_forms(sql, cols, c) || no_table_metadata_forms(sql, cols, c);
  };
  script_thread_start(s, "EDITOR1", "1");
  road->install(s);
}

// RAW_PLOTS (layer 2, VYRBINARY) made and loaded as above, then moved to a BLOB by the
// storage migration request with the keyword BLOB_POINTS, and read again.
inline void script_binary_layer_migration_road(vyr::oci::ScriptedOci& s) {
  auto dbtune = std::make_shared<DbtuneRows>();
  dbtune->rows[{"BLOB_POINTS", "GEOMETRY_STORAGE"}] = "VYRLOB";
  dbtune->rows[{"BLOB_POINTS", "F_STORAGE"}] = "PCTFREE 0 INITRANS 4";
  case_dbtune() = dbtune;
  auto road = road_model(s, {{"1", "EDITOR1"}});
  case_plain_sql_road() = road;
  auto layers = std::make_shared<LayerRowsModel>();
  layers->road = road.get();
  case_layer_rows() = layers;
  follow_binary_road_ddl(road.get());
  for (std::string& ddl : binary_road_ddl("RAW_PLOTS", 1, "LONG RAW")) road->ddl.push_back(std::move(ddl));
  for (const char* ddl : {"ALTER TABLE \"EDITOR1\".\"F1\" MODIFY (POINTS BLOB) LOB (POINTS) STORE AS (TABLESPACE "
                          "\"USERS\" NOCACHE NOLOGGING PCTVERSION 0)",
                          "ALTER TABLE \"EDITOR1\".\"F1\" MODIFY LOB (POINTS) (CACHE)",
                          "ALTER INDEX \"EDITOR1\".\"F1_UK1\" REBUILD PARALLEL"})
    road->ddl.push_back(ddl);
  road->case_forms = [road = road.get(), layers, dbtune, upkeep = LayerUpkeepForms{road.get()},
                      ddl = layer_table_ddl_forms(road.get())](const std::string& sql, std::vector<std::string>* cols,
                                                               vyr::oci::ScriptedCall* c) mutable {
    if (dbtune->knows(sql, cols)) {
      if (c) dbtune->answer(*c);
      return true;
    }
    // The read after the move: the move sent all of its DDL.
    if (binary_grid_read(*road, sql, cols, c)) {
      for (const MvRoadModel::Column& column : road->columns["EDITOR1.F1"])
        if (c && !c->describe_only && MvRoadModel::upper(column.name) == "POINTS" && column.type == "BLOB")
          unsent_ddl_fault(*road);
      return true;
    }
    return tablespace_read(*road, sql, cols, c) || upkeep.route(sql, cols, c) || binary_table_edit(*road, sql, cols, c) ||
           layers->route(sql, cols, c) || ddl(sql, cols, c) || no_domain_index_forms(sql, cols, c) ||
           no_table_metadata_forms(sql, cols, c);
  };
  script_thread_start(s, "EDITOR1", "1");
  road->install(s);
}

// DOCS's rows read back: ids and the bytes as kept, a BLOB locator's value its bytes, a
// value of no bytes NULL (Oracle keeps no zero-length RAW). A read once the column is a
// BLOB comes after the case's DDL: all of it was sent.
inline bool docs_read(MvRoadModel& road, const std::string& sql, std::vector<std::string>* cols,
                      vyr::oci::ScriptedCall* c) {
  // A row's ROWID is made of its id.
  const auto rowid = [](const std::string& id) { return "AAADOCS" + std::string(11 - std::min<size_t>(11, id.size()), 'A') + id; };
  const auto value = [](const MadeTables::Row& row) {
    std::string doc = row.count("DOC") ? row.at("DOC") : "<null>";
    return doc.empty() || doc == "x''" ? std::string("<null>") : binary_road_bytes(doc);
  };
  // A LONG RAW value is read again whole by its row's ROWID.
  if (sql == "SELECT DOC FROM EDITOR1.DOCS WHERE EDITOR1.DOCS.rowid = :rowid0") {
    *cols = {"DOC LONG RAW"};
    if (!c || c->describe_only) return true;
    // A description kept from before the move reads a BLOB as if it were LONG RAW.
    for (const MvRoadModel::Column& column : road.columns["EDITOR1.DOCS"])
      if (MvRoadModel::upper(column.name) == "DOC" && column.type.rfind("BLOB", 0) == 0)
        road.faults += "the road's model: DOC is a BLOB, read again by ROWID as LONG RAW\n";
    if (!road.binds(*c, {{":ROWID0", "#word"}})) return true;
    for (const MadeTables::Row& row : road.made->rows["EDITOR1.DOCS"])
      if (rowid(row.at("OBJECTID")) == c->bound.at(":ROWID0")) {
        c->rows.push_back({value(row)});
        return true;
      }
    road.faults += "the road's model: no DOCS row of the ROWID bound" + MvRoadModel::bound_text(*c) + "\n";
    return true;
  }
  const bool with_rowid = sql == "SELECT objectid, doc, docs.rowid FROM docs";
  if (sql != "SELECT objectid, doc FROM docs" && !with_rowid) return false;
  std::vector<std::string> types;
  bool blob = false;
  for (const MvRoadModel::Column& column : road.columns["EDITOR1.DOCS"]) {
    types.push_back(column.name + " " + column.type.substr(0, column.type.find(" NOT NULL")));
    blob = blob || (MvRoadModel::upper(column.name) == "DOC" && column.type.rfind("BLOB", 0) == 0);
  }
  if (with_rowid) types.push_back("ROWID VARCHAR2(18)");
  *cols = types;
  if (!c || c->describe_only || !road.binds(*c, {})) return true;
  if (blob) unsent_ddl_fault(road);
  for (const MadeTables::Row& row : road.made->rows["EDITOR1.DOCS"]) {
    c->rows.push_back({row.at("OBJECTID"), value(row)});
    if (with_rowid) c->rows.back().push_back(rowid(row.at("OBJECTID")));
  }
  return true;
}

// editor1's DOCS made with a LONG RAW column (keyword RAW_DOCS), registered, filled, its
// column moved to a BLOB by the keyword BLOB_DOCS, and read again.
inline void script_attribute_migration_road(vyr::oci::ScriptedOci& s) {
  auto dbtune = std::make_shared<DbtuneRows>();
  dbtune->rows[{"RAW_DOCS", "ATTRIBUTE_BINARY"}] = "LONGRAW";
  dbtune->rows[{"BLOB_DOCS", "ATTRIBUTE_BINARY"}] = "BLOB";
  case_dbtune() = dbtune;
  auto road = road_model(s, {{"1", "EDITOR1"}});
  case_plain_sql_road() = road;
  auto layers = std::make_shared<LayerRowsModel>();
  layers->road = road.get();
  case_layer_rows() = layers;
  follow_binary_road_ddl(road.get());
  // The catalogue keeps unquoted column names folded and an INTEGER column as NUMBER(38).
  road->on_ddl = [road = road.get(), follow = road->on_ddl](const std::string& sql) {
    follow(sql);
    for (MvRoadModel::Column& column : road->columns["EDITOR1.DOCS"]) {
      column.name = MvRoadModel::upper(column.name);
      if (column.type.rfind("INTEGER", 0) == 0) column.type = "NUMBER(38,0)" + column.type.substr(7);
    }
  };
  for (const char* ddl : {"CREATE TABLE docs (objectid INTEGER NOT NULL, doc LONG RAW NULL) PCTFREE 0 INITRANS 4",
                          "ALTER TABLE \"EDITOR1\".\"DOCS\" MODIFY (\"DOC\" BLOB) LOB (\"DOC\") STORE AS (TABLESPACE "
                          "\"USERS\" NOCACHE NOLOGGING PCTVERSION 0)",
                          "ALTER TABLE \"EDITOR1\".\"DOCS\" MODIFY LOB (\"DOC\") (CACHE)"})
    road->ddl.push_back(ddl);
  road->case_forms = [road = road.get(), layers, dbtune, upkeep = LayerUpkeepForms{road.get()},
                      ddl = layer_table_ddl_forms(road.get())](const std::string& sql, std::vector<std::string>* cols,
                                                               vyr::oci::ScriptedCall* c) mutable {
    if (dbtune->knows(sql, cols)) {
      if (c) dbtune->answer(*c);
      return true;
    }
    return docs_read(*road, sql, cols, c) || tablespace_read(*road, sql, cols, c) || upkeep.route(sql, cols, c) || layers->route(sql, cols, c) || ddl(sql, cols, c) ||
           no_domain_index_forms(sql, cols, c) || no_table_metadata_forms(sql, cols, c);
  };
  script_thread_start(s, "EDITOR1", "1");
  road->install(s);
}

// A binary layer's feature table converted to the other storage, over the road's model:
// the id range, the copy into the twin F<layer>__BC a window of ids at a time, the
// primary key the table never had, and the twin renamed to the feature table. With
// `rename_fails` the rename is refused after the old table's drop.
inline bool binary_conversion_forms(MvRoadModel& road, bool rename_fails, const std::string& sql,
                                    std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
  const std::string owner = road.tree->session_user();
  const auto qualified = [&](const std::string& name) { return name.find('.') == std::string::npos ? owner + "." + name : name; };
  static const vyr::testing::TextPattern range(R"(SELECT MIN\(FID\),MAX\(FID\) FROM ([\w.]+) WHERE FID > 0)", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern copy(
      R"(INSERT INTO ([\w.]+) \(([\w,]+),points\) \(SELECT \2,TO_LOB\(points\) FROM ([\w.]+) WHERE fid >= :fid1 and fid <= :fid2\))", vyr::testing::TextCase::kept);
  // Towards LONG RAW: the values too long to be read back whole, the numbers copied in
  // one statement, then each BLOB read and written into the twin's row of its id.
  static const vyr::testing::TextPattern too_long(R"(SELECT COUNT\(\*\) FROM ([\w.]+) WHERE DBMS_LOB\.GETLENGTH\(points\) > (\d+))", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern numbers(R"(INSERT INTO ([\w.]+) \(([\w,]+)\) \(SELECT \2 FROM ([\w.]+)\))", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern blobs(R"(SELECT TO_CHAR\(fid\), points FROM ([\w.]+) WHERE points IS NOT NULL)", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern written(R"(UPDATE ([\w.]+) SET points = :value WHERE fid = TO_NUMBER\(:fid_key\))", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern no_key(R"(ALTER TABLE ([\w.]+) DROP PRIMARY KEY CASCADE)", vyr::testing::TextCase::kept);
  const auto column_names = [](const std::string& list) {
    std::vector<std::string> names;
    for (size_t at = 0; at < list.size();) {
      const size_t comma = std::min(list.find(',', at), list.size());
      names.push_back(MvRoadModel::upper(list.substr(at, comma - at)));
      at = comma + 1;
    }
    return names;
  };
  static const vyr::testing::TextPattern rename(R"(RENAME (\w+) TO (\w+))", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch m;
  if (vyr::testing::text_match(sql, m, range)) {
    const std::string f = qualified(m[1]);
    if (!road.made->rows.count(f)) return false;
    *cols = {"MIN(FID) NUMBER", "MAX(FID) NUMBER"};
    if (!c || c->describe_only) return true;
    int64_t low = 0, high = 0;
    bool any = false;
    for (const MadeTables::Row& r : road.made->rows[f]) {
      const int64_t fid = std::atoll(r.at("FID").c_str());
      if (fid <= 0) continue;
      low = any ? std::min(low, fid) : fid, high = any ? std::max(high, fid) : fid, any = true;
    }
    c->rows.push_back(any ? std::vector<std::string>{std::to_string(low), std::to_string(high)}
                          : std::vector<std::string>{"<null>", "<null>"});
    return true;
  }
  if (vyr::testing::text_match(sql, m, copy)) {
    const std::string twin = qualified(m[1]), f = qualified(m[3]);
    if (!road.made->rows.count(twin) || !road.made->rows.count(f)) return false;
    cols->clear();
    if (!c || c->describe_only) return true;
    const int64_t from = std::atoll(c->value(":fid1").c_str()), to = std::atoll(c->value(":fid2").c_str());
    const std::vector<std::string> names = column_names(m[2].str() + ",points");
    long copied = 0;
    std::vector<MadeTables::Row> rows;
    for (const MadeTables::Row& r : road.made->rows[f]) {
      const int64_t fid = std::atoll(r.at("FID").c_str());
      if (fid < from || fid > to) continue;
      MadeTables::Row out;
      for (const std::string& name : names)
        if (r.count(name)) out[name] = r.at(name);
      rows.push_back(std::move(out));
      ++copied;
    }
    for (MadeTables::Row& r : rows) road.made->rows[twin].push_back(std::move(r));
    c->row_count = copied;
    return true;
  }
  if (vyr::testing::text_match(sql, m, too_long)) {
    const std::string f = qualified(m[1]);
    if (!road.made->rows.count(f)) return false;
    *cols = {"COUNT(*) NUMBER"};
    if (!c || c->describe_only) return true;
    const size_t most = std::stoul(m[2]);
    long over = 0;
    for (const MadeTables::Row& r : road.made->rows[f])
      if (const auto p = r.find("POINTS"); p != r.end() && binary_road_bytes(p->second).size() > most) ++over;
    c->rows.push_back({std::to_string(over)});
    return true;
  }
  if (vyr::testing::text_match(sql, m, numbers)) {
    const std::string twin = qualified(m[1]), f = qualified(m[3]);
    if (!road.made->rows.count(twin) || !road.made->rows.count(f)) return false;
    cols->clear();
    if (!c || c->describe_only) return true;
    const std::vector<std::string> names = column_names(m[2]);
    std::vector<MadeTables::Row> rows;
    for (const MadeTables::Row& r : road.made->rows[f]) {
      MadeTables::Row out;
      for (const std::string& name : names)
        if (r.count(name)) out[name] = r.at(name);
      rows.push_back(std::move(out));
    }
    c->row_count = long(rows.size());
    for (MadeTables::Row& r : rows) road.made->rows[twin].push_back(std::move(r));
    return true;
  }
  if (vyr::testing::text_match(sql, m, blobs)) {
    const std::string f = qualified(m[1]);
    if (!road.made->rows.count(f)) return false;
    *cols = {"TO_CHAR(FID) VARCHAR2(40)", "POINTS BLOB"};
    if (!c || c->describe_only) return true;
    for (const MadeTables::Row& r : road.made->rows[f])
      if (const auto p = r.find("POINTS"); p != r.end() && p->second != "<null>")
        c->rows.push_back({r.at("FID"), binary_road_bytes(p->second)});
    return true;
  }
  if (vyr::testing::text_match(sql, m, written)) {
    const std::string twin = qualified(m[1]);
    if (!road.made->rows.count(twin)) return false;
    cols->clear();
    if (!c || c->describe_only || !road.binds(*c, {{":VALUE", "#free"}, {":FID_KEY", "#int"}})) return true;
    // The twin's column must take the bytes as LONG RAW.
    for (const MvRoadModel::Column& column : road.columns[twin])
      if (MvRoadModel::upper(column.name) == "POINTS" && column.type != "LONG RAW")
        road.faults += "the road's model: LONG RAW values written into a " + column.type + " column\n";
    // The bound values read once, not once a row of the twin: a layer writes every feature.
    const std::string key = c->value(":FID_KEY"), value = c->value(":VALUE");
    long hit = 0;
    for (MadeTables::Row& r : road.made->rows[twin])
      if (r.at("FID") == key) r["POINTS"] = value, ++hit;
    c->row_count = hit;
    return true;
  }
  if (vyr::testing::text_match(sql, m, no_key)) {
    if (!road.made->rows.count(qualified(m[1]))) return false;
    cols->clear();
    if (c && !c->describe_only) c->error = 2441, c->error_message = "ORA-02441: Cannot drop nonexistent primary key";
    return true;
  }
  if (vyr::testing::text_match(sql, m, rename)) {
    const std::string from = qualified(m[1]), to = qualified(m[2]);
    if (!road.made->rows.count(from) || road.made->rows.count(to)) return false;
    cols->clear();
    if (!c || c->describe_only) return true;
    if (rename_fails) {
      c->error = 1031, c->error_message = "ORA-01031: insufficient privileges";
      return true;
    }
    road.made->rows[to] = road.made->rows[from];
    road.made->rows.erase(from);
    road.columns[to] = road.columns[from];
    road.columns.erase(from);
    road.made->tables.erase({owner, m[1].str()});
    road.made->tables.emplace(owner, m[2].str());
    return true;
  }
  return false;
}

// editor1's RAW_PLOTS (layer 1, VYRBINARY) made, loaded, converted to BLOB and read
// through the server; with `to_long_raw` BLOB_PLOTS (layer 1, VYRLOB) converted to LONG
// RAW.
inline void script_binary_layer_conversion(vyr::oci::ScriptedOci& s, bool rename_fails, bool to_long_raw = false) {
  auto road = road_model(s, {{"1", "EDITOR1"}});
  case_plain_sql_road() = road;
  auto layers = std::make_shared<LayerRowsModel>();
  layers->road = road.get();
  case_layer_rows() = layers;
  follow_binary_road_ddl(road.get());
  for (std::string& ddl : binary_road_ddl(to_long_raw ? "BLOB_PLOTS" : "RAW_PLOTS", 1, to_long_raw ? "BLOB" : "LONG RAW"))
    road->ddl.push_back(std::move(ddl));
  for (std::string& ddl : binary_conversion_ddl(1, rename_fails, to_long_raw ? "LONG RAW" : "BLOB"))
    road->ddl.push_back(std::move(ddl));
  road->case_forms = [road = road.get(), layers, rename_fails, ddl = layer_table_ddl_forms(road.get())](
                         const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    return binary_conversion_forms(*road, rename_fails, sql, cols, c) || binary_grid_read(*road, sql, cols, c) ||
           binary_table_edit(*road, sql, cols, c) || layers->route(sql, cols, c) || ddl(sql, cols, c) ||
           no_domain_index_forms(sql, cols, c) || no_table_metadata_forms(sql, cols, c);
  };
  script_thread_start(s, "EDITOR1", "1");
  road->install(s);
}

// "LOCK TABLE <t>[,<t>...] IN EXCLUSIVE MODE NOWAIT" of tables the model holds (an
// unqualified one the session user's); false for any other text or a table it lacks.
inline bool binary_storage_lock(MvRoadModel& road, const std::string& sql, std::vector<std::string>* cols) {
  static const vyr::testing::TextPattern lock(R"(LOCK TABLE ([\w.,]+) IN EXCLUSIVE MODE NOWAIT)", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch m;
  if (!vyr::testing::text_match(sql, m, lock)) return false;
  const std::string list = m[1].str() + ",";
  for (size_t at = 0; at < list.size();) {
    const size_t comma = list.find(',', at);
    const std::string name = list.substr(at, comma - at);
    at = comma + 1;
    const std::string table = name.find('.') == std::string::npos ? road.tree->session_user() + "." + name : name;
    if (!road.made->rows.count(table)) return false;
  }
  cols->clear();
  return true;
}

// editor1's LOTS (layer 1, VYRLOB) made, loaded, described, listed and deleted through
// the server (its trigger and storage dropped), its registration deleted after it.
inline void script_binary_layer_lifecycle(vyr::oci::ScriptedOci& s) {
  auto road = road_model(s, {{"1", "EDITOR1"}});
  case_plain_sql_road() = road;
  auto layers = std::make_shared<LayerRowsModel>();
  layers->road = road.get();
  case_layer_rows() = layers;
  follow_binary_road_ddl(road.get());
  for (std::string& ddl : binary_road_ddl("LOTS", 1, "BLOB")) road->ddl.push_back(std::move(ddl));
  for (const char* ddl : {"DROP TRIGGER EDITOR1.SPCOL_DEL_CASCADE_1", "ALTER TABLE F1 DROP PRIMARY KEY CASCADE",
                          "DROP TABLE F1", "DROP TABLE S1"})
    road->ddl.push_back(ddl);
  road->case_forms = [road = road.get(), layers, ddl = layer_table_ddl_forms(road.get())](
                         const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    return binary_storage_lock(*road, sql, cols) || binary_grid_read(*road, sql, cols, c) ||
           binary_table_edit(*road, sql, cols, c) ||
           layers->route(sql, cols, c) || native_layer_upkeep_forms(*layers, sql, cols, c) || ddl(sql, cols, c) ||
           no_domain_index_forms(sql, cols, c) || no_table_metadata_forms(sql, cols, c);
  };
  script_thread_start(s, "EDITOR1", "1");
  road->install(s);
}

// A registered table's binary column converted over the road's model: the table's
// segment, the column's values copied by row id into DOCS__BC, the column dropped and
// added as a BLOB, and the values written back from the copy. A row's id is its
// objectid's, as the model keeps rows. With `add_fails` the ADD is refused; the copy must
// then hold every value the column held when it was dropped (`dropped`, by row id).
inline std::string docs_row_id(const MadeTables::Row& r) { return "AAARd" + r.at("OBJECTID"); }

inline bool attribute_conversion_forms(MvRoadModel& road, bool add_fails,
                                       const std::map<std::string, std::string>& dropped, const std::string& sql,
                                       std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
  const std::string table = "EDITOR1.DOCS", copy = "EDITOR1.DOCS__BC";
  const auto row_id = docs_row_id;
  if (sql == "SELECT bytes, tablespace_name FROM USER_SEGMENTS WHERE SEGMENT_NAME = :segment_name") {
    *cols = {"BYTES NUMBER", "TABLESPACE_NAME VARCHAR2(30)"};
    if (c && !c->describe_only && road.binds(*c, {{":SEGMENT_NAME", "DOCS"}})) c->rows.push_back({"65536", "USERS"});
    return true;
  }
  // Towards LONG RAW the BLOBs are copied as they are, and a value longer than one read
  // stops the conversion.
  if (sql == "SELECT COUNT(*) FROM EDITOR1.DOCS__BC WHERE DBMS_LOB.GETLENGTH(DOC) > 65535") {
    *cols = {"COUNT(*) NUMBER"};
    if (!c || c->describe_only || !road.binds(*c, {})) return true;
    long over = 0;
    for (const MadeTables::Row& r : road.made->rows[copy]) over += binary_road_bytes(r.at("DOC")).size() > 65535;
    c->rows.push_back({std::to_string(over)});
    return true;
  }
  if (sql == "INSERT INTO EDITOR1.DOCS__BC (row_id, DOC) (SELECT ROWID, TO_LOB(DOC) FROM EDITOR1.DOCS)" ||
      sql == "INSERT INTO EDITOR1.DOCS__BC (row_id, DOC) (SELECT ROWID, DOC FROM EDITOR1.DOCS)") {
    cols->clear();
    if (!c || c->describe_only || !road.binds(*c, {})) return true;
    if (!road.made->rows.count(copy)) return road.faults += "the road's model: a copy into no table\n", true;
    std::vector<MadeTables::Row> rows;
    for (const MadeTables::Row& r : road.made->rows[table])
      rows.push_back({{"ROW_ID", row_id(r)}, {"DOC", r.count("DOC") ? r.at("DOC") : "<null>"}});
    c->row_count = long(rows.size());
    for (MadeTables::Row& r : rows) road.made->rows[copy].push_back(std::move(r));
    return true;
  }
  if (sql == "ALTER TABLE EDITOR1.DOCS ADD DOC BLOB" && add_fails) {
    cols->clear();
    if (!c || c->describe_only) return true;
    c->error = 1653, c->error_message = "ORA-01653: unable to extend table EDITOR1.DOCS by 128 in tablespace USERS";
    // The dropped column's values are in the copy alone now.
    std::map<std::string, std::string> kept;
    for (const MadeTables::Row& r : road.made->rows[copy]) kept[r.at("ROW_ID")] = r.at("DOC");
    if (kept != dropped) road.faults += "the road's model: the copy does not hold the dropped column's values\n";
    return true;
  }
  if (sql == "UPDATE EDITOR1.DOCS a SET DOC = (SELECT b.DOC FROM EDITOR1.DOCS__BC b WHERE b.row_id = a.ROWID)") {
    cols->clear();
    if (!c || c->describe_only || !road.binds(*c, {})) return true;
    std::map<std::string, std::string> kept;
    for (const MadeTables::Row& r : road.made->rows[copy]) kept[r.at("ROW_ID")] = r.at("DOC");
    long n = 0;
    for (MadeTables::Row& r : road.made->rows[table]) {
      const auto found = kept.find(row_id(r));
      r["DOC"] = found == kept.end() ? "<null>" : found->second;
      ++n;
    }
    c->row_count = n;
    return true;
  }
  return false;
}

// editor1's DOCS made with a LONG RAW column (keyword RAW_DOCS), registered, filled and
// its column converted to a BLOB by the table conversion. With `add_fails` the BLOB
// column's ADD is refused after the LONG RAW column's drop.
inline void script_attribute_conversion_road(vyr::oci::ScriptedOci& s, bool add_fails) {
  auto dbtune = std::make_shared<DbtuneRows>();
  dbtune->rows[{"RAW_DOCS", "ATTRIBUTE_BINARY"}] = "LONGRAW";
  case_dbtune() = dbtune;
  auto road = road_model(s, {{"1", "EDITOR1"}});
  case_plain_sql_road() = road;
  auto layers = std::make_shared<LayerRowsModel>();
  layers->road = road.get();
  case_layer_rows() = layers;
  follow_binary_road_ddl(road.get());
  road->on_ddl = [road = road.get(), follow = road->on_ddl](const std::string& sql) {
    follow(sql);
    for (MvRoadModel::Column& column : road->columns["EDITOR1.DOCS"]) {
      column.name = MvRoadModel::upper(column.name);
      if (column.type.rfind("INTEGER", 0) == 0) column.type = "NUMBER(38,0)" + column.type.substr(7);
    }
  };
  // The copy, the column's drop and its BLOB twin, and the copy's drop once the values
  // are back: after a refused ADD the copy must stay.
  auto dropped = std::make_shared<std::map<std::string, std::string>>();
  road->on_ddl = [road = road.get(), dropped, follow = road->on_ddl](const std::string& sql) {
    const std::string table = "EDITOR1.DOCS", copy = "EDITOR1.DOCS__BC";
    if (sql.rfind("CREATE TABLE " + copy + " ", 0) == 0) {
      road->made->tables.emplace("EDITOR1", "DOCS__BC");
      road->made->rows[copy];
      road->columns[copy] = {{"ROW_ID", "UROWID"}, {"DOC", "BLOB"}};
    } else if (sql == "DROP TABLE " + copy) {
      road->made->tables.erase({"EDITOR1", "DOCS__BC"});
      road->made->rows.erase(copy);
      road->columns.erase(copy);
    } else if (sql == "ALTER TABLE " + table + " DROP COLUMN DOC") {
      std::erase_if(road->columns[table], [](const MvRoadModel::Column& col) { return col.name == "DOC"; });
      for (MadeTables::Row& r : road->made->rows[table]) {
        (*dropped)[docs_row_id(r)] = r.count("DOC") ? r.at("DOC") : "<null>";
        r.erase("DOC");
      }
    } else if (sql == "ALTER TABLE " + table + " ADD DOC BLOB") {
      road->columns[table].push_back({"DOC", "BLOB"});
    } else {
      follow(sql);
    }
  };
  road->ddl = {"CREATE TABLE docs (objectid INTEGER NOT NULL, doc LONG RAW NULL) PCTFREE 0 INITRANS 4",
               "CREATE TABLE EDITOR1.DOCS__BC (row_id UROWID, DOC BLOB) tablespace USERS storage (initial 65536)",
               "ALTER TABLE EDITOR1.DOCS DROP COLUMN DOC"};
  // The conversion back to LONG RAW: its copy made and dropped again, the column left.
  if (!add_fails)
    for (const char* ddl : {"ALTER TABLE EDITOR1.DOCS ADD DOC BLOB", "DROP TABLE EDITOR1.DOCS__BC",
                            "CREATE TABLE EDITOR1.DOCS__BC (row_id UROWID, DOC BLOB) tablespace USERS storage (initial "
                            "65536)",
                            "DROP TABLE EDITOR1.DOCS__BC"})
      road->ddl.push_back(ddl);
  road->case_forms = [road = road.get(), layers, dbtune, add_fails, dropped, ddl = layer_table_ddl_forms(road.get())](
                         const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) mutable {
    if (dbtune->knows(sql, cols)) {
      if (c) dbtune->answer(*c);
      return true;
    }
    return attribute_conversion_forms(*road, add_fails, *dropped, sql, cols, c) || docs_read(*road, sql, cols, c) ||
           layers->route(sql, cols, c) ||
           ddl(sql, cols, c) || no_domain_index_forms(sql, cols, c) || no_table_metadata_forms(sql, cols, c);
  };
  script_thread_start(s, "EDITOR1", "1");
  road->install(s);
}

inline const std::map<std::string, CaseScript>& binary_road_case_scripts() {
  static const std::map<std::string, CaseScript> table = {
      {"BinaryLayerRoadOnOracle.LoadedInBuffersAndReadBackAsGeosFindsThem",
       [](vyr::oci::ScriptedOci& s) { script_binary_layer_road(s); }},
      {"BinaryLayerRoadOnOracle.ABoxQueryFindsTheRowsWhoseEnvelopesMeetTheWindow",
       [](vyr::oci::ScriptedOci& s) { script_binary_layer_road(s, true); }},
      {"BinaryLayerRoadOnOracle.AWkbLayerLoadedThroughLocatorsReadsBackAsGeosFindsThem", script_wkb_layer_road},
      {"BinaryLayerRoadOnOracle.ALogFilesRowsInTheWindowComeByTheirIdsAsGeosFindsThem", script_logged_binary_road},
      {"BinaryLayerRoadOnOracle.AWkbLayersUpdatedShapesReadBackUpdated", script_wkb_layer_road},
      {"BinaryLayerRoadOnOracle.LongRawPointsMovedToABlobReadBackTheSameShapes", script_binary_layer_migration_road},
      {"BinaryLayerRoadOnOracle.ALongRawAttributeColumnMovedToABlobKeepsItsValues", script_attribute_migration_road},
      {"BinaryLayerRoadOnOracle.MadeDescribedListedAndDeleted", script_binary_layer_lifecycle},
      {"BinaryLayerRoadOnOracle.ALongRawLayerConvertedToBlobKeepsEveryShape",
       [](vyr::oci::ScriptedOci& s) { script_binary_layer_conversion(s, false); }},
      {"BinaryLayerRoadOnOracle.AConversionStoppedAfterTheOldTableIsGoneNamesTheCopy",
       [](vyr::oci::ScriptedOci& s) { script_binary_layer_conversion(s, true); }},
      {"BinaryLayerRoadOnOracle.ABlobLayerConvertedToLongRawKeepsEveryShape",
       [](vyr::oci::ScriptedOci& s) { script_binary_layer_conversion(s, false, true); }},
      {"BinaryLayerRoadOnOracle.ALongRawAttributeColumnConvertedToBlobKeepsItsValues",
       [](vyr::oci::ScriptedOci& s) { script_attribute_conversion_road(s, false); }},
      {"BinaryLayerRoadOnOracle.AnAttributeConversionStoppedAfterTheDropNamesTheCopy",
       [](vyr::oci::ScriptedOci& s) { script_attribute_conversion_road(s, true); }},
  };
  return table;
}

}  // namespace vyr::ora::testing
